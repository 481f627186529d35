// The worker that converts the task list: started by the dialog's Start, it runs the engine
// once for every task that is not done, in row order, and ends after the last task or after
// the run during which Stop was pressed.
//
// What enters: a WorkerHost (the dialog), read once on the GUI thread when the worker is made:
// the rows' tasks and the output folder. What leaves: engine runs whose progress events go to
// the host's event handler, and one EVT_WORKER_ENDED event there when the worker has ended.
// Ownership: a detached thread; it deletes itself after its end event has been posted. The
// host must outlive it, and must keep the rows and their tasks in place until EVT_WORKER_ENDED
// arrives (the dialog keeps adding, removing and closing disabled meanwhile).
// Threads: the constructor on the GUI thread; Entry and OnExit on the worker's own thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/thread.h>

#include "ffmpeg/engine.h"
#include "jobs/conversion.h"

class CPartFile;

// What the worker needs of its dialog. Called on the GUI thread only.
class WorkerHost {
public:
    virtual ~WorkerHost() = default;
    virtual int TaskCount() const = 0;
    // The task of a row (row 0 is the first); never null for a row below TaskCount().
    virtual CPartFile* TaskOfRow(int row) const = 0;
    // Where the outputs go; ends in "/".
    virtual std::string OutputFolder() const = 0;
    // Receives the engine's progress events and the worker's end. Lives at least as long as
    // the worker.
    virtual wxEvtHandler* EventHandler() = 0;
};

// Posted to the host's event handler when the worker has ended (after its last engine run and
// clean-up). The thread object is gone or going by the time this is handled.
wxDECLARE_EVENT(EVT_WORKER_ENDED, wxThreadEvent);

// One engine run of the worker: the prepared run and its row. The default runs the engine.
using EngineRunner = std::function<void(const ConversionRun& run, int row)>;
void RunConversionInEngine(const ConversionRun& run, int row);

class MyWorkerThread : public wxThread, public EngineWorker {
public:
    explicit MyWorkerThread(WorkerHost& host, EngineRunner runner = RunConversionInEngine);
    ~MyWorkerThread() override;

    // Stop: the engine ends the run in hand (its output keeps a proper trailer) and the worker
    // ends after it, even when the press falls between two runs. Any thread.
    static void RequestStop();

    wxEvtHandler* ProgressTarget() const override { return target_; }

protected:
    ExitCode Entry() override;
    void OnExit() override;

private:
    // Returns once the host's handler has handled every event queued before this call, or
    // when a stop is requested.
    void WaitUntilHostCaughtUp();

    // Constant after construction.
    wxEvtHandler* const target_;
    const EngineRunner runner_;
    std::vector<CPartFile*> tasks_;         // the rows' tasks at Start, in row order
    std::vector<std::string> outputPaths_;  // one per row
};
