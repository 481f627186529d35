// The conversion of a task list's rows, without the toolkit: every task that is not done is
// converted, each in a child process of its own (jobs/conversion_child.h), up to N at once,
// started in row order; once the stop latch is tripped (or the process received a signal) no
// other starts, and every running one stops keeping its complete file. Nothing waits between
// two tasks. The window's worker (jobs/worker_thread.h) runs it on a thread of its own and turns
// what it reports into toolkit events.
//
// What enters: the rows' tasks (read, never written) and their output folder. What leaves:
// each conversion's progress reports and its outcome, through the handlers. Ownership: the
// caller keeps the tasks alive and in place until Run returns. Threads: Run blocks the calling
// thread, which converts too, and starts and joins N - 1 lanes; the handlers are called on the
// lane that converts the row, several at once when N > 1. Trip the latch from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jobs/conversion.h"
#include "jobs/conversion_child.h"
#include "jobs/conversion_runner.h"
#include "platform/child_process.h"

class CPartFile;

// One task's run: the task, its output path, its row, the handler of its progress reports and
// the latch that Stop trips.
using ConversionRunner = std::function<ConversionOutcome(
    const CPartFile& task, const std::string& outputPath, int row,
    const ChildProgressHandler& onProgress, const platform::StopLatch& stop)>;
// Each task in a child of `program` (ConvertInChild).
ConversionRunner ConversionsInChildren(ChildProgram program);

// The number of cores: the window's default for the conversions at once.
int DefaultConversionsAtOnce();

class RowConversions {
public:
    using ProgressHandler = std::function<void(int row, const ChildProgress& report)>;
    // Called after the row's last progress report.
    using FinishedHandler = std::function<void(int row, const ConversionOutcome& outcome)>;

    // `tasks` in row order, null for a row without one (skipped); `outputFolder` ends in "/";
    // `atOnce` below 1 counts as 1. The output names are planned here, once. Without a
    // `runner`, each task is converted in a child of the conversion child program, forked by a
    // server that lives as long as Run.
    RowConversions(std::vector<const CPartFile*> tasks, const std::string& outputFolder, int atOnce,
                   ConversionRunner runner = nullptr);
    RowConversions(const RowConversions&) = delete;
    RowConversions& operator=(const RowConversions&) = delete;

    // Converts the rows; returns when none is left or the stop has ended every running one.
    void Run(const ProgressHandler& onProgress, const FinishedHandler& onFinished);

    // Tripped to stop; shared with whoever may press Stop after this object is gone.
    const std::shared_ptr<const platform::StopLatch>& Stop() const { return stop_; }

private:
    void ConvertRows(const ConversionRunner& runner, const ProgressHandler& onProgress,
                     const FinishedHandler& onFinished);

    // Constant after construction.
    const ConversionRunner runner_;
    const int lanes_;
    const std::shared_ptr<const platform::StopLatch> stop_;
    std::vector<const CPartFile*> tasks_;   // in row order
    std::vector<std::string> outputPaths_;  // one per row

    // Shared by the lanes.
    std::atomic<size_t> nextRow_{0};
};
