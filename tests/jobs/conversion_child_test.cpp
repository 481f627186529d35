// Conversions and probes in child processes: what a child converts matches the run in this
// process, a stop keeps the complete file, and a child that dies (abort, crash, memory without
// end, a signal from outside) fails its file alone, with the reason, leaving no partial file
// and no script behind. The children are the tests' entry of the worker mode
// (tests/jobs/child/main.cpp), which alone takes the faults.
#include "jobs/conversion_child.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "jobs/part_file.h"
#include "jobs/probe.h"
#include "jobs/realmedia_script.h"
#include "platform/child_process.h"
#include "platform/confinement.h"
#include "tests/media/test_media.h"
#include "tests/support/processes.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using testmedia::MediaPath;

ChildProgram TestChild(const std::string& fault = "") {
    ChildProgram program{{REELSMITH_TEST_CHILD}};
    if (!fault.empty()) program.words.push_back("--fault=" + fault);
    program.words.push_back("--conversion-child");
    return program;
}

CPartFile ProbedTask(const std::string& path) {
    CPartFile task(fs::path(path).filename().string(), path);
    ProbeTask(task);
    return task;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    return names;
}

// The conversion children of this process, also those a fork server forked.
std::vector<pid_t> ConversionChildren() { return testsupport::ConversionChildrenOf(::getpid()); }

// The children this process started itself (fork servers among them).
std::vector<pid_t> OwnChildren() { return testsupport::ChildrenOf(::getpid()); }

// A test runs each case with children started one by one and with children forked by a server.
struct Way {
    const char* name;
    bool served;
};
constexpr Way kWays[] = {{"started", false}, {"served", true}};

ChildProgram TestChildThe(const Way& way, const std::string& fault = "") {
    ChildProgram program = TestChild(fault);
    if (way.served) {
        EXPECT_TRUE(StartChildServer(program));
    }
    return program;
}

// A source that keeps a child busy for seconds, made once for each run of the suite (its end
// removes it, and a repeated run of the tests needs it again).
const std::string& LongSource() {
    static const std::string path =
        (fs::temp_directory_path() /
         ("reelsmith-child-long-" + std::to_string(::getpid()) + ".avi"))
            .string();
    if (!fs::exists(path)) testmedia::WriteSource(testmedia::LongLargeSource(), path);
    return path;
}

class ConversionChildTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove(LongSource(), ignored);
    }
    testsupport::TempHome home;  // the RealMedia scripts go under it
};

TEST_F(ConversionChildTest, AChildConvertsTheSameBytesAsTheRunInThisProcess) {
    testmedia::TempDir out;
    const CPartFile task = ProbedTask(MediaPath("avi_mpeg4_mp3.avi"));
    const ConversionOutcome here = RunConversion(task, out.File("here.avi"), nullptr, 0);
    ASSERT_EQ(here.result, ConversionResult::Converted) << here.message;

    for (const Way& way : kWays) {
        for (const bool oneThread : {false, true}) {
            SCOPED_TRACE(std::string(way.name) + (oneThread ? ", on one thread" : ""));
            ChildProgram program = TestChildThe(way);
            program.oneThreadEach = oneThread;
            std::vector<ChildProgress> reports;
            const ConversionOutcome there = ConvertInChild(
                program, task, out.File("there.avi"), 2,
                [&](const ChildProgress& report) { reports.push_back(report); }, nullptr);
            ASSERT_EQ(there.result, ConversionResult::Converted) << there.message;
            EXPECT_EQ(there.framesWritten, here.framesWritten);
            EXPECT_EQ(ReadFile(out.File("there.avi")), ReadFile(out.File("here.avi")));
            ASSERT_FALSE(reports.empty());
            EXPECT_EQ(reports.back().currentFrame, reports.back().totalFrames)
                << "the final report";
            EXPECT_EQ(FilesIn(out.path()).size(), 2u) << "a partial file was left";
            fs::remove(out.File("there.avi"));
        }
    }
}

// A batch's children are forked by one server: each conversion in a child of its own, the
// server's; the server ignores the stop signals a Ctrl+C sends the whole process group, and it
// ends with the batch's last copy of the program, killing a child it still runs.
TEST_F(ConversionChildTest, AServerForksEachConversionsChildAndEndsWithTheBatch) {
    testmedia::TempDir out;
    const CPartFile task = ProbedTask(MediaPath("avi_mpeg4_mp3.avi"));
    pid_t server = 0;
    {
        ChildProgram program = TestChild();
        ASSERT_TRUE(StartChildServer(program));
        server = program.server->Pid();
        std::vector<pid_t> converters;
        for (int i = 0; i < 3; ++i) {
            const std::string name = "out" + std::to_string(i) + ".avi";
            const ConversionOutcome outcome = ConvertInChild(
                program, task, out.File(name), i,
                [&](const ChildProgress&) {
                    if (converters.size() > static_cast<size_t>(i)) return;
                    const std::vector<pid_t> served = testsupport::ChildrenOf(server);
                    if (served.size() == 1) converters.push_back(served[0]);
                    ::kill(server, SIGINT);
                    ::kill(server, SIGTERM);
                },
                nullptr);
            EXPECT_EQ(outcome.result, ConversionResult::Converted) << outcome.message;
        }
        EXPECT_EQ(OwnChildren(), std::vector<pid_t>{server}) << "one server, no other child";
        ASSERT_EQ(converters.size(), 3u) << "a conversion's child was not the server's";
        EXPECT_NE(converters[0], converters[1]);
        EXPECT_NE(converters[1], converters[2]);

        // A child still running when the batch ends is ended with the server.
        std::string error;
        std::unique_ptr<platform::ChildProcess> left = program.server->Fork(&error);
        ASSERT_TRUE(left) << error;
        const pid_t leftPid = left->Pid();
        program.server.reset();
        EXPECT_TRUE(testsupport::AwaitGone(leftPid));
        const int status = left->Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    EXPECT_TRUE(testsupport::AwaitGone(server));
    EXPECT_TRUE(OwnChildren().empty()) << "the server was not reaped";
}

// A server killed from outside fails the file its child was converting (the child ends with
// it), and the batch's next child starts on its own.
TEST_F(ConversionChildTest, AServerKilledFromOutsideFailsOneFileAndTheNextChildStartsAlone) {
    testmedia::TempDir out;
    const CPartFile task = ProbedTask(LongSource());
    ChildProgram program = TestChild();
    ASSERT_TRUE(StartChildServer(program));
    bool killed = false;
    const ConversionOutcome outcome = ConvertInChild(
        program, task, out.File("long.avi"), 0,
        [&](const ChildProgress&) {
            if (!killed) ::kill(program.server->Pid(), SIGKILL);
            killed = true;
        },
        nullptr);
    EXPECT_EQ(outcome.result, ConversionResult::Failed);
    EXPECT_EQ(outcome.message, "the conversion process ended: signal 9 (killed)");
    EXPECT_TRUE(FilesIn(out.path()).empty()) << "a partial file was left";

    const CPartFile small = ProbedTask(MediaPath("avi_mpeg4_mp3.avi"));
    const ConversionOutcome next =
        ConvertInChild(program, small, out.File("next.avi"), 1, nullptr, nullptr);
    EXPECT_EQ(next.result, ConversionResult::Converted) << next.message;
    EXPECT_TRUE(ConversionChildren().empty());
}

// The window's children are the command-line program beside it, which loads no toolkit; it
// converts as any child does.
TEST_F(ConversionChildTest, TheChildProgramIsTheCommandLineProgramBesideThisOne) {
    const std::string bin = REELSMITH_BIN_DIR;
    const ChildProgram light = ConversionChildProgram(bin);
    EXPECT_EQ(light.words,
              (std::vector<std::string>{bin + "/reelsmith-cli", "--conversion-child"}));

    testmedia::TempDir out;
    const CPartFile task = ProbedTask(MediaPath("avi_mpeg4_mp3.avi"));
    const ConversionOutcome here = RunConversion(task, out.File("here.avi"), nullptr, 0);
    const ConversionOutcome there =
        ConvertInChild(light, task, out.File("there.avi"), 0, nullptr, nullptr);
    ASSERT_EQ(there.result, ConversionResult::Converted) << there.message;
    EXPECT_EQ(ReadFile(out.File("there.avi")), ReadFile(out.File("here.avi")));

    // Without it (a folder without the program, or with a file of its name that cannot run),
    // this program answers as the child.
    testmedia::TempDir without, notRunnable;
    std::ofstream(notRunnable.File("reelsmith-cli")) << "#!/bin/sh\n";
    fs::permissions(notRunnable.File("reelsmith-cli"), fs::perms::owner_read);
    for (const std::string& folder :
         {without.path().string(), notRunnable.path().string(), std::string()}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(ConversionChildProgram(folder).words,
                  (std::vector<std::string>{platform::OwnExecutable(), "--conversion-child"}));
    }
}

TEST_F(ConversionChildTest, AFailedConversionInAChildSaysWhatTheEngineSaid) {
    testmedia::TempDir out;
    const CPartFile task = ProbedTask(MediaPath("not_media.avi"));
    const ConversionOutcome here = RunConversion(task, out.File("here.avi"), nullptr, 0);
    const ConversionOutcome there =
        ConvertInChild(TestChild(), task, out.File("there.avi"), 0, nullptr, nullptr);
    EXPECT_EQ(there.result, ConversionResult::Failed);
    EXPECT_EQ(there.message, here.message);
    EXPECT_TRUE(FilesIn(out.path()).empty());
}

TEST_F(ConversionChildTest, StopEndsTheChildsRunWithACompleteFile) {
    const CPartFile task = ProbedTask(LongSource());
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        testmedia::TempDir out;
        const platform::StopLatch stop;
        std::vector<ChildProgress> reports;
        const ConversionOutcome outcome = ConvertInChild(
            TestChildThe(way), task, out.File("long.avi"), 0,
            [&](const ChildProgress& report) {
                reports.push_back(report);
                if (reports.size() == 2) stop.Trip();
            },
            &stop);
        ASSERT_EQ(outcome.result, ConversionResult::Stopped) << outcome.message;
        // The row keeps the frames the stopped run wrote: no final report claims them all.
        ASSERT_FALSE(reports.empty());
        EXPECT_LT(reports.back().currentFrame, reports.back().totalFrames) << "a final report";
        const testmedia::FileFacts facts = testmedia::ReadFacts(out.File("long.avi"));
        EXPECT_EQ(facts.open_error, 0) << "the stopped file is not whole";
        EXPECT_GT(outcome.framesWritten, 0);
        EXPECT_LT(outcome.framesWritten, 450);
        EXPECT_EQ(FilesIn(out.path()), std::vector<std::string>{"long.avi"});
    }
}

TEST_F(ConversionChildTest, AStopBeforeTheChildBeganLeavesNoFile) {
    const CPartFile task = ProbedTask(LongSource());
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        testmedia::TempDir out;
        const platform::StopLatch stop;
        stop.Trip();
        const ConversionOutcome outcome =
            ConvertInChild(TestChildThe(way), task, out.File("long.avi"), 0, nullptr, &stop);
        EXPECT_EQ(outcome.result, ConversionResult::Stopped) << outcome.message;
        EXPECT_TRUE(FilesIn(out.path()).empty());
    }
}

// Each way a child can die in the middle of a run, on an AVI source; a crash and a kill on a
// RealMedia one too (which the parent gave a script).
TEST_F(ConversionChildTest, AChildThatDiesFailsItsFileAloneAndLeavesNothingBehind) {
    struct Case {
        const char* what;
        std::string fault;  // the child's own fault, or
        int signal;         // a signal sent from outside at the first report
        int endingSignal;   // how the child ends
    } cases[] = {
        {"abort", "abort", 0, SIGABRT},
        {"crash", "crash", 0, SIGSEGV},
        {"memory without end", "allocate", 0, 0},
        {"SIGSEGV from outside", "", SIGSEGV, SIGSEGV},
        {"SIGKILL from outside", "", SIGKILL, SIGKILL},
    };
    for (const Way& way : kWays) {
        for (const std::string& source : {LongSource(), MediaPath("rm_rv10_ac3.rm")}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + " on " + source + ", " + way.name);
                const bool realMedia = source != LongSource();
                if (realMedia && c.fault != "crash" && c.signal != SIGKILL) continue;
                if (platform::kSanitizedBuild && c.fault == "allocate")
                    continue;  // no memory limit under them
                testmedia::TempDir out;
                const CPartFile task = ProbedTask(source);
                const ChildProgram program = TestChildThe(way, c.fault);
                bool sent = false;
                const ConversionOutcome outcome = ConvertInChild(
                    program, task, out.File("out.avi"), 0,
                    [&](const ChildProgress&) {
                        if (c.signal == 0 || sent) return;
                        sent = true;
                        for (pid_t child : ConversionChildren()) ::kill(child, c.signal);
                    },
                    nullptr);
                EXPECT_EQ(outcome.result, ConversionResult::Failed);
                EXPECT_EQ(outcome.message.rfind("the conversion process ended: ", 0), 0u)
                    << outcome.message;
                if (c.endingSignal != 0 && !platform::kSanitizedBuild) {
                    EXPECT_NE(
                        outcome.message.find("signal " + std::to_string(c.endingSignal) + " ("),
                        std::string::npos)
                        << outcome.message;
                }
                EXPECT_TRUE(FilesIn(out.path()).empty()) << "a partial file was left";
                EXPECT_TRUE(FilesIn(AviSynthScriptFolder()).empty()) << "the script was left";
                EXPECT_TRUE(ConversionChildren().empty()) << "the child was not reaped";
                if (way.served && c.fault.empty()) {
                    // The server goes on with the batch's next file.
                    const CPartFile small = ProbedTask(MediaPath("avi_mpeg4_mp3.avi"));
                    const ConversionOutcome next =
                        ConvertInChild(program, small, out.File("next.avi"), 1, nullptr, nullptr);
                    EXPECT_EQ(next.result, ConversionResult::Converted) << next.message;
                }
            }
        }
    }
}

// The confinement refuses what a child taken over by a hostile file might try; each attempt
// comes in the middle of a run, and the parent reports what became of it.
TEST_F(ConversionChildTest, AConfinedChildMayNotWriteBesideItsFileOpenASocketOrStartAProgram) {
    const std::string confinement = platform::ConfinementSummary();
    const bool landlock = confinement.find("Landlock (") != std::string::npos;
    const bool seccomp = confinement.find(", seccomp") != std::string::npos;
    testmedia::TempDir out;
    const std::string beside = out.File("beside.avi");
    const std::string elsewhere = (home.home() / "elsewhere.txt").string();
    struct Case {
        std::string fault;
        bool confined;  // whether this kernel refuses it
    } cases[] = {
        {"open-outside:" + beside, landlock},
        {"open-outside:" + elsewhere, landlock},
        {"socket", seccomp},
        {"exec:/bin/true", seccomp},
    };
    const CPartFile task = ProbedTask(MediaPath("avi_mpeg4_mp3.avi"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        if (!c.confined) {
            std::printf("skipped: this kernel does not confine '%s'\n", c.fault.c_str());
            continue;
        }
        for (const Way& way : kWays) {
            SCOPED_TRACE(way.name);
            const ConversionOutcome outcome = ConvertInChild(
                TestChildThe(way, c.fault), task, out.File("out.avi"), 0, nullptr, nullptr);
            EXPECT_EQ(outcome.result, ConversionResult::Failed);
            EXPECT_EQ(outcome.message.rfind("test fault refused: ", 0), 0u) << outcome.message;
            EXPECT_FALSE(fs::exists(beside));
            EXPECT_FALSE(fs::exists(elsewhere));
            EXPECT_TRUE(FilesIn(out.path()).empty()) << "a partial file was left";
        }
    }
}

TEST(ChildEndTest, TheReasonNamesTheSignalAsAPersonReadsIt) {
    EXPECT_EQ(platform::DescribeChildEnd(SIGSEGV), "signal 11 (segmentation fault)");
    EXPECT_EQ(platform::DescribeChildEnd(SIGKILL), "signal 9 (killed)");
    EXPECT_EQ(platform::DescribeChildEnd(3 << 8), "exit status 3");
    EXPECT_EQ(platform::DescribeChildEnd(0), "");
}

TEST_F(ConversionChildTest, AProbeChildGivesWhatTheProbeHereGivesAndOutlivesItsDeath) {
    ProbeChild probes(TestChild());
    for (const char* name : {"avi_mpeg4_mp3.avi", "rm_rv10_ac3.rm", "not_media.avi"}) {
        SCOPED_TRACE(name);
        CPartFile here(name, MediaPath(name));
        CPartFile there(name, MediaPath(name));
        const bool opened = ProbeTask(here);
        EXPECT_EQ(probes.Probe(there, 0), opened);
        EXPECT_EQ(there.DurationSeconds, here.DurationSeconds);
        EXPECT_EQ(there.TotalFrames, here.TotalFrames);
        EXPECT_EQ(there.FrameWidth, here.FrameWidth);
        EXPECT_EQ(there.FrameHeight, here.FrameHeight);
        EXPECT_EQ(there.FrameRate, here.FrameRate);
        EXPECT_EQ(there.AudioChannels, here.AudioChannels);
    }
    // The same child probed all three; once it is killed, the next probe starts another.
    const std::vector<pid_t> children = OwnChildren();
    ASSERT_EQ(children.size(), 1u);
    ::kill(children[0], SIGKILL);
    CPartFile again("a.avi", MediaPath("avi_mpeg4_mp3.avi"));
    EXPECT_TRUE(probes.Probe(again, 0));
    EXPECT_GT(again.TotalFrames, 0);
    EXPECT_TRUE(FilesIn(AviSynthScriptFolder()).empty()) << "a probe's script was left";
}

}  // namespace
