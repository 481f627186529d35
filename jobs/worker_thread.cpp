#include "jobs/worker_thread.h"

#include <mutex>
#include <vector>

#include "jobs/part_file.h"

wxDEFINE_EVENT(EVT_WORKER_ENDED, wxThreadEvent);
wxDEFINE_EVENT(EVT_TASK_FINISHED, wxThreadEvent);

namespace {

// The latch of the worker that runs (RequestStop is static: the dialog holds no pointer to its
// worker, which deletes itself), and a press that came when none was running yet.
std::mutex StopMutex;
std::shared_ptr<const platform::StopLatch> RunningStop;

// The rows' tasks, read once on the GUI thread: rows added later are not part of this run.
std::vector<const CPartFile*> TasksOf(const WorkerHost& host) {
    std::vector<const CPartFile*> tasks;
    const int rows = host.TaskCount();
    for (int row = 0; row < rows; ++row) tasks.push_back(host.TaskOfRow(row));
    return tasks;
}

}  // namespace

MyWorkerThread::MyWorkerThread(WorkerHost& host, ConversionRunner runner)
    : wxThread(wxTHREAD_DETACHED),
      target_(host.EventHandler()),
      conversions_(TasksOf(host), host.OutputFolder(), host.ConversionsAtOnce(),
                   std::move(runner)) {
    StopRequested = 0;  // a run is on
    const std::lock_guard<std::mutex> lock(StopMutex);
    RunningStop = conversions_.Stop();
}

MyWorkerThread::~MyWorkerThread() = default;

void MyWorkerThread::RequestStop() {
    StopRequested = 1;
    const std::lock_guard<std::mutex> lock(StopMutex);
    if (RunningStop) RunningStop->Trip();
}

wxThread::ExitCode MyWorkerThread::Entry() {
    conversions_.Run(
        [this](int row, const ChildProgress& report) { QueueProgressReport(target_, row, report); },
        [this](int row, const ConversionOutcome& outcome) {
            // After the row's progress events, which this lane queued before.
            auto* finished = new wxThreadEvent(EVT_TASK_FINISHED);
            finished->SetInt(row);
            finished->SetPayload(outcome);
            target_->QueueEvent(finished);
        });
    endingSignal_ = ReceivedSignal.load();
    {
        const std::lock_guard<std::mutex> lock(StopMutex);
        if (RunningStop == conversions_.Stop()) RunningStop.reset();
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
