// The worker that converts the task list: started by the dialog's Start, it runs the rows'
// conversions (jobs/row_conversions.h: each in a child process of its own, up to N at once, the
// host's ConversionsAtOnce, in row order) on a toolkit thread and posts what they report to the
// dialog; it ends after the last task, or once Stop was pressed and every running conversion has
// stopped (each keeps its complete file). Nothing waits between two tasks.
//
// What enters: a WorkerHost (the dialog), read once on the GUI thread when the worker is made:
// the rows' tasks and the output folder. What leaves: the engine's progress events
// (ID_CONVERT_PROGRESS, jobs/progress_events.h), one EVT_TASK_FINISHED per task run and one
// EVT_WORKER_ENDED event when the worker has ended, all queued on the host's event handler.
// Ownership: a detached thread; it deletes itself after its end event has been posted. The
// host must outlive it, and must keep the rows and their tasks in place until EVT_WORKER_ENDED
// arrives (the dialog keeps adding, removing and closing disabled meanwhile).
// Threads: the constructor on the GUI thread; Entry and OnExit on the worker's own thread, the
// conversions on the worker's thread and on N - 1 lanes it starts and joins.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <wx/event.h>
#include <wx/thread.h>

#include "jobs/conversion.h"
#include "jobs/conversion_child.h"
#include "jobs/conversion_runner.h"
#include "jobs/engine_run_state.h"
#include "jobs/progress_events.h"
#include "jobs/row_conversions.h"
#include "platform/child_process.h"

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
    // Receives the progress events and the worker's end. Lives at least as long as the
    // worker.
    virtual wxEvtHandler* EventHandler() = 0;
    // How many tasks are converted at once; 1 converts them one by one.
    virtual int ConversionsAtOnce() const { return 1; }
};

// Posted to the host's event handler when the worker has ended (after its last engine run and
// clean-up). The thread object is gone or going by the time this is handled. GetInt() is the
// signal (SIGINT, SIGTERM) that ended the run in hand and with it the worker, else 0.
wxDECLARE_EVENT(EVT_WORKER_ENDED, wxThreadEvent);

// Posted to the host's event handler after each task's run, before the next one starts:
// GetInt() is the row, GetPayload<ConversionOutcome>() how the run ended.
wxDECLARE_EVENT(EVT_TASK_FINISHED, wxThreadEvent);

class MyWorkerThread : public wxThread {
public:
    explicit MyWorkerThread(WorkerHost& host, ConversionRunner runner = nullptr);
    ~MyWorkerThread() override;

    // Stop: every running conversion ends (its output keeps a proper trailer), no other
    // starts, and the worker ends after them. Any thread.
    static void RequestStop();

protected:
    ExitCode Entry() override;
    void OnExit() override;

private:
    // Constant after construction.
    wxEvtHandler* const target_;
    RowConversions conversions_;  // the rows' tasks at Start; its latch is tripped by RequestStop

    std::atomic<int> endingSignal_{0};  // the signal that ended the worker, or 0
};
