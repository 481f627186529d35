// `reelsmith-cli convert`: every file probed and converted as the worker does it, a progress
// line per file on standard error, one result line per file on standard output, exit status 1
// when any conversion failed. Runs the real front-end on copies of the test media.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/media/test_media.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out, err;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder of sources (the working folder of the front-end) and a home of its own, so the
// script of a RealMedia source never lands in the user's data folder.
class ConvertCommandTest : public ::testing::Test {
protected:
    ConvertCommandTest() {
        fs::create_directories(sources());
        fs::create_directories(home());
    }

    fs::path sources() const { return dir_.path() / "sources"; }
    fs::path home() const { return dir_.path() / "home"; }

    // Copies test medium `medium` into the source folder as `name`.
    void AddSource(const std::string& medium, const std::string& name) const {
        fs::copy_file(testmedia::MediaPath(medium), sources() / fs::u8path(name),
                      fs::copy_options::overwrite_existing);
    }

    // Runs "reelsmith-cli convert ARGS..." in the source folder.
    Result Run(const std::vector<std::string>& arguments) const {
        const std::string out = dir_.File("out.txt"), err = dir_.File("err.txt");
        std::vector<std::string> args = {std::string(REELSMITH_BIN_DIR) + "/reelsmith-cli",
                                         "convert"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);

        std::vector<std::string> variables = {"HOME=" + home().string()};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            if (text.rfind("HOME=", 0) != 0 && text.rfind("XDG_", 0) != 0)
                variables.push_back(text);
        }
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(&variable[0]);
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, sources().c_str());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        Result result;
        pid_t child = 0;
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            waitpid(child, &status, 0);
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = ReadFile(out);
        result.err = ReadFile(err);
        return result;
    }

    testmedia::TempDir dir_;
};

// What a reader sees in a converted file, in short.
struct Converted {
    bool opened = false;
    int width = 0, height = 0;
    bool audio = false;
    int decode_errors = 0;
};

Converted Inspect(const fs::path& path) {
    Converted c;
    const testmedia::FileFacts facts = testmedia::ReadFacts(path.string());
    c.opened = facts.open_error == 0 && facts.format == "avi";
    if (const testmedia::StreamFacts* video = facts.First(AVMEDIA_TYPE_VIDEO)) {
        c.width = video->width;
        c.height = video->height;
        c.decode_errors += video->decode_errors;
        if (video->codec_id != AV_CODEC_ID_MPEG4) c.opened = false;
    }
    if (const testmedia::StreamFacts* audio = facts.First(AVMEDIA_TYPE_AUDIO)) {
        c.audio = audio->codec_id == AV_CODEC_ID_MP3 && audio->channels == 2;
        c.decode_errors += audio->decode_errors;
    }
    return c;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(ConvertCommandTest, AnyFileNameGivenRelativeConverts) {
    const struct {
        const char* medium;
        const char* name;
        const char* output;
    } cases[] = {
        {"wmv_wmv2_wmav2.wmv", "clip with spaces.wmv", "clip with spaces.avi"},
        {"mp4_h264_aac.mp4", "Artist - Title.mp4", "Artist - Title.avi"},
        {"flv_flv1_mp3.flv", "it's \"quoted\".flv", "it's \"quoted\".avi"},
        {"avi_mpeg4_mp3.avi", "-dash.avi", "-dash.avi"},
        // Not a protocol name: the front-end hands the engine absolute paths.
        {"flv_flv1_mp3.flv", "12:30 news.flv", "12:30 news.avi"},
        {"mpg_mpeg2_mp2.mpg", "中文视频.mpg", "中文视频.avi"},
        {"rm_rv10_ac3.rm", "real clip.rm", "real clip.avi"},
    };
    std::vector<std::string> arguments = {"-o", "../converted"};
    for (const auto& c : cases) {
        AddSource(c.medium, c.name);
        arguments.push_back(c.name);
    }
    fs::create_directories(dir_.path() / "converted");
    const Result result = Run(arguments);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = sources() / fs::u8path(c.name);
        const fs::path output = dir_.path() / "converted" / fs::u8path(c.output);
        EXPECT_TRUE(Contains(result.out, "converted: " + source.string() + " -> " +
                                             output.lexically_normal().string() + "\n"))
            << result.out;
        // One progress line per file on standard error.
        EXPECT_TRUE(Contains(result.err, std::string(c.name) + ": frame ")) << result.err;
        const Converted converted = Inspect(output);
        EXPECT_TRUE(converted.opened);
        EXPECT_GT(converted.width, 0);
        EXPECT_TRUE(converted.audio);
        EXPECT_EQ(converted.decode_errors, 0);
    }
    EXPECT_FALSE(Contains(result.out, "failed:"));
}

TEST_F(ConvertCommandTest, NoConversionOverwritesASourceOrAnotherOutput) {
    // clip.wmv is 320x240, clip.mp4 160x120: each output shows which source it came from.
    AddSource("asf_wmv2_wmav2.asf", "clip.wmv");
    AddSource("mp4_h264_aac.mp4", "clip.mp4");
    AddSource("avi_mpeg4_mp3_175x97.avi", "movie.avi");
    const std::string movie = ReadFile(sources() / "movie.avi");
    // Into the sources' own folder: movie.avi would be its own output.
    const Result result = Run({"clip.wmv", "clip.mp4", "movie.avi"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(ReadFile(sources() / "movie.avi"), movie);
    const struct {
        const char* output;
        int width;
    } expected[] = {{"clip.avi", 320}, {"clip (1).avi", 160}, {"movie (1).avi", 174}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.output);
        EXPECT_TRUE(Contains(result.out, " -> " + (sources() / e.output).string() + "\n"))
            << result.out;
        const Converted converted = Inspect(sources() / e.output);
        EXPECT_TRUE(converted.opened);
        EXPECT_EQ(converted.width, e.width);
    }
}

TEST_F(ConvertCommandTest, AFailingFileIsReportedAndTheOthersStillConvert) {
    AddSource("not_media.avi", "broken.avi");
    AddSource("avi_mpeg4_mp3.avi", "good.avi");
    AddSource("avi_mpeg4_video_only.avi", "silent.avi");
    const Result result = Run({"-o", "out", "broken.avi", "good.avi", "silent.avi"});
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    const fs::path out = sources() / "out";
    // The failed line says why.
    EXPECT_TRUE(Contains(result.out, "failed: " + (sources() / "broken.avi").string() + ": "))
        << result.out;
    for (const char* name : {"good", "silent"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Contains(result.out, "converted: " + (sources() / name).string() + ".avi -> " +
                                             (out / name).string() + ".avi\n"))
            << result.out;
        EXPECT_TRUE(Inspect(out / (std::string(name) + ".avi")).opened);
    }
    // The lines come in the order of the files.
    EXPECT_LT(result.out.find("broken.avi"), result.out.find("good.avi"));
    EXPECT_LT(result.out.find("good.avi"), result.out.find("silent.avi"));
}

// One batch of hostile inputs with good files around them: every file whose content converts
// converts from its own bytes whatever its name holds; every other one gets its failed line with
// a reason and leaves nothing; no source changes.
TEST_F(ConvertCommandTest, HostileInputsInOneBatch) {
    // The decoys: a file "clip" beside names that hold " -f rawvideo " and " -i clip"; if a name
    // were read as options, the decoy (320x240) would be converted in its place.
    AddSource("asf_wmv2_wmav2.asf", "clip");
    const std::string good = "avi_mpeg4_mp3.avi";  // 160x120, 2 s
    struct Case {
        std::string name;
        std::string medium;  // a file of the set, or "" when made below
        bool converts;
    };
    std::vector<Case> cases = {
        {"first.avi", good, true},
        {"clip -f rawvideo take2.avi", good, true},
        {"a -ss 1 b.avi", good, true},
        {"c -y d.avi", good, true},
        {"take -i clip", good, true},
        {"\xb2\xe2\xca\xd4 gbk.avi", good, true},
        {"broken.avi", "not_media.avi", false},
        {"pipe.avi", "", false},
        {"folder.avi", "", false},
    };
    for (const Case& c : cases)
        if (!c.medium.empty()) AddSource(c.medium, c.name);
    ASSERT_EQ(::mkfifo((sources() / "pipe.avi").c_str(), 0600), 0);
    fs::create_directory(sources() / "folder.avi");
    for (const testmedia::HostileInfo& info : testmedia::AllHostileMedia()) {
        const std::string made = testmedia::MakeHostileMedia(info.kind, sources().string());
        cases.push_back({fs::path(made).filename().string(), "", info.converts});
    }
    cases.push_back({"last.avi", good, true});
    AddSource(good, "last.avi");

    std::map<std::string, std::string> before;
    for (const Case& c : cases)
        if (fs::is_regular_file(sources() / c.name)) before[c.name] = ReadFile(sources() / c.name);
    std::vector<std::string> arguments = {"-o", "out"};
    for (const Case& c : cases) arguments.push_back(c.name);
    const Result result = Run(arguments);
    EXPECT_EQ(result.status, 1) << result.out << result.err;

    const fs::path out = sources() / "out";
    std::set<std::string> expectedOutputs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = sources() / c.name;
        const std::string base = source.stem().string() == c.name && source.extension() != ".avi"
                                     ? c.name
                                     : source.stem().string();
        const fs::path output = out / (base + ".avi");
        if (c.converts) {
            EXPECT_TRUE(Contains(result.out,
                                 "converted: " + source.string() + " -> " + output.string() + "\n"))
                << result.out;
            expectedOutputs.insert(output.filename().string());
            if (c.medium == good) {
                // Its own pictures, all of them: not the decoy's, not from 1 s on.
                const testmedia::FileFacts facts = testmedia::ReadFacts(output.string(), false);
                ASSERT_EQ(facts.open_error, 0);
                ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
                EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->width, 160);
                EXPECT_NEAR(facts.duration / 1e6, 2.0, 0.25);
            }
        } else {
            const std::string line = "failed: " + source.string() + ": ";
            const size_t at = result.out.find(line);
            ASSERT_NE(at, std::string::npos) << result.out;
            EXPECT_NE(result.out[at + line.size()], '\n') << "no reason given";
            EXPECT_FALSE(fs::exists(output));
        }
    }
    // Nothing else in the output folder (no partial file), no script left, sources unchanged.
    std::set<std::string> outputs;
    for (const auto& entry : fs::directory_iterator(out))
        outputs.insert(entry.path().filename().string());
    EXPECT_EQ(outputs, expectedOutputs);
    const fs::path scripts = home() / ".local/share/TALVOCONVERT";
    if (fs::exists(scripts)) EXPECT_TRUE(fs::is_empty(scripts));
    for (const auto& [name, bytes] : before) EXPECT_EQ(ReadFile(sources() / name), bytes) << name;
}

// An output folder that reaches the sources' folder another way (a symbolic link) never gets
// an output named as a source there.
TEST_F(ConvertCommandTest, AnOutputFolderThroughALinkNeverWritesOverTheSource) {
    AddSource("avi_mpeg4_mp3_175x97.avi", "movie.avi");
    const std::string movie = ReadFile(sources() / "movie.avi");
    fs::create_directory_symlink(sources(), dir_.path() / "link");
    const Result result = Run({"-o", (dir_.path() / "link").string(), "movie.avi"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(ReadFile(sources() / "movie.avi"), movie);
    EXPECT_TRUE(Contains(result.out, "movie (1).avi")) << result.out;
    EXPECT_EQ(Inspect(sources() / "movie (1).avi").width, 174);
}

}  // namespace
