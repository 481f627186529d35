// The dialog's task commands: adding and probing files, removing tasks, Start and Stop, the
// engine's progress reports and the worker's end. GUI thread only.
#include <cstdio>
#include <string>

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "app/reelsmith_dlg.h"
#include "ffmpeg/engine.h"
#include "jobs/part_file.h"
#include "jobs/probe.h"
#include "jobs/worker_thread.h"
#include "listctrl/download_list_ctrl.h"

namespace {

// What the worker reads of the dialog, once, when Start makes it.
class DialogWorkerHost : public WorkerHost {
public:
    DialogWorkerHost(ReelsmithDlg& dialog, CDownloadListCtrl& list)
        : dialog_(dialog), list_(list) {}
    int TaskCount() const override { return list_.GetItemCount(); }
    CPartFile* TaskOfRow(int row) const override { return list_.TaskAt(row); }
    std::string OutputFolder() const override { return dialog_.OutputFolder().utf8_string(); }
    wxEvtHandler* EventHandler() override { return &dialog_; }

private:
    ReelsmithDlg& dialog_;
    CDownloadListCtrl& list_;
};

}  // namespace

void ReelsmithDlg::OnAddFile(wxCommandEvent&) {
    if (fileChooser_->ShowModal() != wxID_OK) return;
    AddFile(fileChooser_->GetPath());
}

CPartFile* ReelsmithDlg::AddFile(const wxString& path) {
    // The probe runs the engine, which must not overlap a conversion.
    if (workerRunning_) return nullptr;
    auto* task = new CPartFile(wxFileName(path).GetFullName().utf8_string(), path.utf8_string());
    WxListCtrl1->AddTask(task);
    const int row = WxListCtrl1->GetItemCount() - 1;
    ProbeTask(*task, row);
    WxListCtrl1->RefreshItem(row);
    WxButton6->Enable(true);
    return task;
}

void ReelsmithDlg::AddFilesWhenShown(const wxArrayString& paths) {
    for (const wxString& path : paths) {
        wxFileName name(path);
        name.MakeAbsolute();
        if (!name.FileExists()) {
            std::fprintf(stderr, "reelsmith: no such file: %s\n", path.utf8_str().data());
            continue;
        }
        filesToAdd_.push_back(name.GetFullPath());
    }
    CallAfter(&ReelsmithDlg::AddNextFileToAdd);
}

// One file per turn of the event loop, so the window draws itself between two probes.
void ReelsmithDlg::AddNextFileToAdd() {
    if (filesToAdd_.empty() || workerRunning_ || closing_) return;  // resumed at the worker's end
    const wxString path = filesToAdd_.front();
    filesToAdd_.pop_front();
    AddFile(path);
    if (!filesToAdd_.empty()) CallAfter(&ReelsmithDlg::AddNextFileToAdd);
}

void ReelsmithDlg::OnDeleteTask(wxCommandEvent&) {
    if (workerRunning_) return;
    WxListCtrl1->RemoveFirstSelectedTask();
}

void ReelsmithDlg::OnDeleteAllTasks(wxCommandEvent&) {
    if (workerRunning_) return;
    WxListCtrl1->RemoveAllTasks();
}

void ReelsmithDlg::OnStart(wxCommandEvent&) {
    if (workerRunning_) return;  // a stopped worker is still finishing its run
    DialogWorkerHost host(*this, *WxListCtrl1);
    auto* worker = new MyWorkerThread(host);
    ActiveWorkerThread = worker;
    if (worker->Create() != wxTHREAD_NO_ERROR) {
        delete worker;  // never started, so still ours; forgets itself as the active worker
        wxLogError("Can't create thread!");
        return;
    }
    workerRunning_ = true;
    SetReadyState(false);
    worker->Run();
    startTime_ = LocalSecondsOfDay();
    timer_.Start(1000, wxTIMER_CONTINUOUS);
}

void ReelsmithDlg::OnStop(wxCommandEvent&) {
    if (workerRunning_) MyWorkerThread::RequestStop();
    SetReadyState(true);
    KeepEngineCommandsOffWhileWorkerEnds();
    if (timer_.IsRunning()) timer_.Stop();
}

// The dialog reads ready at once after Stop, but the stopped worker is still finishing its
// engine run: until its end arrives nothing may start another engine run or destroy the tasks
// and the dialog it works with.
void ReelsmithDlg::KeepEngineCommandsOffWhileWorkerEnds() {
    if (!workerRunning_) return;
    WxButton6->Enable(false);
    WxButton1->Enable(false);
    WxDeleteButton->Enable(false);
    WxBitmapButton2->Enable(false);
    WxCloseButton->Enable(false);
}

void ReelsmithDlg::OnConvertProgress(wxCommandEvent& event) {
    const auto* state = static_cast<const EngineRunStateRecord*>(event.GetClientData());
    if (state == nullptr) return;
    const int row = state->CurrentTaskIndex;
    CPartFile* task = WxListCtrl1->TaskAt(row);
    if (task == nullptr) return;  // not a row of the list
    ApplyProgressReport(*task, state->TotalFrames, state->CurrentFrame, state->ProgressSeconds);
    WxListCtrl1->RefreshItem(row);
}

void ReelsmithDlg::OnWorkerEnded(wxThreadEvent&) {
    workerRunning_ = false;
    // The label keeps the time of the last tick, as the next tick would leave it; stopping
    // here keeps a probe right after the end (which clears the engine's stop flag) from
    // setting the clock going again.
    if (timer_.IsRunning()) timer_.Stop();
    if (closeWhenWorkerEnds_) {
        CloseDialog();
        return;
    }
    SetReadyState(true);
    AddNextFileToAdd();
}

// Closing while a worker runs: stop it and close once it has ended, so that its engine run
// finishes the output file and never outlives the tasks and the dialog. A close that cannot be
// refused waits here, handling the worker's events, which is all the worker waits for.
bool ReelsmithDlg::CloseAfterWorkerEnds(bool canRefuse) {
    if (!workerRunning_) return false;
    MyWorkerThread::RequestStop();
    filesToAdd_.clear();
    SetReadyState(true);
    KeepEngineCommandsOffWhileWorkerEnds();
    if (canRefuse) {
        closeWhenWorkerEnds_ = true;
        return true;
    }
    while (workerRunning_) {
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(10);
    }
    return false;
}
