// `reelsmith-cli convert`: every file probed and converted as the worker does it, a progress
// line per file on standard error, one result line per file on standard output, exit status 1
// when any conversion failed. Runs the real front-end on copies of the test media.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "tests/cli/front_end_fixture.h"
#include "tests/cli/json_fixture.h"
#include "tests/media/test_media.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;

using clitest::Result;
using testsupport::ReadWholeFile;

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

    // Starts "reelsmith-cli convert ARGS..." in the source folder; Finish waits for it.
    pid_t Start(const std::vector<std::string>& arguments) const {
        clitest::FrontEnd run;
        run.arguments = {"convert"};
        run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
        run.folder = sources();
        run.home = home();
        return clitest::Start(run, dir_.File("out.txt"), dir_.File("err.txt"));
    }

    Result Finish(pid_t child) const {
        return clitest::Finish(child, dir_.File("out.txt"), dir_.File("err.txt"));
    }

    // Runs "reelsmith-cli convert ARGS..." in the source folder.
    Result Run(const std::vector<std::string>& arguments) const { return Finish(Start(arguments)); }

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
    const std::string movie = ReadWholeFile(sources() / "movie.avi");
    // Into the sources' own folder: movie.avi would be its own output.
    const Result result = Run({"clip.wmv", "clip.mp4", "movie.avi"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(ReadWholeFile(sources() / "movie.avi"), movie);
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
        if (fs::is_regular_file(sources() / c.name))
            before[c.name] = ReadWholeFile(sources() / c.name);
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
            EXPECT_NE(result.out.compare(at + line.size(), source.string().size(), source.string()),
                      0)
                << "the path said twice";
            EXPECT_FALSE(fs::exists(output));
        }
    }
    // Nothing else in the output folder (no partial file), no script left, sources unchanged.
    std::set<std::string> outputs;
    for (const auto& entry : fs::directory_iterator(out))
        outputs.insert(entry.path().filename().string());
    EXPECT_EQ(outputs, expectedOutputs);
    const fs::path scripts = home() / ".local/share/TALVOCONVERT";
    if (fs::exists(scripts)) {
        EXPECT_TRUE(fs::is_empty(scripts));
    }
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(ReadWholeFile(sources() / name), bytes) << name;
}

// An output folder that reaches the sources' folder another way (a symbolic link) never gets
// an output named as a source there.
TEST_F(ConvertCommandTest, AnOutputFolderThroughALinkNeverWritesOverTheSource) {
    AddSource("avi_mpeg4_mp3_175x97.avi", "movie.avi");
    const std::string movie = ReadWholeFile(sources() / "movie.avi");
    fs::create_directory_symlink(sources(), dir_.path() / "link");
    const Result result = Run({"-o", (dir_.path() / "link").string(), "movie.avi"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(ReadWholeFile(sources() / "movie.avi"), movie);
    EXPECT_TRUE(Contains(result.out, "movie (1).avi")) << result.out;
    EXPECT_EQ(Inspect(sources() / "movie (1).avi").width, 174);
}

// Files converted side by side come out as they do one after another: the same lines in the
// same order (a failed file among them), the same exit status, the same bytes in every file.
TEST_F(ConvertCommandTest, SideBySideGivesWhatOneAfterAnotherGives) {
    const std::vector<std::pair<const char*, const char*>> sources = {
        {"avi_mpeg4_mp3.avi", "good.avi"},         {"not_media.avi", "broken.avi"},
        {"mp4_h264_aac.mp4", "clip.mp4"},          {"avi_mpeg4_video_only.avi", "silent.avi"},
        {"rm_rv10_ac3.rm", "real clip.rm"},        {"rmvb_rv20_ac3.rmvb", "other real clip.rmvb"},
        {"asf_wmav2_audio_only.asf", "sound.asf"}, {"avi_mpeg4_mp3_5fps.avi", "slow.avi"}};
    std::vector<std::string> names;
    for (const auto& [medium, name] : sources) {
        AddSource(medium, name);
        names.push_back(name);
    }
    std::map<std::string, Result> results;
    for (const char* jobs : {"1", "3"}) {
        std::vector<std::string> arguments = {"-j", jobs, "-o", std::string("out") + jobs};
        arguments.insert(arguments.end(), names.begin(), names.end());
        results[jobs] = Run(arguments);
    }
    const Result& one = results["1"];
    const Result& three = results["3"];
    EXPECT_EQ(one.status, 1) << one.out << one.err;
    EXPECT_EQ(three.status, one.status) << three.out << three.err;
    std::string expected = one.out;
    for (size_t at = 0; (at = expected.find("/out1/", at)) != std::string::npos;)
        expected.replace(at, 6, "/out3/");
    EXPECT_EQ(three.out, expected);
    EXPECT_TRUE(Contains(one.out, "failed: " + (this->sources() / "broken.avi").string() + ": "))
        << one.out;

    size_t compared = 0;
    for (const auto& entry : fs::directory_iterator(this->sources() / "out1")) {
        SCOPED_TRACE(entry.path().filename().string());
        const fs::path other = this->sources() / "out3" / entry.path().filename();
        ASSERT_TRUE(fs::exists(other));
        EXPECT_TRUE(ReadWholeFile(entry.path()) == ReadWholeFile(other)) << "the files differ";
        ++compared;
    }
    EXPECT_EQ(compared, sources.size() - 1);
    size_t made = 0;
    for (const auto& entry : fs::directory_iterator(this->sources() / "out3")) {
        (void)entry;
        ++made;
    }
    EXPECT_EQ(made, compared) << "a partial file was left";
}

TEST_F(ConvertCommandTest, ANumberOfFilesAtOnceThatIsNotOneOrMoreIsRefused) {
    AddSource("avi_mpeg4_mp3.avi", "good.avi");
    for (const char* jobs : {"0", "-2", "two", "2x", "", "99999999"}) {
        SCOPED_TRACE(std::string("-j '") + jobs + "'");
        const Result result = Run({"-j", jobs, "-o", "out", "good.avi"});
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(Contains(result.err, "-j")) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(sources() / "out" / "good.avi"));
    }
}

// The output folder of a stopped batch holds exactly `names`, and each is the complete file of
// what was converted before the stop (a long source's first part): it opens, decodes without
// an error, and ends before the source does.
void ExpectStoppedOutputs(const fs::path& out, const std::set<std::string>& names) {
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(out))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, names);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const testmedia::FileFacts facts = testmedia::ReadFacts((out / name).string());
        EXPECT_EQ(facts.open_error, 0);
        ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
        EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->decode_errors, 0);
        EXPECT_GT(facts.duration, 0);
        EXPECT_LT(facts.duration / 1e6, 29.0) << "it converted to the end";
    }
}

// SIGTERM to the batch while two files convert side by side: both stop as Stop stops them,
// each leaving the complete file converted so far under its own name and no partial file; the
// third file is never started.
TEST_F(ConvertCommandTest, TerminationStopsEveryRunningConversionAndStartsNoOther) {
    testmedia::WriteSource(testmedia::LongLargeSource(), (sources() / "long.avi").string());
    for (const char* name : {"second.avi", "third.avi"})
        fs::copy_file(sources() / "long.avi", sources() / name);

    const fs::path out = sources() / "out";
    const pid_t batch = Start({"-j", "2", "-o", "out", "long.avi", "second.avi", "third.avi"});
    ASSERT_GT(batch, 0);
    // Both conversions are in their loops once both partial files hold more than a header.
    const auto partials = [&] {
        size_t count = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(out, error))
            count +=
                entry.path().extension() == ".part" && fs::file_size(entry.path(), error) > 200000
                    ? 1
                    : 0;
        return count;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (partials() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(partials(), 2u);
    ::kill(batch, SIGTERM);
    const Result result = Finish(batch);

    EXPECT_EQ(result.status, 1) << result.out << result.err;
    const std::string expected = "failed: " + (sources() / "long.avi").string() + ": stopped\n" +
                                 "failed: " + (sources() / "second.avi").string() + ": stopped\n" +
                                 "failed: " + (sources() / "third.avi").string() +
                                 ": not converted\n";
    EXPECT_EQ(result.out, expected);
    ExpectStoppedOutputs(out, {"long.avi", "second.avi"});
}

// Ctrl+C to a batch converting one file after another (-j 1), while its first file (RealMedia, read
// through a script) converts: that file is left as Stop leaves it (a complete, playable file of
// what was converted so far), the files after it are not started and say so, no partial file
// and no script are left, and the status is the one the help gives for a failed file.
TEST_F(ConvertCommandTest, InterruptDuringTheFirstFileLeavesItAsStopDoesAndStartsNoOther) {
    testmedia::WriteSource(testmedia::LongLargeSource("rm", "rv10", "ac3"),
                           (sources() / "long.rm").string());
    AddSource("avi_mpeg4_mp3.avi", "b.avi");
    AddSource("avi_mpeg4_mp3.avi", "c.avi");

    const fs::path out = sources() / "out";
    const pid_t batch = Start({"-j", "1", "-o", "out", "long.rm", "b.avi", "c.avi"});
    ASSERT_GT(batch, 0);
    const auto partialGrown = [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(out, error))
            if (entry.path().extension() == ".part" && fs::file_size(entry.path(), error) > 200000)
                return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!partialGrown() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(partialGrown());
    ::kill(batch, SIGINT);
    const Result result = Finish(batch);

    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_EQ(result.out, "failed: " + (sources() / "long.rm").string() + ": stopped\n" +
                              "failed: " + (sources() / "b.avi").string() + ": not converted\n" +
                              "failed: " + (sources() / "c.avi").string() + ": not converted\n");
    ExpectStoppedOutputs(out, {"long.avi"});
    const fs::path scripts = home() / ".local/share/TALVOCONVERT";
    if (fs::exists(scripts)) {
        EXPECT_TRUE(fs::is_empty(scripts));
    }
    // The help says so of that status.
    EXPECT_NE(Run({"--help"}).out.find("1 when any failed"), std::string::npos);
}

// The hex digits of `bytes`, as --json gives a name that is not UTF-8.
std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 0x0F];
    }
    return hex;
}

// Checks the --json objects of a batch of a good file, a broken one and a good one under a GBK
// name (given in that order): what a script driving many machines reads back.
void ExpectJsonResults(const std::vector<clitest::JsonObject>& objects, const fs::path& sources,
                       const fs::path& out) {
    ASSERT_EQ(objects.size(), 3u);
    const std::string gbk = "\xb2\xe2\xca\xd4.mp4";
    const fs::path outputs[] = {out / "good.avi", "", out / "\xb2\xe2\xca\xd4.avi"};
    const char* statuses[] = {"converted", "failed", "converted"};
    const std::string names[] = {"good.avi", "broken.avi", gbk};
    const char* media[] = {"avi_mpeg4_mp3.avi", "not_media.avi", "mp4_h264_aac.mp4"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const clitest::JsonObject& o = objects[i];
        const std::string source = (sources / names[i]).string();
        EXPECT_EQ(o.strings.at("status"), statuses[i]);
        EXPECT_GE(o.numbers.at("wall_seconds"), 0);
        if (i == 1) {
            EXPECT_FALSE(o.strings.at("reason").empty());
            EXPECT_EQ(o.strings.at("source"), source);
            EXPECT_EQ(o.nulls, (std::vector<std::string>{"output", "source_seconds"}));
            EXPECT_EQ(o.numbers.at("frames"), 0);
            continue;
        }
        EXPECT_EQ(o.nulls, std::vector<std::string>{"reason"});
        EXPECT_NEAR(o.numbers.at("source_seconds"), testmedia::Info(media[i]).Duration(), 0.1);
        // The frames it says it wrote are the ones in the file it names.
        EXPECT_EQ(o.numbers.at("frames"), testmedia::VideoFramesInIndex(outputs[i].string()));
        EXPECT_GT(o.numbers.at("frames"), 0);
        if (i == 0) {
            EXPECT_EQ(o.strings.at("source"), source);
            EXPECT_EQ(o.strings.at("output"), outputs[i].string());
            EXPECT_EQ(o.strings.count("source_hex"), 0u);
        } else {
            // The name's bytes come back whole.
            EXPECT_EQ(o.strings.at("source_hex"), Hex(source));
            EXPECT_EQ(o.strings.at("output_hex"), Hex(outputs[i].string()));
        }
    }
}

// --json: one object per file on standard output, in the order given whichever file ends
// first, the exit status as without it; converting in this process or in children.
TEST_F(ConvertCommandTest, JsonGivesOneObjectPerFileInTheOrderGiven) {
    AddSource("avi_mpeg4_mp3.avi", "good.avi");
    AddSource("not_media.avi", "broken.avi");
    AddSource("mp4_h264_aac.mp4", "\xb2\xe2\xca\xd4.mp4");
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        const std::string out = std::string("out") + jobs;
        const Result result = Run(
            {"--json", "-j", jobs, "-o", out, "good.avi", "broken.avi", "\xb2\xe2\xca\xd4.mp4"});
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        ExpectJsonResults(clitest::ParseLines(result.out), sources(), sources() / out);
        // The progress stays on standard error.
        EXPECT_TRUE(Contains(result.err, "good.avi: frame ")) << result.err;
    }
    const Result allGood = Run({"--json", "-o", "again", "good.avi"});
    EXPECT_EQ(allGood.status, 0) << allGood.err;
    EXPECT_EQ(clitest::ParseLines(allGood.out).at(0).strings.at("status"), "converted");
}

// The recipe of the manual page for spreading a folder over machines, run with GNU parallel on
// this machine alone ("-S :"): one convert per file, the objects gathered into one file of
// JSON lines in the order of the files.
TEST_F(ConvertCommandTest, GnuParallelRecipeGathersEveryResult) {
    ASSERT_EQ(std::system("command -v parallel >/dev/null"), 0)
        << "GNU parallel is missing (Debian package parallel)";
    AddSource("avi_mpeg4_mp3.avi", "good.avi");
    AddSource("not_media.avi", "broken.avi");
    AddSource("mp4_h264_aac.mp4", "\xb2\xe2\xca\xd4.mp4");
    const fs::path results = dir_.path() / "results.jsonl";
    const fs::path out = dir_.path() / "converted";
    const std::string program = std::string(REELSMITH_BIN_DIR) + "/reelsmith-cli";
    // The names come NUL-separated, as `find -print0` gives them: any byte may be in a name.
    const std::string list =
        std::string("good.avi") + '\0' + "broken.avi" + '\0' + "\xb2\xe2\xca\xd4.mp4" + '\0';
    {
        std::ofstream names(dir_.path() / "names", std::ios::binary);
        names << list;
    }
    const std::string command = "cd '" + sources().string() + "' && HOME='" + home().string() +
                                "' parallel --will-cite -0 -k -S : '" + program +
                                "' convert --json -j 1 -o '" + out.string() + "' {} < '" +
                                (dir_.path() / "names").string() + "' > '" + results.string() +
                                "' 2> '" + (dir_.path() / "parallel.err").string() + "'";
    const int status = std::system(command.c_str());
    // parallel's status is the number of jobs that failed.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << ReadWholeFile(dir_.path() / "parallel.err");
    ExpectJsonResults(clitest::ParseLines(ReadWholeFile(results)), sources(), out);
}

}  // namespace
