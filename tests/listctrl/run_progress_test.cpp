/*
 * Checks how a run of conversion tasks is summed up: MeasureRun's position, percent and time
 * estimate, CountOutcomes' tallies, and the status, summary, bar-label and output-file texts built
 * from them. Tasks are held by value in vectors and handed over as pointers into those vectors,
 * the form these functions take.
 */
#include "listctrl/run_progress.h"

#include <vector>

#include <gtest/gtest.h>

#include "jobs/part_file.h"
#include "listctrl/task_texts.h"

namespace {

// The path and the 100 frames are fixed, so each case varies only the state, the playing time and
// the converted seconds.
CPartFile Task(int32_t state, float duration, double progress = 0) {
    CPartFile task("a.wmv", "/v/a.wmv");
    task.State = state;
    task.DurationSeconds = duration;
    task.ProgressSeconds = progress;
    task.TotalFrames = 100;
    return task;
}

// The pointers stay valid only while the vector is alive and not resized, so each call builds them
// from a vector that is left unchanged.
std::vector<const CPartFile*> Pointers(const std::vector<CPartFile>& tasks) {
    std::vector<const CPartFile*> pointers;
    for (const CPartFile& task : tasks) pointers.push_back(&task);
    return pointers;
}

TEST(RunProgressTest, SaysWhichTaskIsInHandHowFarAndHowLongTheRestTakes) {
    const struct {
        const char* what;
        std::vector<CPartFile> tasks;
        double elapsed;
        RunProgress want;
    } cases[] = {
        {"first of three, nothing converted yet: no estimate",
         {Task(TASK_WAITING, 60), Task(TASK_WAITING, 60), Task(TASK_WAITING, 60)},
         5,
         {1, 3, 0, -1}},
        // 30 of 180 seconds in 10 s: 150 seconds left take 50 s.
        {"half of the first",
         {Task(TASK_CONVERTING, 60, 30), Task(TASK_WAITING, 60), Task(TASK_WAITING, 60)},
         10,
         {1, 3, 50, 50}},
        // A failed task is behind the run as a done one is: 30 + 60 + 30 of 180 in 40 s.
        {"third of three after a done and a failed one",
         {Task(TASK_DONE, 30), Task(TASK_FAILED, 60), Task(TASK_CONVERTING, 90, 30)},
         40,
         {3, 3, 33, 20}},
        // An unknown playing time weighs the mean of the known ones (40): 20 of 120 in 10 s.
        {"a task of unknown playing time",
         {Task(TASK_CONVERTING, 40, 20), Task(TASK_WAITING, -1), Task(TASK_WAITING, 40)},
         10,
         {1, 3, 50, 50}},
        {"all behind: none in hand, nothing left",
         {Task(TASK_DONE, 30), Task(TASK_DONE, 30)},
         12,
         {0, 2, 0, 0}},
        {"under a second: no estimate yet", {Task(TASK_CONVERTING, 60, 1)}, 0.5, {1, 1, 1, -1}},
        {"an empty run", {}, 3, {0, 0, 0, -1}},
    };
    for (const auto& c : cases) {
        // percent is the share of the task in hand alone, not of the whole run: 30 of 60 gives 50,
        // 30 of 90 truncates to 33, and 1 of 60 to 1. current is 0 when no task is in hand.
        const RunProgress got = MeasureRun(Pointers(c.tasks), c.elapsed);
        EXPECT_EQ(got.current, c.want.current) << c.what;
        EXPECT_EQ(got.total, c.want.total) << c.what;
        EXPECT_EQ(got.percent, c.want.percent) << c.what;
        EXPECT_EQ(got.secondsLeft, c.want.secondsLeft) << c.what;
    }
}

TEST(RunProgressTest, CountsWhatConvertedAndWhatFailed) {
    const std::vector<CPartFile> tasks = {Task(TASK_DONE, 1), Task(TASK_FAILED, 1),
                                          Task(TASK_DONE, 1), Task(TASK_STOPPED, 1),
                                          Task(TASK_WAITING, 1)};
    // Only done and failed tasks are tallied; stopped and waiting ones fall into neither count.
    const RunTotals totals = CountOutcomes(Pointers(tasks));
    EXPECT_EQ(totals.converted, 2);
    EXPECT_EQ(totals.failed, 1);
}

TEST(TaskTextsTest, StatusLineAndLabelsReadAsTheUserIsTold) {
    EXPECT_EQ(RunStatusText({3, 12, 37, 5 * 60 + 12}).utf8_string(),
              "正在转换 3/12 · 37% · 剩余 00:05:12");
    // A secondsLeft of -1 prints as dashes instead of a clock.
    EXPECT_EQ(RunStatusText({1, 2, 0, -1}).utf8_string(), "正在转换 1/2 · 0% · 剩余 --:--:--");
    EXPECT_EQ(RunSummaryText({11, 1}, 12 * 60 + 40).utf8_string(),
              "完成 11 个, 失败 1 个, 用时 00:12:40");
    EXPECT_EQ(ClockText(100 * 3600 + 61), "100:01:01");
    // Hours beyond 99 take a third digit, and a negative time shows as zero.
    EXPECT_EQ(ClockText(-5), "00:00:00");

    CPartFile task = Task(TASK_WAITING, 20, 10);
    task.FramesDone = 150;
    EXPECT_EQ(BarLabel(task).utf8_string(), "等待中");
    task.State = TASK_CONVERTING;
    // 10 of 20 converted seconds show as 50% next to the frames done; a done task shows only its
    // frame count.
    EXPECT_EQ(BarLabel(task).utf8_string(), "50% · 150 帧");
    task.State = TASK_STOPPED;
    EXPECT_EQ(BarLabel(task).utf8_string(), "已停止");
    task.State = TASK_FAILED;
    EXPECT_EQ(BarLabel(task).utf8_string(), "失败");
    task.State = TASK_DONE;
    task.FramesDone = 300;
    EXPECT_EQ(BarLabel(task).utf8_string(), "300 帧");

    EXPECT_EQ(OutputFileText(task).utf8_string(), "");  // none written yet
    task.WrittenOutputPath = "/out/a (1).avi";
    EXPECT_EQ(OutputFileText(task).utf8_string(), "输出文件: /out/a (1).avi");
    task.WrittenOutputPath = "/out/\xb9\xfa\xc7\xec.avi";  // GBK bytes, shown readably
    EXPECT_EQ(OutputFileText(task).utf8_string(), "输出文件: /out/国庆.avi");
    task.DurationSeconds = 60;
    task.WrittenOutputSeconds = 19.5;
    // An output 19.5 of 60 s long carries the shortfall note, while 59.5 of 60 is shown without
    // it.
    EXPECT_EQ(OutputFileText(task).utf8_string(),
              "输出文件: /out/国庆.avi（19.5 秒，共 60.0 秒：源文件提前结束）");
    task.WrittenOutputSeconds = 59.5;
    EXPECT_EQ(OutputFileText(task).utf8_string(), "输出文件: /out/国庆.avi");
}

}  // namespace
