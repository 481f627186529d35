// The run-state interface over the engine's values: a run publishes its probe values and its
// progress in EngineRunState, tells the active sink with the record's address, clears and
// watches StopRequested, reads only the given length of its text, and keeps its result.
#include "jobs/engine_run_state.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/media/test_media.h"

namespace {

// Records every report the engine sends. It keeps the record's address and copies the frame counts
// at the moment of the call, because the record is one shared object whose values keep changing.
class StateRecorder : public EngineProgressSink {
public:
    void OnProgress(EngineRunStateRecord& state) override { Record(state, false); }
    void OnFinalReport(EngineRunStateRecord& state) override { Record(state, true); }

    std::vector<const EngineRunStateRecord*> states;
    std::vector<int32_t> frames, totals;
    std::vector<bool> finals;
    // Called after each report with the number of reports so far, so a test can act at a chosen
    // report.
    std::function<void(size_t)> onReport;

private:
    void Record(EngineRunStateRecord& state, bool final) {
        states.push_back(&state);
        frames.push_back(state.CurrentFrame);
        totals.push_back(state.TotalFrames);
        finals.push_back(final);
        if (onReport) onReport(states.size());
    }
};

class EngineRunStateTest : public ::testing::Test {
protected:
    // Runs after every test, so a sink left behind by a failing test never receives reports from
    // the next test's run. StopRequested is set again here because each run clears it when it
    // starts.
    ~EngineRunStateTest() override {
        ActiveProgressSink = nullptr;
        StopRequested = 1;
    }
    // The length passed is the byte count of the whole text, and the engine gets the address of
    // the single pointer to it.
    static void Run(const std::string& text, const char* output = nullptr, int32_t task = 0) {
        const char* line = text.c_str();
        RunEngine(static_cast<int32_t>(text.size()), &line, output, task);
    }
    testmedia::TempDir dir_;
};

// Values are set to 9 before the probe, so the zeros checked below show that the probe reset its
// progress.
TEST_F(EngineRunStateTest, AProbePublishesItsValuesAndAFailedOneClearsThem) {
    EngineRunState.CurrentFrame = 9;
    EngineRunState.ProgressSeconds = 9;
    Run("-i " + testmedia::MediaPath("avi_mpeg4_mp3.avi"), nullptr, 3);
    EXPECT_TRUE(EngineLastRunOpenedInput());
    EXPECT_EQ(EngineRunState.CurrentTaskIndex, 3);
    EXPECT_EQ(EngineRunState.FrameWidth, 160);
    EXPECT_EQ(EngineRunState.AudioChannels, 2);
    EXPECT_GT(EngineRunState.TotalFrames, 0);
    EXPECT_NEAR(EngineRunState.DurationSeconds, 2, 0.2);
    EXPECT_EQ(EngineRunState.CurrentFrame, 0);
    EXPECT_EQ(EngineRunState.ProgressSeconds, 0);
    EXPECT_EQ(StopRequested, 0);

    // A source that is not there leaves the probe values at zero and an error made of the path and
    // the reason.
    Run("-i " + dir_.File("gone.avi"));
    EXPECT_FALSE(EngineLastRunOpenedInput());
    EXPECT_EQ(EngineRunState.FrameWidth, 0);
    EXPECT_EQ(EngineRunState.TotalFrames, 0);
    EXPECT_EQ(EngineLastRunError(), dir_.File("gone.avi") + ": no such file or directory");

    // A run without an input leaves the values as they were.
    EngineRunState.FrameWidth = 7;
    Run("-r 10");
    EXPECT_EQ(EngineRunState.FrameWidth, 7);
}

// Reports go to the global sink while the run encodes. The sink is cleared right after, before the
// checks, so a failed check leaves nothing registered.
TEST_F(EngineRunStateTest, ProgressGoesThroughTheRecordToTheActiveSink) {
    StateRecorder sink;
    ActiveProgressSink = &sink;
    const std::string output = dir_.File("out.avi");
    Run("-i " + testmedia::MediaPath("avi_mpeg4_mp3.avi") + " -vcodec mpeg4 -acodec copy",
        output.c_str());
    ActiveProgressSink = nullptr;
    EXPECT_TRUE(EngineLastRunCompleted()) << EngineLastRunError();
    EXPECT_TRUE(EngineLastRunFinishedOutput());
    EXPECT_GT(EngineLastRunFramesWritten(), 0);
    ASSERT_GE(sink.states.size(), 2u);
    // Every report passes the address of the one global EngineRunState, not a copy of it.
    for (const EngineRunStateRecord* state : sink.states) EXPECT_EQ(state, &EngineRunState);
    EXPECT_TRUE(sink.finals.back());
    EXPECT_EQ(sink.frames.back(), sink.totals.back());
    EXPECT_GT(sink.totals.front(), 0) << "the first report carries the probe's values";
}

// The sink sets StopRequested at the fifth report. The run must end early while still closing the
// output it began.
TEST_F(EngineRunStateTest, SettingStopRequestedStopsTheRun) {
    StateRecorder sink;
    sink.onReport = [](size_t count) {
        if (count == 5) StopRequested = 1;
    };
    ActiveProgressSink = &sink;
    StopRequested = 1;  // cleared by the run when it starts
    const std::string output = dir_.File("stopped.avi");
    Run("-i " + testmedia::MediaPath("avi_mpeg4_mp3_long_20s.avi") + " -vcodec copy -acodec copy",
        output.c_str());
    ActiveProgressSink = nullptr;
    EXPECT_FALSE(EngineLastRunCompleted());
    EXPECT_TRUE(EngineLastRunFinishedOutput());
    // A stop through the flag is not counted as a received signal.
    EXPECT_EQ(ReceivedSignal, 0);
    EXPECT_FALSE(sink.finals.back());
    EXPECT_LT(sink.frames.back(), sink.totals.back());
}

// Only part of the text is read when the length says so, and a length of 0 reads nothing.
TEST_F(EngineRunStateTest, ReadsOnlyTheGivenLength) {
    // With a length of 4 only "-i x" is read, so the bad "-ss" value is never seen and the exit
    // status stays -1. Reading all 12 bytes makes the bad value give status 1.
    const char* text = "-i x -ss bad";
    RunEngine(4, &text, nullptr, 0);
    EXPECT_EQ(EngineRequestedExitStatus(), -1) << "-ss was read";
    EXPECT_EQ(EngineLastRunError(), "x: no such file or directory");
    // A length of 0 reads no argument at all, and it also clears the error and the opened-input
    // flag left by the run before.
    RunEngine(0, &text, nullptr, 0);
    EXPECT_EQ(EngineLastRunError(), "");
    EXPECT_FALSE(EngineLastRunOpenedInput());
    RunEngine(12, &text, nullptr, 0);
    EXPECT_EQ(EngineRequestedExitStatus(), 1);
}

}  // namespace
