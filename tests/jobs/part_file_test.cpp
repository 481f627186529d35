/*
 * Checks two CPartFile helpers: ApplyProgressReport, driven by a table of start values and
 * reports, and CopyProbeResults, which takes a probe's values and resets the task's progress. Each
 * row gets its own fresh task, which is seeded, given one report and then checked for state,
 * total, done count and seconds.
 */
#include "jobs/part_file.h"

#include <gtest/gtest.h>

#include "ffmpeg/engine.h"

namespace {

// One row: the task's state and frame total before the report, the report's total, current frame
// and seconds, the four values expected after it, and a label for failures.
struct ReportCase {
    const char* what;
    int32_t startState;
    int64_t startTotal;
    int32_t total, current;
    double seconds;
    int32_t wantState;
    int64_t wantTotal, wantDone;
    double wantSeconds;
};

TEST(PartFileTest, ProgressReportRule) {
    const ReportCase cases[] = {
        {"first report moves a waiting task", TASK_WAITING, 100, 100, 10, 1.5, TASK_CONVERTING, 100,
         10, 1.5},
        {"equal counts finish the task, seconds stay", TASK_CONVERTING, 100, 100, 100, 9.0,
         TASK_DONE, 100, 100, 0.25},
        {"final report overrides the probe's estimate", TASK_CONVERTING, 90, 120, 120, 0, TASK_DONE,
         120, 120, 0.25},
        {"a waiting task can go straight to done", TASK_WAITING, 0, 0, 0, 0, TASK_DONE, 0, 0, 0.25},
        {"frames beyond the total still convert", TASK_CONVERTING, 50, 50, 51, 4.0, TASK_CONVERTING,
         50, 51, 4.0},
    };
    for (const auto& c : cases) {
        CPartFile task("a.avi", "/x/a.avi");
        task.State = c.startState;
        task.TotalFrames = c.startTotal;
        // Seeded with 0.25 so each row can show whether the report's seconds were taken: a report
        // of 100 of 100 at 9.0 seconds reaches TASK_DONE and leaves 0.25, while 51 of 50 at 4.0
        // stays converting and takes 4.0.
        task.ProgressSeconds = 0.25;
        ApplyProgressReport(task, c.total, c.current, c.seconds);
        EXPECT_EQ(task.State, c.wantState) << c.what;
        EXPECT_EQ(task.TotalFrames, c.wantTotal) << c.what;
        EXPECT_EQ(task.FramesDone, c.wantDone) << c.what;
        EXPECT_DOUBLE_EQ(task.ProgressSeconds, c.wantSeconds) << c.what;
    }
}

TEST(PartFileTest, ProbeCopyTakesEveryFieldAndClearsProgress) {
    ProbeValues probe;
    probe.duration_seconds = 12.5f;
    probe.frame_height = 240;
    probe.frame_width = 320;
    probe.total_frames = -3;  // widened with its sign
    probe.frame_rate = 29.97f;
    probe.audio_channels = 6;
    CPartFile task("a", "/a");
    task.FramesDone = 7;
    task.ProgressSeconds = 3;
    CopyProbeResults(probe, task);
    EXPECT_FLOAT_EQ(task.DurationSeconds, 12.5f);
    EXPECT_EQ(task.FrameHeight, 240);
    EXPECT_EQ(task.FrameWidth, 320);
    EXPECT_EQ(task.TotalFrames, -3);
    EXPECT_FLOAT_EQ(task.FrameRate, 29.97f);
    EXPECT_EQ(task.AudioChannels, 6);
    // Copying a probe also resets progress: 7 done frames and 3 seconds become 0, and the state
    // becomes TASK_WAITING.
    EXPECT_EQ(task.FramesDone, 0);
    EXPECT_EQ(task.ProgressSeconds, 0.0);
    EXPECT_EQ(task.State, TASK_WAITING);
}

}  // namespace
