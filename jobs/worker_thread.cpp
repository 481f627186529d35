#include "jobs/worker_thread.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "jobs/part_file.h"

wxDEFINE_EVENT(EVT_WORKER_ENDED, wxThreadEvent);
wxDEFINE_EVENT(EVT_TASK_FINISHED, wxThreadEvent);

namespace {

// The latch of the worker that runs (RequestStop is static: the dialog holds no pointer to its
// worker, which deletes itself), and a press that came when none was running yet.
std::mutex StopMutex;
std::shared_ptr<const platform::StopLatch> RunningStop;

// A signal an engine run in this process received (Ctrl+C, SIGTERM at a desktop logout)
// stops the whole run of the list, as Stop does.
bool SignalReceived() { return ReceivedSignal != 0; }

// Stands in for a missing task when the output names are planned; such a row is skipped.
const CPartFile kNoTask;

}  // namespace

ConversionOutcome RunConversionOfRow(const CPartFile& task, const std::string& outputPath, int row,
                                     const ChildProgressHandler& onProgress,
                                     const platform::StopLatch& stop) {
    static const ChildProgram program = OwnProgramAsChild();
    return ConvertInChild(program, task, outputPath, row, onProgress, &stop);
}

int DefaultConversionsAtOnce() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

MyWorkerThread::MyWorkerThread(WorkerHost& host, ConversionRunner runner)
    : wxThread(wxTHREAD_DETACHED),
      target_(host.EventHandler()),
      runner_(std::move(runner)),
      lanes_(std::max(1, host.ConversionsAtOnce())),
      stop_(std::make_shared<const platform::StopLatch>()) {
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
    StopRequested = 0;  // a run is on
    const std::lock_guard<std::mutex> lock(StopMutex);
    RunningStop = stop_;
}

MyWorkerThread::~MyWorkerThread() = default;

void MyWorkerThread::RequestStop() {
    StopRequested = 1;
    const std::lock_guard<std::mutex> lock(StopMutex);
    if (RunningStop) RunningStop->Trip();
}

void MyWorkerThread::ConvertRows() {
    for (;;) {
        if (stop_->Tripped() || SignalReceived()) return;
        const size_t row = nextRow_++;
        if (row >= tasks_.size()) return;
        const CPartFile* task = tasks_[row];
        if (task == nullptr || task->State == TASK_DONE) continue;
        const int rowNumber = static_cast<int>(row);
        const ConversionOutcome outcome = runner_(
            *task, outputPaths_[row], rowNumber,
            [this, rowNumber](const ChildProgress& report) {
                QueueProgressReport(target_, rowNumber, report);
            },
            *stop_);
        // After the row's progress events, which this thread queued before.
        auto* finished = new wxThreadEvent(EVT_TASK_FINISHED);
        finished->SetInt(rowNumber);
        finished->SetPayload(outcome);
        target_->QueueEvent(finished);
    }
}

wxThread::ExitCode MyWorkerThread::Entry() {
    std::vector<std::thread> lanes;
    for (int lane = 1; lane < lanes_; ++lane) lanes.emplace_back([this] { ConvertRows(); });
    ConvertRows();
    for (std::thread& lane : lanes) lane.join();
    endingSignal_ = ReceivedSignal.load();
    {
        const std::lock_guard<std::mutex> lock(StopMutex);
        if (RunningStop == stop_) RunningStop.reset();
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
