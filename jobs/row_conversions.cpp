/*
 * Runs a list's conversions over a fixed number of lanes: the constructor plans every row's output
 * path once, then Run spreads the rows over the calling thread and extra threads, each lane
 * claiming the next row through one shared counter and handing it to the runner, until rows run
 * out or a stop or signal ends the claims.
 */
#include "jobs/row_conversions.h"

#include <algorithm>
#include <thread>

#include "jobs/engine_run_state.h"
#include "jobs/part_file.h"

namespace {

// Stands in for a missing task when the output names are planned; such a row is skipped.
const CPartFile kNoTask;

// A signal an engine run in this process received (Ctrl+C, SIGTERM at a desktop logout)
// stops the whole run of the list, as Stop does.
bool SignalReceived() { return ReceivedSignal != 0; }

}  // namespace

ConversionRunner ConversionsInChildren(ChildProgram program) {
    return [program = std::move(program)](const CPartFile& task, const std::string& outputPath,
                                          int row, const ChildProgressHandler& onProgress,
                                          const platform::StopLatch& stop) {
        return ConvertInChild(program, task, outputPath, row, onProgress, &stop);
    };
}

int DefaultConversionsAtOnce() {
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency gives 0 when it cannot tell; one lane is used then.
    return cores > 0 ? static_cast<int>(cores) : 1;
}

RowConversions::RowConversions(std::vector<const CPartFile*> tasks, const std::string& outputFolder,
                               int atOnce, ConversionRunner runner)
    : runner_(std::move(runner)),
      lanes_(std::max(1, atOnce)),
      stop_(std::make_shared<const platform::StopLatch>()),
      tasks_(std::move(tasks)) {
    // Nulls are replaced only in this copy, so the plan has an entry per row while tasks_ keeps
    // them null for skipping.
    std::vector<const CPartFile*> planned = tasks_;
    for (const CPartFile*& task : planned)
        if (task == nullptr) task = &kNoTask;
    outputPaths_ = PlanOutputPaths(planned, outputFolder);
}

void RowConversions::ConvertRows(const ConversionRunner& runner, const ProgressHandler& onProgress,
                                 const FinishedHandler& onFinished) {
    // With 2 lanes and rows 0 to 2, one lane takes 0, the other 1; whichever finishes first takes
    // 2, the other then draws 3 and returns.
    for (;;) {
        // Checked before each claim: a stop lets no further row start.
        if (stop_->Tripped() || SignalReceived()) return;
        const size_t row = nextRow_++;
        if (row >= tasks_.size()) return;
        const CPartFile* task = tasks_[row];
        // Done rows are passed over; failed and stopped ones run again.
        if (task == nullptr || task->State == TASK_DONE) continue;
        const int rowNumber = static_cast<int>(row);
        const ConversionOutcome outcome = runner(
            *task, outputPaths_[row], rowNumber,
            [&onProgress, rowNumber](const ChildProgress& report) {
                if (onProgress) onProgress(rowNumber, report);
            },
            *stop_);
        if (onFinished) onFinished(rowNumber, outcome);
    }
}

void RowConversions::Run(const ProgressHandler& onProgress, const FinishedHandler& onFinished) {
    ConversionRunner runner = runner_;
    if (!runner) {
        ChildProgram program = ConversionChildProgram();
        StartChildServer(program);  // else each child starts on its own
        program.oneThreadEach = lanes_ > 1;
        runner = ConversionsInChildren(std::move(program));
    }
    std::vector<std::thread> lanes;
    // Lanes 1 to N-1 are threads and the caller is lane 0; they capture runner and handlers by
    // reference, which the joins below keep alive.
    for (int lane = 1; lane < lanes_; ++lane)
        lanes.emplace_back([&] { ConvertRows(runner, onProgress, onFinished); });
    ConvertRows(runner, onProgress, onFinished);
    for (std::thread& lane : lanes) lane.join();
}
