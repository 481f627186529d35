// One task's conversion as the worker, `convert` and the benchmark run it: the outcome it
// states, the reports its sink is told of, and what it leaves in the output folder.
#include "jobs/conversion_runner.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "ffmpeg/engine_state.h"
#include "jobs/conversion.h"
#include "jobs/engine_run_state.h"
#include "jobs/part_file.h"
#include "jobs/probe.h"
#include "tests/media/test_media.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using testmedia::MediaPath;

// Counts the engine's progress and final reports; a converted run gets exactly one final report,
// while the failed and stopped runs below expect none. onProgress lets a test act from inside the
// run's loop, as the stop tests do by setting StopRequested once CurrentFrame reaches 10.
class Recorder : public EngineProgressSink {
public:
    // The count goes up before the hook runs, and an empty hook is skipped, so tests that set no
    // hook only count.
    void OnProgress(EngineRunStateRecord& state) override {
        ++progress;
        if (onProgress) onProgress(state);
    }
    void OnFinalReport(EngineRunStateRecord&) override { ++final; }
    int progress = 0;
    int final = 0;
    std::function<void(EngineRunStateRecord&)> onProgress;
};

// The same for the runs with a control: the reports as values.
class ReportRecorder : public ProgressSink {
public:
    // Keeps a copy of each report; the final one is pushed too, so after a whole run
    // reports.back() is the final report, whose current_frame the control test compares with the
    // task's TotalFrames.
    void OnProgress(const ProgressReport& report) override {
        reports.push_back(report);
        if (onProgress) onProgress(report);
    }
    void OnFinalReport(const ProgressReport& report) override {
        reports.push_back(report);
        ++final;
    }
    std::vector<ProgressReport> reports;
    int final = 0;
    std::function<void(const ProgressReport&)> onProgress;
};

// ProbeTask's result is dropped: a source that cannot be probed, such as the missing one below,
// still yields a task, and the failure shows in the run that follows.
CPartFile ProbedTask(const std::string& path) {
    CPartFile task(fs::path(path).filename().string(), path);
    ProbeTask(task);
    return task;
}

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RunConversionTest, ConvertedRunTellsTheSinkAndCountsItsFrames) {
    testmedia::TempDir out;
    const CPartFile task = ProbedTask(MediaPath("avi_mpeg4_mp3.avi"));
    Recorder sink;
    const ConversionOutcome outcome = RunConversion(task, out.File("a.avi"), &sink, 3);
    EXPECT_EQ(outcome.result, ConversionResult::Converted) << outcome.message;
    EXPECT_EQ(outcome.message, "");
    EXPECT_GT(sink.progress, 0);
    EXPECT_EQ(sink.final, 1);
    // The last argument, 3 here, is the task index the run puts in the process-wide state.
    EXPECT_EQ(EngineRunState.CurrentTaskIndex, 3);
    // The run must clear the process-wide sink before it returns, or the sink would still point at
    // this stack object after the test.
    EXPECT_EQ(ActiveProgressSink.load(), nullptr) << "the sink outlived its run";
    const testmedia::FileFacts facts = testmedia::ReadFacts(out.File("a.avi"));
    ASSERT_EQ(facts.open_error, 0);
    ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(outcome.framesWritten, testmedia::VideoFramesInIndex(out.File("a.avi")));
}

TEST(RunConversionTest, AFailedRunSaysWhyAndLeavesOnlyWhatWasThereBefore) {
    struct Case {
        const char* what;
        std::string source;
    } cases[] = {
        {"missing source", "/nonexistent/folder/clip.avi"},
        {"text under a media name", MediaPath("not_media.avi")},
        {"mp4 cut before its index", MediaPath("truncated_mp4_h264_aac.mp4")},
    };
    // Each source fails before anything is written: the run gives a reason, never a final report,
    // and creates no output; the second run then checks that a failure does not remove a file that
    // was already at its path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testmedia::TempDir out;
        const CPartFile task = ProbedTask(c.source);
        Recorder sink;
        const ConversionOutcome outcome = RunConversion(task, out.File("new.avi"), &sink);
        EXPECT_EQ(outcome.result, ConversionResult::Failed);
        EXPECT_NE(outcome.message, "");
        EXPECT_EQ(sink.final, 0);
        EXPECT_FALSE(fs::exists(out.File("new.avi")));

        // A file already at the output path is the user's: a failed run never removes it.
        { std::ofstream(out.File("old.avi")) << "kept"; }
        EXPECT_EQ(RunConversion(task, out.File("old.avi"), nullptr).result,
                  ConversionResult::Failed);
        EXPECT_EQ(ReadFile(out.File("old.avi")), "kept");
    }
}

// The data folder is set under a plain file, so creating the script's folder fails; the run must
// fail before the engine starts, which shows as no progress reports and an empty output folder.
TEST(RunConversionTest, ARealMediaScriptThatCannotBeWrittenFailsTheRunWithoutTheEngine) {
    testsupport::TempHome home;
    testmedia::TempDir out;
    const CPartFile task = ProbedTask(MediaPath("rm_rv10_ac3.rm"));
    // The data folder lies under a plain file: the script's folder cannot be made.
    { std::ofstream(home.Scratch("file")) << "x"; }
    ::setenv("XDG_DATA_HOME", (home.Scratch("file") / "data").c_str(), 1);
    ::testing::internal::CaptureStderr();
    Recorder sink;
    const ConversionOutcome outcome = RunConversion(task, out.File("clip.avi"), &sink);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.result, ConversionResult::Failed);
    EXPECT_NE(outcome.message.find("could not write the RealMedia script"), std::string::npos)
        << outcome.message;
    EXPECT_EQ(sink.progress, 0);
    EXPECT_TRUE(fs::is_empty(out.path())) << "nothing is left in the output folder";
}

TEST(RunConversionTest, AStoppedRunKeepsTheCompleteFileStopLeaves) {
    testmedia::TempDir out;
    const CPartFile task = ProbedTask(MediaPath("avi_mpeg4_mp3_long_20s.avi"));
    Recorder sink;
    sink.onProgress = [](EngineRunStateRecord& state) {
        if (state.CurrentFrame >= 10) StopRequested = 1;
    };
    const ConversionOutcome outcome = RunConversion(task, out.File("long.avi"), &sink);
    EXPECT_EQ(outcome.result, ConversionResult::Stopped);
    EXPECT_EQ(sink.final, 0);
    // At least 10 because the stop is requested only once CurrentFrame reaches 10; below 300 shows
    // the run ended before the source's end.
    EXPECT_GE(outcome.framesWritten, 10);
    EXPECT_LT(outcome.framesWritten, 300);
    const testmedia::FileFacts facts = testmedia::ReadFacts(out.File("long.avi"), false);
    ASSERT_EQ(facts.open_error, 0) << "the stopped run's file was removed or broken";
    // A known duration is the test's sign that the stopped file got its trailer.
    EXPECT_NE(facts.duration, AV_NOPTS_VALUE) << "the output lacks its trailer";
}

// The window's Start after a Stop converts the task again into the output it wrote: that file,
// and no other, is replaced. One the user put there meanwhile is kept and the run takes the
// next free name.
TEST(RunConversionTest, ATaskConvertedAgainReplacesOnlyItsOwnOutput) {
    // Two rounds: in one the stopped output stays as the run wrote it, in the other the user has
    // put a new file at that path.
    for (const bool userReplacedIt : {false, true}) {
        SCOPED_TRACE(userReplacedIt ? "the user put a file there" : "its own output");
        testmedia::TempDir out;
        CPartFile task = ProbedTask(MediaPath("avi_mpeg4_mp3_long_20s.avi"));
        Recorder sink;
        sink.onProgress = [](EngineRunStateRecord& state) {
            if (state.CurrentFrame >= 10) StopRequested = 1;
        };
        const std::string folder = out.path().string() + "/";
        const std::string planned = PlanOutputPaths({&task}, folder)[0];
        const ConversionOutcome stopped = RunConversion(task, planned, &sink);
        ASSERT_EQ(stopped.result, ConversionResult::Stopped);
        EXPECT_EQ(stopped.outputPath, planned);
        // Records the stopped run's output in the task, so the next PlanOutputPaths can tell that
        // output from a file someone else put there.
        RememberWrittenOutput(task, stopped);
        if (userReplacedIt) {
            // Removing first and writing anew makes the file at planned no longer the one the run
            // wrote.
            fs::remove(planned);
            std::ofstream(planned) << "the user's";
        }

        const std::string again = PlanOutputPaths({&task}, folder)[0];
        // The run's own output is planned again and replaced; a user's file is skipped for the
        // next free name, with " (1)" before the extension.
        EXPECT_EQ(again, userReplacedIt ? out.File("avi_mpeg4_mp3_long_20s (1).avi") : planned);
        const ConversionOutcome converted = RunConversion(task, again, nullptr);
        ASSERT_EQ(converted.result, ConversionResult::Converted) << converted.message;
        EXPECT_EQ(converted.outputPath, again);
        // The converted run returns the stamp of what it wrote, for a later plan to compare.
        EXPECT_EQ(converted.outputStamp, platform::StampOf(again));
        if (userReplacedIt) {
            EXPECT_EQ(ReadFile(planned), "the user's");
        }
        size_t files = 0;
        // Counts the folder's entries: just the replaced output, or the user's file and the new
        // one.
        for (const auto& entry : fs::directory_iterator(out.path())) files += entry.exists();
        EXPECT_EQ(files, userReplacedIt ? 2u : 1u);
    }
}

// The cases bound the note: against a 60 s source, 53.9 s gets it and 54.0 s does not, nine tenths
// of the source; an unknown time on either side, given as -1, and any result other than Converted
// get no note.
TEST(RunConversionTest, AnOutputMarkedlyShorterThanItsSourceSaysTheSourceEndsEarly) {
    const struct {
        double source, output;
        ConversionResult result;
        const char* want;
    } cases[] = {
        {60, 19.5, ConversionResult::Converted, "19.5 s of 60.0 s: the source ends early"},
        {60, 53.9, ConversionResult::Converted, "53.9 s of 60.0 s: the source ends early"},
        {60, 54.0, ConversionResult::Converted, ""},
        {46.9, 1.9, ConversionResult::Converted, "1.9 s of 46.9 s: the source ends early"},
        {60, 60.2, ConversionResult::Converted, ""},
        {-1, 1.9, ConversionResult::Converted, ""},  // no playing time known
        {60, -1, ConversionResult::Converted, ""},   // no pictures to measure
        {60, 19.5, ConversionResult::Stopped, ""},
        {60, 19.5, ConversionResult::Failed, ""},
    };
    for (const auto& c : cases) {
        // Only result and outputSeconds are set; the rest of the outcome keeps its defaults.
        ConversionOutcome outcome;
        outcome.result = c.result;
        outcome.outputSeconds = c.output;
        EXPECT_EQ(SourceEndsEarlyNote(c.source, outcome), c.want) << c.source << " " << c.output;
    }
}

// With a control the probe and the run take no state of the process: the probe fills the task
// from its result, the reports come as values with the task's index, and the control's stop
// ends the run with the complete file a stop leaves.
TEST(RunConversionTest, AControlGetsTheProbeAndTheReportsAsValuesAndItsStopEndsTheRun) {
    testmedia::TempDir out;
    CPartFile task("long.avi", MediaPath("avi_mpeg4_mp3_long_20s.avi"));
    RunControl control;
    // With a control the probe returns its RunResult and also fills the task from it, as the frame
    // width and TotalFrames checks show.
    const RunResult probe = ProbeTask(task, control);
    EXPECT_TRUE(probe.opened_input);
    EXPECT_EQ(task.FrameWidth, 160);
    EXPECT_EQ(task.TotalFrames, probe.probe.total_frames);
    EXPECT_GT(task.TotalFrames, 400);

    ReportRecorder sink;
    // The stop goes through the control, not through the process-wide StopRequested that the other
    // stop tests set.
    sink.onProgress = [&control](const ProgressReport& report) {
        if (report.current_frame >= 10) control.stop.RequestStop();
    };
    control.progress = &sink;
    const ConversionOutcome outcome = RunConversion(task, out.File("long.avi"), control, 7);
    EXPECT_EQ(outcome.result, ConversionResult::Stopped) << outcome.message;
    EXPECT_EQ(sink.final, 0);
    ASSERT_FALSE(sink.reports.empty());
    // Every report carries the index passed to the run, 7 here, and the probe's result.
    EXPECT_EQ(sink.reports.front().task_index, 7);
    EXPECT_EQ(sink.reports.front().probe.total_frames, task.TotalFrames);
    EXPECT_LT(outcome.framesWritten, 300);
    EXPECT_NE(testmedia::ReadFacts(out.File("long.avi"), false).duration, AV_NOPTS_VALUE)
        << "the stopped run's file lacks its trailer";

    // A fresh control converts the same task to its end.
    RunControl again;
    ReportRecorder whole;
    // A new control with no stop requested and its own sink; the stopped run's reports stay in the
    // first sink.
    again.progress = &whole;
    const ConversionOutcome converted = RunConversion(task, out.File("whole.avi"), again);
    EXPECT_EQ(converted.result, ConversionResult::Converted) << converted.message;
    EXPECT_EQ(whole.final, 1);
    EXPECT_EQ(whole.reports.back().current_frame, task.TotalFrames);
}

// A write that fails half way (the file-size limit stands in for a full disk) fails the run;
// the truncated output it created is removed, a file that was there before stays.
TEST(RunConversionTest, AnOutputCutShortByAFullDiskIsRemoved) {
    const std::string source = MediaPath("avi_mpeg4_mp3_long_20s.avi");
    for (const bool existedBefore : {false, true}) {
        SCOPED_TRACE(existedBefore ? "output there before" : "new output");
        testmedia::TempDir out;
        const std::string output = out.File("long.avi");
        if (existedBefore) std::ofstream(output) << "an older file of the user's";
        // Forked so that the file-size limit and the ignored SIGXFSZ touch only the child, not the
        // test process.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const CPartFile task = ProbedTask(source);
            // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending
            // the process, and that failing write is what the run must handle.
            signal(SIGXFSZ, SIG_IGN);
            // 40000 bytes as both the soft and the hard limit, so a write of the output fails
            // partway.
            const rlimit limit{40000, 40000};
            setrlimit(RLIMIT_FSIZE, &limit);
            const ConversionOutcome outcome = RunConversion(task, output, nullptr);
            // Exit code 0 only for a failed run with a reason; _exit skips the exit handlers and
            // destructors the forked child copied from the test process.
            _exit(outcome.result == ConversionResult::Failed && !outcome.message.empty() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the run ended the process";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the run did not fail, or said no reason";
        // The truncated file is gone when the run created it; when the user's file was there
        // before, a file remains at the path.
        EXPECT_EQ(fs::exists(output), existedBefore);
    }
}

// Ctrl+C at any moment of a run ends that run cleanly: the process goes on, the script of a
// RealMedia source is removed, a run stopped before its loop leaves no output and one stopped
// in its loop leaves the complete file a stop leaves.
TEST(RunConversionTest, AnInterruptAtAnyMomentEndsTheRunCleanly) {
    enum Moment { kProbe, kParse, kLoop };
    const struct {
        const char* what;
        Moment moment;
        bool outputKept;
    } cases[] = {
        {"during the probe", kProbe, false},
        {"during the option parse", kParse, false},
        {"during the loop", kLoop, true},
    };
    // A RealMedia source, so each run writes a script whose removal is checked at the end.
    const std::string source = MediaPath("rm_rv10_ac3.rm");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new home for each case, so the scripts folder checked below holds only this case's
        // files.
        testsupport::TempHome home;
        testmedia::TempDir out;
        const std::string output = out.File("clip.avi");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Raises SIGINT from inside the run, as a Ctrl+C would deliver it to the process.
            const auto interrupt = [](int, engine::EngineRun&) { raise(SIGINT); };
            CPartFile task("clip.rm", source);
            RunControl control;
            // For the probe moment the hook goes in before ProbeTask, so the probe's own parse is
            // interrupted; the child then ends without converting, so no output can exist.
            if (c.moment == kProbe) control.hooks.after_parse = interrupt;
            const RunResult probe = ProbeTask(task, control);
            // Exit code 0 needs the probe to report both the SIGINT and that it stopped.
            if (c.moment == kProbe) _exit(probe.signal == SIGINT && probe.stopped ? 0 : 2);
            // For the parse moment the hook is set only after the probe, so it fires in the
            // conversion's parse, before its loop.
            if (c.moment == kParse) control.hooks.after_parse = interrupt;
            ReportRecorder sink;
            sink.onProgress = [&](const ProgressReport& report) {
                // In the loop moment the signal comes at frame 5, after some frames were written.
                if (c.moment == kLoop && report.current_frame >= 5) raise(SIGINT);
            };
            control.progress = &sink;
            const ConversionOutcome outcome = RunConversion(task, output, control);
            _exit(outcome.result == ConversionResult::Stopped ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // An exit, not a death by signal, shows the run handled SIGINT and the process went on.
        ASSERT_TRUE(WIFEXITED(status)) << "the signal ended the process";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(fs::exists(output), c.outputKept);
        if (c.outputKept) {
            EXPECT_NE(testmedia::ReadFacts(output, false).duration, AV_NOPTS_VALUE)
                << "the output lacks its trailer";
        }
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(out.path()))
            left.push_back(entry.path().filename().string());
        // The folder holds the kept file alone, or nothing when the run stopped before its loop.
        EXPECT_EQ(left,
                  c.outputKept ? std::vector<std::string>{"clip.avi"} : std::vector<std::string>{});
        const fs::path scripts = home.home() / ".local/share/TALVOCONVERT";
        // The scripts folder need not exist; if it does, it must be empty.
        if (fs::exists(scripts)) {
            EXPECT_TRUE(fs::is_empty(scripts)) << "a script was left";
        }
    }
}

}  // namespace
