#include "jobs/worker_thread.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "jobs/part_file.h"

wxDEFINE_EVENT(EVT_WORKER_ENDED, wxThreadEvent);
wxDEFINE_EVENT(EVT_TASK_FINISHED, wxThreadEvent);

namespace {

// Set by RequestStop, cleared when a worker is made. The engine's own flag is cleared by every
// run it starts, so a press between two runs would be lost without this one.
std::atomic<bool> WorkerStopRequested{false};

// A signal the engine received during a run (Ctrl+C, SIGTERM at a desktop logout) stops the
// whole run of the list, as Stop does.
bool StopPressed() { return WorkerStopRequested || StopRequested != 0 || ReceivedSignal != 0; }

// Stands in for a missing task when the output names are planned; such a row is skipped.
const CPartFile kNoTask;

}  // namespace

ConversionOutcome RunConversionOfRow(const CPartFile& task, const std::string& outputPath,
                                     EngineProgressSink* sink, int row) {
    return RunConversion(task, outputPath, sink, row);
}

MyWorkerThread::MyWorkerThread(WorkerHost& host, ConversionRunner runner)
    : wxThread(wxTHREAD_DETACHED),
      target_(host.EventHandler()),
      runner_(std::move(runner)),
      sink_(target_) {
    // The rows are read once: rows added later are not part of this run.
    const int rows = host.TaskCount();
    std::vector<const CPartFile*> list;
    for (int row = 0; row < rows; ++row) {
        tasks_.push_back(host.TaskOfRow(row));
        list.push_back(tasks_.back());
    }
    for (const CPartFile*& task : list)
        if (task == nullptr) task = &kNoTask;
    outputPaths_ = PlanOutputPaths(list, host.OutputFolder());
    WorkerStopRequested = false;
}

MyWorkerThread::~MyWorkerThread() = default;

void MyWorkerThread::RequestStop() {
    WorkerStopRequested = true;
    StopRequested = 1;
}

wxThread::ExitCode MyWorkerThread::Entry() {
    for (size_t row = 0; row < tasks_.size(); ++row) {
        const CPartFile* task = tasks_[row];
        if (task == nullptr || task->State == TASK_DONE) continue;
        if (!WorkerStopRequested) {
            const int rowNumber = static_cast<int>(row);
            const ConversionOutcome outcome = runner_(*task, outputPaths_[row], &sink_, rowNumber);
            auto* finished = new wxThreadEvent(EVT_TASK_FINISHED);
            finished->SetInt(rowNumber);
            finished->SetPayload(outcome);
            target_->QueueEvent(finished);
        }
        wxMilliSleep(300);
        // The engine's reports are read from its run state when the dialog handles them: the
        // next run must not start before the dialog has applied this run's last report.
        WaitUntilHostCaughtUp();
        if (StopPressed()) {
            endingSignal_ = ReceivedSignal;
            break;
        }
    }
    // Marks the run as over for the dialog's elapsed-time timer.
    StopRequested = 1;
    return 0;
}

void MyWorkerThread::OnExit() {
    auto* ended = new wxThreadEvent(EVT_WORKER_ENDED);
    ended->SetInt(endingSignal_);
    target_->QueueEvent(ended);
}

void MyWorkerThread::WaitUntilHostCaughtUp() {
    // The host handles its queued events in order, so this call runs after every progress
    // event queued before it. If the host drops it unhandled, the promise breaks and the
    // future is ready all the same.
    auto reached = std::make_shared<std::promise<void>>();
    std::future<void> handled = reached->get_future();
    target_->CallAfter([reached] { reached->set_value(); });
    while (handled.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        if (StopPressed()) return;
}
