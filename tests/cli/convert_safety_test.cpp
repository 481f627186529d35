// `reelsmith-cli convert` among hostile surroundings: what stands at an output's name, what
// the names hold. Each table runs as one batch with good files around every bad case: each
// case converts or fails as stated, nothing is left behind and no other file is touched.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "tests/cli/front_end_fixture.h"
#include "tests/media/test_media.h"
#include "tests/support/processes.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;

using clitest::Result;
using testsupport::ReadWholeFile;

const char kGood[] = "avi_mpeg4_mp3.avi";  // 160x120, 2 s

class ConvertSafetyTest : public ::testing::Test {
protected:
    ConvertSafetyTest() {
        fs::create_directories(sources());
        fs::create_directories(out());
        fs::create_directories(home());
        Write(elsewhere(), "a file of someone else's");
    }

    fs::path sources() const { return dir_.path() / "sources"; }
    fs::path out() const { return dir_.path() / "out"; }
    fs::path home() const { return dir_.path() / "home"; }
    fs::path elsewhere() const { return dir_.path() / "elsewhere.avi"; }

    static void Write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    void AddSource(const std::string& medium, const std::string& name) const {
        fs::copy_file(testmedia::MediaPath(medium), sources() / name,
                      fs::copy_options::overwrite_existing);
    }

    // Starts "reelsmith-cli convert -j 1 -o OUT ARGUMENTS..." in the source folder.
    pid_t Start(const std::vector<std::string>& arguments) const {
        clitest::FrontEnd run;
        run.arguments = {"convert", "-j", "1", "-o", out().string()};
        run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
        run.folder = sources();
        run.home = home();
        return clitest::Start(run, dir_.File("out.txt"), dir_.File("err.txt"));
    }
    Result Finish(pid_t child) const {
        return clitest::Finish(child, dir_.File("out.txt"), dir_.File("err.txt"));
    }
    Result Run(const std::vector<std::string>& arguments) const { return Finish(Start(arguments)); }

    // Waits until `count` partial outputs in the output folder hold more than a header.
    size_t AwaitPartials(size_t count) const {
        const auto partials = [&] {
            size_t found = 0;
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(out(), error))
                found += entry.path().extension() == ".part" &&
                         fs::file_size(entry.path(), error) > 100000;
            return found;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (partials() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return partials();
    }

    // Every entry of a folder: a link as "-> target", a converted AVI as "<converted>".
    static std::map<std::string, std::string> Contents(const fs::path& folder) {
        std::map<std::string, std::string> contents;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_symlink()) {
                contents[name] = "-> " + fs::read_symlink(entry.path()).string();
            } else if (entry.is_directory()) {
                contents[name] = "<folder>";
            } else {
                const testmedia::FileFacts facts = testmedia::ReadFacts(entry.path().string());
                contents[name] = facts.open_error == 0 && facts.format == "avi" &&
                                         facts.First(AVMEDIA_TYPE_VIDEO) != nullptr
                                     ? "<converted>"
                                     : ReadWholeFile(entry.path());
            }
        }
        return contents;
    }

    testmedia::TempDir dir_;
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// What stands at an output's name is never replaced: the output takes the next free name and
// its line names the file written. With --overwrite it is replaced (a link itself, never what
// it points to).
TEST_F(ConvertSafetyTest, WhatStandsAtAnOutputsNameIsKeptUnlessOverwriteIsAsked) {
    struct Case {
        std::string source;
        std::function<void()> before;  // what stands in the output folder before the batch
        std::string written;           // the output's name without --overwrite
    };
    const std::vector<Case> cases = {
        {"first.avi", [] {}, "first.avi"},
        {"read.mp4", [&] { Write(out() / "read.avi", "another run reads this"); }, "read (1).avi"},
        {"second.avi", [] {}, "second.avi"},
        {"link.mp4", [&] { fs::create_symlink(elsewhere(), out() / "link.avi"); }, "link (1).avi"},
        {"dangling.mp4", [&] { fs::create_symlink(dir_.path() / "gone", out() / "dangling.avi"); },
         "dangling (1).avi"},
        {"taken.mp4",
         [&] {
             Write(out() / "taken.avi", "mine");
             Write(out() / "taken (1).avi", "mine too");
         },
         "taken (2).avi"},
        {"folder.mp4", [&] { fs::create_directory(out() / "folder.avi"); }, "folder (1).avi"},
        {"last.avi", [] {}, "last.avi"},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        AddSource(c.source.size() > 4 && c.source.substr(c.source.size() - 4) == ".mp4"
                      ? "mp4_h264_aac.mp4"
                      : kGood,
                  c.source);
        c.before();
        names.push_back(c.source);
    }
    const auto before = Contents(out());
    const Result result = Run(names);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    auto want = before;
    std::string lines;
    for (const Case& c : cases) {
        lines += "converted: " + (sources() / c.source).string() + " -> " +
                 (out() / c.written).string() + "\n";
        want[c.written] = "<converted>";
    }
    EXPECT_EQ(result.out, lines);
    EXPECT_EQ(Contents(out()), want);
    EXPECT_EQ(ReadWholeFile(elsewhere()), "a file of someone else's");

    // Again with --overwrite: every name is the planned one but the folder's, and a source of
    // the batch given as the output folder's file is still never written over.
    AddSource(kGood, "self.avi");
    fs::copy_file(sources() / "self.avi", out() / "self.avi");
    const std::string self = ReadWholeFile(out() / "self.avi");
    std::vector<std::string> again = {"--overwrite"};
    for (const Case& c : cases) again.push_back(c.source);
    again.push_back((out() / "self.avi").string());
    const Result overwritten = Run(again);
    EXPECT_EQ(overwritten.status, 0) << overwritten.out << overwritten.err;
    for (const Case& c : cases) {
        const std::string written = c.source == "folder.mp4" ? "folder (1).avi"
                                    : c.source == "taken.mp4"
                                        ? "taken.avi"
                                        : fs::path(c.source).stem().string() + ".avi";
        EXPECT_TRUE(Contains(overwritten.out, "converted: " + (sources() / c.source).string() +
                                                  " -> " + (out() / written).string() + "\n"))
            << overwritten.out;
        want[written] = "<converted>";
    }
    want["self.avi"] = "<converted>";
    want["self (1).avi"] = "<converted>";
    EXPECT_EQ(Contents(out()), want);
    EXPECT_EQ(ReadWholeFile(out() / "self.avi"), self);
    EXPECT_EQ(ReadWholeFile(elsewhere()), "a file of someone else's");
}

// A name holds line breaks, a carriage return, escape sequences: each file still gets exactly one
// line, the names show written out, and nothing that drives a terminal reaches either stream.
TEST_F(ConvertSafetyTest, NamesNeverForgeALineOrDriveTheTerminal) {
    struct Case {
        std::string name;
        std::string shown;  // the name as the lines show it
        bool converts;
    };
    const std::vector<Case> cases = {
        {"first.avi", "first.avi", true},
        {"x.avi\nconverted: fake.avi -> evil.avi", "x.avi\\nconverted: fake.avi -> evil.avi", true},
        {"between.avi", "between.avi", true},
        {"cr\rconverted: over.avi", "cr\\x0dconverted: over.avi", true},
        {"esc\x1b[2J\x1b]0;title\x07.avi", "esc\\x1b[2J\\x1b]0;title\\x07.avi", true},
        {"csi \xc2\x9b"
         "31m.avi",
         "csi \\xc2\\x9b31m.avi", true},
        {"broken\nfailed: x.avi", "broken\\nfailed: x.avi", false},
        {"last.avi", "last.avi", true},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        AddSource(c.converts ? kGood : "not_media.avi", c.name);
        names.push_back(c.name);
    }
    const Result result = Run(names);
    EXPECT_EQ(result.status, 1) << result.out << result.err;

    std::vector<std::string> lines;
    for (size_t start = 0; start < result.out.size();) {
        const size_t end = result.out.find('\n', start);
        lines.push_back(result.out.substr(start, end - start));
        start = end == std::string::npos ? result.out.size() : end + 1;
    }
    ASSERT_EQ(lines.size(), cases.size()) << result.out;
    std::map<std::string, std::string> want;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.shown);
        const std::string source = (sources() / "").string() + c.shown;
        if (c.converts) {
            const std::string output =
                (out() / "").string() + c.shown.substr(0, c.shown.size() - 4) + ".avi";
            EXPECT_EQ(lines[i], "converted: " + source + " -> " + output);
            want[c.name.substr(0, c.name.size() - 4) + ".avi"] = "<converted>";
        } else {
            EXPECT_EQ(lines[i].rfind("failed: " + source + ": ", 0), 0u) << lines[i];
        }
    }
    // The files take the names as they are; nothing else is left.
    EXPECT_EQ(Contents(out()), want);
    for (const std::string* stream : {&result.out, &result.err}) {
        for (const char* control : {"\x1b", "\r", "\x07", "\xc2\x9b"})
            EXPECT_EQ(stream->find(control), std::string::npos) << *stream;
    }
    const fs::path scripts = home() / ".local/share/TALVOCONVERT";
    EXPECT_TRUE(!fs::exists(scripts) || fs::is_empty(scripts));
}

// Under a file-size limit (ulimit -f) the file whose output grows past it fails and says why;
// the files before and after it convert, one after another or side by side, and no partial
// file is left.
TEST_F(ConvertSafetyTest, AFileSizeLimitFailsOneFileAndTheBatchGoesOn) {
    AddSource(kGood, "first.avi");
    AddSource("avi_mpeg4_mp3_long_20s.avi", "long.avi");
    AddSource(kGood, "last.avi");
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        fs::remove_all(out());
        // The limit the front-end inherits: above the small outputs (64 KB), below the long one.
        rlimit kept{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &kept), 0);
        rlimit limited = kept;
        limited.rlim_cur = 200 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const Result result = Run({"-j", jobs, "first.avi", "long.avi", "last.avi"});
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &kept), 0);

        EXPECT_EQ(result.status, 1) << result.out << result.err;
        const auto line = [&](const char* name) {
            return "converted: " + (sources() / name).string() + " -> " + (out() / name).string() +
                   "\n";
        };
        EXPECT_EQ(result.out, line("first.avi") + "failed: " + (sources() / "long.avi").string() +
                                  ": " + (out() / "long.avi").string() +
                                  ": could not write a packet: the file is too large for this "
                                  "disk or limit\n" +
                                  line("last.avi"));
        EXPECT_EQ(Contents(out()), (std::map<std::string, std::string>{
                                       {"first.avi", "<converted>"}, {"last.avi", "<converted>"}}));
    }
}

// A convert killed outright leaves its partial output; the next run into that folder sweeps it.
// A child of convert -j 2 killed by a signal: its file fails, the parent removes what it left,
// the other file goes on.
TEST_F(ConvertSafetyTest, WhatAKilledRunLeftIsSwept) {
    testmedia::WriteSource(testmedia::LongLargeSource(), (sources() / "long.avi").string());
    fs::copy_file(sources() / "long.avi", sources() / "other.avi");
    AddSource(kGood, "good.avi");

    const pid_t killed = Start({"long.avi"});
    ASSERT_EQ(AwaitPartials(1), 1u);
    // Its helpers (the conversion child and the server that forked it) end with it.
    std::vector<pid_t> helpers = testsupport::ChildrenOf(killed);
    for (pid_t helper : testsupport::ConversionChildrenOf(killed)) helpers.push_back(helper);
    ::kill(killed, SIGKILL);
    Finish(killed);
    for (pid_t helper : helpers) {
        SCOPED_TRACE(helper);
        EXPECT_TRUE(testsupport::AwaitGone(helper)) << "a helper outlived the killed convert";
    }
    ASSERT_EQ(Contents(out()).size(), 1u) << "the killed run left no partial output";
    const Result next = Run({"good.avi"});
    EXPECT_EQ(next.status, 0) << next.out << next.err;
    EXPECT_EQ(Contents(out()), (std::map<std::string, std::string>{{"good.avi", "<converted>"}}));

    const pid_t batch = Start({"-j", "2", "long.avi", "other.avi"});
    ASSERT_EQ(AwaitPartials(2), 2u);
    // The partial outputs are made just before their children start.
    std::vector<pid_t> children = testsupport::ConversionChildrenOf(batch);
    for (int wait = 0; wait < 1000 && children.size() < 2; ++wait) {
        ::usleep(10000);
        children = testsupport::ConversionChildrenOf(batch);
    }
    ASSERT_EQ(children.size(), 2u);
    ::kill(children[0], SIGKILL);
    // The other is stopped as Stop stops it, keeping what it converted so far: the test need
    // not wait for its end.
    ::kill(batch, SIGTERM);
    const Result result = Finish(batch);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    const std::string failed = ": the conversion process ended: signal 9 (killed)\n";
    const bool longFailed = Contains(result.out, (sources() / "long.avi").string() + failed);
    const bool otherFailed = Contains(result.out, (sources() / "other.avi").string() + failed);
    EXPECT_NE(longFailed, otherFailed) << result.out;
    EXPECT_TRUE(Contains(
        result.out, (sources() / (longFailed ? "other.avi" : "long.avi")).string() + ": stopped\n"))
        << result.out;
    EXPECT_EQ(Contents(out()), (std::map<std::string, std::string>{
                                   {"good.avi", "<converted>"},
                                   {longFailed ? "other.avi" : "long.avi", "<converted>"}}));
}

// A source whose output name would be longer than the file system takes converts into a name cut
// short before ".avi", and its line says so; names that fit are not touched.
TEST_F(ConvertSafetyTest, AnOutputNameTooLongIsCutShortAndSaysSo) {
    std::string chinese;
    for (int i = 0; i < 84; ++i) chinese += "\xe4\xb8\xad";  // 252 bytes, no extension
    const struct Case {
        std::string source;
        std::string written;
        bool shortened;
    } cases[] = {
        {"first.avi", "first.avi", false},
        {std::string(252, 'a'), std::string(251, 'a') + ".avi", true},
        {std::string(248, 'b') + ".avi", std::string(248, 'b') + ".avi", false},
        {chinese, chinese.substr(0, 249) + ".avi", true},
        {"last.avi", "last.avi", false},
    };
    std::vector<std::string> names;
    std::map<std::string, std::string> want;
    std::string lines;
    for (const Case& c : cases) {
        AddSource(kGood, c.source);
        names.push_back(c.source);
        want[c.written] = "<converted>";
        lines += "converted: " + (sources() / c.source).string() + " -> " +
                 (out() / c.written).string() +
                 (c.shortened ? " (the name was cut short to fit the file system)" : "") + "\n";
    }
    const Result result = Run(names);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, lines);
    EXPECT_EQ(Contents(out()), want);
}

// A source cut short (or whose header promises more than it holds) converts what is there, and
// its line says how much: "(5.2 s of 6.0 s: the source ends early)"; whole sources say nothing.
TEST_F(ConvertSafetyTest, ASourceThatEndsEarlySaysSo) {
    const auto cut = [&](const char* medium, const char* name) {
        AddSource(medium, name);
        fs::resize_file(sources() / name, fs::file_size(sources() / name) * 3 / 10);
    };
    AddSource(kGood, "first.avi");
    cut("avi_mpeg4_mp3_long_20s.avi", "cut.avi");
    AddSource("flv_flv1_mp3.flv", "whole.flv");
    cut("flv_flv1_mp3.flv", "cut.flv");
    AddSource(kGood, "last.avi");
    const struct {
        const char* source;
        const char* written;
        bool early;
    } cases[] = {{"first.avi", "first.avi", false},
                 {"cut.avi", "cut.avi", true},
                 {"whole.flv", "whole.avi", false},
                 {"cut.flv", "cut (1).avi", true},
                 {"last.avi", "last.avi", false}};
    std::vector<std::string> names;
    for (const auto& c : cases) names.push_back(c.source);
    const Result result = Run(names);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    std::istringstream lines(result.out);
    std::map<std::string, std::string> want;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        const std::string start =
            "converted: " + (sources() / c.source).string() + " -> " + (out() / c.written).string();
        want[c.written] = "<converted>";
        if (!c.early) {
            EXPECT_EQ(line, start);
            continue;
        }
        double output = 0, source = 0;
        char tail[64] = {};
        ASSERT_EQ(line.rfind(start + " (", 0), 0u) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + start.size(), " (%lf s of %lf s: %63[^)])", &output,
                              &source, tail),
                  3)
            << line;
        EXPECT_STREQ(tail, "the source ends early");
        EXPECT_GT(output, 0);
        EXPECT_LT(output, 0.9 * source);
    }
    EXPECT_EQ(Contents(out()), want);
}

// A word that is no command is the caller's text too: the refusal quotes it written out.
TEST(UnknownCommandTest, TheRefusalQuotesTheWordWrittenOut) {
    testmedia::TempDir dir;
    clitest::FrontEnd run;
    run.arguments = {"conv\nconverted: a -> b\x1b[2J"};
    run.home = dir.path();
    run.folder = dir.path();
    const Result result = clitest::Run(run, dir.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("'conv\\nconverted: a -> b\\x1b[2J'"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(result.err.find("\nconverted:"), std::string::npos);
}

}  // namespace
