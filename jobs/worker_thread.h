// The worker that converts the task list: started by the dialog's Start, it runs one
// conversion (jobs/conversion_runner.h) for every task that is not done, in row order, and ends
// after the last task or after the run during which Stop was pressed.
//
// What enters: a WorkerHost (the dialog), read once on the GUI thread when the worker is made:
// the rows' tasks and the output folder. What leaves: the engine's progress events
// (ID_CONVERT_PROGRESS, jobs/progress_events.h), one EVT_TASK_FINISHED per task run and one
// EVT_WORKER_ENDED event when the worker has ended, all queued on the host's event handler.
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
#include "jobs/conversion_runner.h"
#include "jobs/progress_events.h"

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
// clean-up). The thread object is gone or going by the time this is handled. GetInt() is the
// signal (SIGINT, SIGTERM) that ended the run in hand and with it the worker, else 0.
wxDECLARE_EVENT(EVT_WORKER_ENDED, wxThreadEvent);

// Posted to the host's event handler after each task's run, before the next one starts:
// GetInt() is the row, GetPayload<ConversionOutcome>() how the run ended.
wxDECLARE_EVENT(EVT_TASK_FINISHED, wxThreadEvent);

// One task's run on the worker: the task, its output path, the sink of its progress reports
// and its row. The default is RunConversion.
using ConversionRunner = std::function<ConversionOutcome(
    const CPartFile& task, const std::string& outputPath, EngineProgressSink* sink, int row)>;
ConversionOutcome RunConversionOfRow(const CPartFile& task, const std::string& outputPath,
                                     EngineProgressSink* sink, int row);

class MyWorkerThread : public wxThread {
public:
    explicit MyWorkerThread(WorkerHost& host, ConversionRunner runner = RunConversionOfRow);
    ~MyWorkerThread() override;

    // Stop: the engine ends the run in hand (its output keeps a proper trailer) and the worker
    // ends after it, even when the press falls between two runs. Any thread. A signal that
    // the engine receives during a run ends the worker the same way.
    static void RequestStop();

protected:
    ExitCode Entry() override;
    void OnExit() override;

private:
    // Returns once the host's handler has handled every event queued before this call, or
    // when a stop is requested.
    void WaitUntilHostCaughtUp();

    // Constant after construction.
    wxEvtHandler* const target_;
    const ConversionRunner runner_;
    EventProgressSink sink_;                // queues the engine's reports on target_
    std::vector<CPartFile*> tasks_;         // the rows' tasks at Start, in row order
    std::vector<std::string> outputPaths_;  // one per row

    // Worker thread only.
    int endingSignal_ = 0;  // the signal that ended the worker, or 0
};
