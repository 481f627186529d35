// The dialog's task commands: adding and probing files, removing tasks, Start and Stop, the
// engine's progress reports and the worker's end. GUI thread only.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stattext.h>

#include "app/control_table.h"
#include "app/desktop.h"
#include "app/elapsed_time.h"
#include "app/gtk_bridge.h"
#include "app/reelsmith_dlg.h"
#include "app/source_kinds.h"
#include "jobs/conversion_child.h"
#include "jobs/engine_run_state.h"
#include "jobs/part_file.h"
#include "jobs/worker_thread.h"
#include "listctrl/download_list_ctrl.h"
#include "listctrl/run_progress.h"
#include "listctrl/task_texts.h"
#include "platform/folders.h"

namespace {

// A path as the file system has it (bytes), and back.
std::string FileNameBytes(const wxString& path) { return std::string(path.fn_str()); }

wxString FromFileNameBytes(const std::string& bytes) {
    return wxString(bytes.c_str(), *wxConvFileName);
}

// What the worker reads of the dialog, once, when Start makes it.
class DialogWorkerHost : public WorkerHost {
public:
    DialogWorkerHost(ReelsmithDlg& dialog, CDownloadListCtrl& list)
        : dialog_(dialog), list_(list) {}
    int TaskCount() const override { return list_.GetItemCount(); }
    CPartFile* TaskOfRow(int row) const override { return list_.TaskAt(row); }
    std::string OutputFolder() const override { return FileNameBytes(dialog_.OutputFolder()); }
    wxEvtHandler* EventHandler() override { return &dialog_; }
    // The configuration store's "/Reelsmith/ConversionsAtOnce" (1 keeps one-by-one), else one
    // per core.
    int ConversionsAtOnce() const override {
        long count = DefaultConversionsAtOnce();
        if (wxConfigBase* config = wxConfigBase::Get())
            config->Read("/Reelsmith/ConversionsAtOnce", &count, count);
        return static_cast<int>(std::clamp(count, 1L, 64L));
    }

private:
    ReelsmithDlg& dialog_;
    CDownloadListCtrl& list_;
};

// Whether two paths name one file: the same text, or (through links or other spellings) the
// same file on disk.
bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

// Probes an added file in the probe child: a file that crashes its decoder costs its row, never
// the window.
bool ReelsmithDlg::ProbeAddedFile(CPartFile& task, int row) {
    if (!probeChild_) probeChild_ = std::make_unique<ProbeChild>(ConversionChildProgram());
    return probeChild_->Probe(task, row);
}

// The chooser opens where the last file was added (also after a Cancel), and its files are
// taken as the file system names them, whatever their encoding.
void ReelsmithDlg::OnAddFile(wxCommandEvent&) {
    const wxString folder = fileChooserFolder_.empty() ? wxString::FromUTF8(platform::HomeFolder())
                                                       : fileChooserFolder_;
    OpenChooserIn(fileChooser_, FileNameBytes(folder));
    if (fileChooser_->ShowModal() != wxID_OK) return;
    wxArrayString paths;
    for (const std::string& name : ChosenFileNames(fileChooser_))
        paths.Add(FromFileNameBytes(name));
    AddFiles(paths);
}

CPartFile* ReelsmithDlg::AddFile(const wxString& path) {
    if (path.empty()) return nullptr;
    // File names are bytes: the engine and the output name get them exactly as the file
    // system has them, whatever their encoding; the list shows them readably.
    const std::string filePath = FileNameBytes(path);
    fileChooserFolder_ = wxFileName(path).GetPath();
    fileChooser_->SetDirectory(fileChooserFolder_);
    if (wxConfigBase* config = wxConfigBase::Get()) {
        config->Write(kFileChooserFolderKey, fileChooserFolder_);
        config->Flush();
    }
    for (long row = 0; row < WxListCtrl1->GetItemCount(); ++row) {
        CPartFile* held = WxListCtrl1->TaskAt(row);
        if (held == nullptr || !SameFile(held->FilePath, filePath)) continue;
        WxListCtrl1->DeselectAll();
        WxListCtrl1->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                  wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        WxListCtrl1->EnsureVisible(row);
        return held;
    }
    auto* task = new CPartFile(std::filesystem::path(filePath).filename().string(), filePath);
    WxListCtrl1->AddTask(task);
    const int row = WxListCtrl1->GetItemCount() - 1;
    // During a run the row shows at once, waiting for the next Start, and is probed when the
    // run has ended.
    if (workerRunning_)
        tasksToProbe_.push_back(task);
    else
        ProbeAddedFile(*task, row);
    WxListCtrl1->RefreshItem(row);
    EnableStartWhenSomethingWaits();
    return task;
}

void ReelsmithDlg::AddFilesWhenShown(const wxArrayString& paths) {
    wxArrayString existing;
    for (const wxString& path : paths) {
        wxFileName name(path);
        name.MakeAbsolute();
        if (!name.FileExists()) {
            std::fprintf(stderr, "reelsmith: no such file: %s\n", FileNameBytes(path).c_str());
            continue;
        }
        existing.Add(name.GetFullPath());
    }
    QueueFilesToAdd(existing);
}

void ReelsmithDlg::AddFiles(const wxArrayString& paths) { QueueFilesToAdd(paths); }

void ReelsmithDlg::AddDroppedPaths(const wxArrayString& paths) {
    wxArrayString sources;
    int passedOver = 0;
    for (const wxString& path : paths) {
        const std::string bytes = FileNameBytes(path);
        std::error_code error;
        if (std::filesystem::is_directory(bytes, error)) {
            for (const std::string& found : OfferedSourcesIn(bytes))
                sources.Add(FromFileNameBytes(found));
        } else if (IsOfferedSourceName(std::filesystem::path(bytes).filename().string())) {
            sources.Add(path);
        } else {
            std::fprintf(stderr,
                         _("reelsmith: not a kind of video it converts, left out: %s\n").utf8_str(),
                         bytes.c_str());
            ++passedOver;
        }
    }
    if (passedOver > 0)
        ShowStatusLine(
            wxString::Format(wxPLURAL("%d file is not a video it converts, left out",
                                      "%d files are not videos it converts, left out", passedOver),
                             passedOver));
    QueueFilesToAdd(sources);
}

void ReelsmithDlg::QueueFilesToAdd(const wxArrayString& paths) {
    if (paths.empty()) return;
    const bool wasIdle = filesToAdd_.empty();
    for (const wxString& path : paths) filesToAdd_.push_back(path);
    // A queue already being worked through, or waiting for the worker's end, goes on by itself.
    if (wasIdle) CallAfter(&ReelsmithDlg::AddNextFileToAdd);
}

// One file per turn of the event loop, so the window draws itself between two probes.
void ReelsmithDlg::AddNextFileToAdd() {
    if (filesToAdd_.empty() || closing_) return;
    const wxString path = filesToAdd_.front();
    filesToAdd_.pop_front();
    AddFile(path);
    if (!filesToAdd_.empty()) CallAfter(&ReelsmithDlg::AddNextFileToAdd);
}

// The remove button and the Delete key: every selected row, whenever the button could be
// pressed.
void ReelsmithDlg::OnDeleteTask(wxCommandEvent&) { RemoveSelectedTasks(); }

void ReelsmithDlg::RemoveSelectedTasks() {
    if (workerRunning_ || !WxDeleteButton->IsEnabled()) return;
    for (long row = WxListCtrl1->GetItemCount() - 1; row >= 0; --row) {
        if (!WxListCtrl1->GetItemState(row, wxLIST_STATE_SELECTED)) continue;
        if (CPartFile* task = WxListCtrl1->TaskAt(row)) WxListCtrl1->RemoveTask(task);
    }
    EnableStartWhenSomethingWaits();
}

// Asks first when that would drop a file not converted yet.
void ReelsmithDlg::OnDeleteAllTasks(wxCommandEvent&) {
    if (workerRunning_) return;
    bool unfinished = false;
    for (long row = 0; row < WxListCtrl1->GetItemCount() && !unfinished; ++row) {
        const CPartFile* task = WxListCtrl1->TaskAt(row);
        unfinished = task != nullptr && task->State != TASK_DONE;
    }
    if (unfinished && !Ask(wxGetTranslation(wxString::FromUTF8(kRemoveAllQuestion)))) return;
    WxListCtrl1->RemoveAllTasks();
    EnableStartWhenSomethingWaits();
}

void ReelsmithDlg::OnStart(wxCommandEvent&) {
    if (workerRunning_) return;  // a stopped worker is still finishing its run
    // A missing output folder is made, as `convert -o` makes it; one that cannot be made
    // keeps the run from starting, and the status line says why.
    const std::string outputFolder = FileNameBytes(outputFolder_);
    std::error_code error;
    if (!std::filesystem::is_directory(outputFolder, error)) {
        std::filesystem::create_directories(outputFolder, error);
        if (!std::filesystem::is_directory(outputFolder)) {
            if (!error) error = std::make_error_code(std::errc::not_a_directory);
            ShowStatusLine(wxGetTranslation(wxString::FromUTF8(kNoOutputFolderStatus)) +
                           outputFolder_ + ": " + wxString::FromUTF8(error.message()));
            return;
        }
    }
    DialogWorkerHost host(*this, *WxListCtrl1);
    auto* worker = new MyWorkerThread(host);
    if (worker->Create() != wxTHREAD_NO_ERROR) {
        delete worker;  // never started, so still ours
        wxLogError("Can't create thread!");
        return;
    }
    workerRunning_ = true;
    runStopped_ = false;
    tasksOfRun_.clear();
    tasksToProbe_.clear();  // rows not probed yet are converted now; the run reports on them
    for (long row = 0; row < WxListCtrl1->GetItemCount(); ++row) {
        CPartFile* task = WxListCtrl1->TaskAt(row);
        if (task == nullptr || task->State == TASK_DONE) continue;
        if (task->State == TASK_FAILED || task->State == TASK_STOPPED) {  // again from its start
            task->State = TASK_WAITING;
            task->FailureMessage.clear();
            task->FramesDone = 0;
            task->ProgressSeconds = 0;
            WxListCtrl1->RefreshItem(row);
        }
        task->OutputFolder = FileNameBytes(outputFolder_);
        tasksOfRun_.push_back(task);
    }
    SetReadyState(false);
    desktop_->KeepAwake(true);
    worker->Run();
    startTime_ = LocalSecondsOfDay();
    WxListCtrl1->FollowRun();
    ShowRunStatus();
    // The run's time counts from nought, not on from the last run's.
    elapsedTimeText_->SetLabel(wxGetTranslation(wxString::FromUTF8(kInitialElapsedLabel)));
    timer_.Start(1000, wxTIMER_CONTINUOUS);
}

void ReelsmithDlg::OnStop(wxCommandEvent&) {
    if (workerRunning_) MyWorkerThread::RequestStop();
    runStopped_ = true;
    desktop_->KeepAwake(false);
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
    KeepKeyboardFocus();
}

void ReelsmithDlg::OnConvertProgress(wxCommandEvent& event) {
    const auto* state = static_cast<const EngineRunStateRecord*>(event.GetClientData());
    if (state == nullptr) return;
    const int row = state->CurrentTaskIndex;
    CPartFile* task = WxListCtrl1->TaskAt(row);
    if (task == nullptr) return;  // not a row of the list
    ApplyProgressReport(*task, state->TotalFrames, state->CurrentFrame, state->ProgressSeconds);
    WxListCtrl1->RefreshItem(row);
    WxListCtrl1->KeepInView(row);
}

// The outcome of one task's run decides its row: converted is done and shows the frames
// written to the file, failed is failed with the engine's reason, stopped is stopped and keeps
// the progress the reports made.
void ReelsmithDlg::OnTaskFinished(wxThreadEvent& event) {
    const int row = event.GetInt();
    CPartFile* task = WxListCtrl1->TaskAt(row);
    if (task == nullptr) return;  // not a row of the list
    const ConversionOutcome outcome = event.GetPayload<ConversionOutcome>();
    RememberWrittenOutput(*task, outcome);
    switch (outcome.result) {
        case ConversionResult::Converted:
            task->State = TASK_DONE;
            task->FramesDone = outcome.framesWritten;
            task->FailureMessage.clear();
            break;
        case ConversionResult::Failed:
            task->State = TASK_FAILED;
            task->FailureMessage =
                outcome.message.empty() ? "the conversion failed" : outcome.message;
            break;
        case ConversionResult::Stopped:
            task->State = TASK_STOPPED;
            break;
    }
    WxListCtrl1->RefreshItem(row);
}

std::atomic<int> WindowStopSignal{0};

void ReelsmithDlg::OnWorkerEnded(wxThreadEvent& event) {
    workerRunning_ = false;
    // The label keeps the time of the last tick, as the next tick would leave it; stopping
    // here keeps a probe right after the end (which clears the engine's stop flag) from
    // setting the clock going again.
    if (timer_.IsRunning()) timer_.Stop();
    desktop_->KeepAwake(false);
    // Ctrl+C or SIGTERM (a desktop logout) stopped the run: the program ends, as a close does.
    if (event.GetInt() != 0) WindowStopSignal = event.GetInt();
    if (closeWhenWorkerEnds_ || event.GetInt() != 0) {
        CloseDialog();
        return;
    }
    SetReadyState(true);
    if (!runStopped_) EndOfQueueNotice();
    // A run that had something to convert ends with its totals in the status line.
    if (!runStopped_ && !tasksOfRun_.empty())
        ShowStatusLine(RunSummaryText(CountOutcomes(tasksOfRun_),
                                      ElapsedSeconds(startTime_, LocalSecondsOfDay())));
    tasksOfRun_.clear();
    AddNextFileToAdd();
    ProbeNextAddedDuringRun();
}

// The rows added during the run, probed one per turn of the event loop as the chooser's files
// are; a row removed meanwhile is passed over.
void ReelsmithDlg::ProbeNextAddedDuringRun() {
    if (tasksToProbe_.empty() || workerRunning_ || closing_) return;
    const CPartFile* next = tasksToProbe_.front();
    tasksToProbe_.pop_front();
    for (long row = 0; row < WxListCtrl1->GetItemCount(); ++row) {
        CPartFile* task = WxListCtrl1->TaskAt(row);
        if (task != next) continue;
        ProbeAddedFile(*task, static_cast<int>(row));
        WxListCtrl1->RefreshItem(row);
        break;
    }
    if (!tasksToProbe_.empty()) CallAfter(&ReelsmithDlg::ProbeNextAddedDuringRun);
}

// Where the run stands, in the status line: refreshed by the elapsed-time timer every second.
void ReelsmithDlg::ShowRunStatus() {
    if (!workerRunning_ || runStopped_) return;
    const int elapsed = ElapsedSeconds(startTime_, LocalSecondsOfDay());
    ShowStatusLine(RunStatusText(MeasureRun(tasksOfRun_, elapsed)));
}

// One notice when Start's run went through the whole list: how many converted, how many
// failed.
void ReelsmithDlg::EndOfQueueNotice() {
    int converted = 0, failed = 0;
    for (const CPartFile* task : tasksOfRun_) {
        if (task->State == TASK_DONE) ++converted;
        if (task->State == TASK_FAILED) ++failed;
    }
    desktop_->Notify(GetTitle(),
                     wxString::Format(_("Done: %d converted, %d failed"), converted, failed));
}

// Closing while a worker runs: stop it and close once it has ended, so that its engine run
// finishes the output file and never outlives the tasks and the dialog. A close that cannot be
// refused waits here, handling the worker's events, which is all the worker waits for.
bool ReelsmithDlg::CloseAfterWorkerEnds(bool canRefuse) {
    if (!workerRunning_) return false;
    MyWorkerThread::RequestStop();
    runStopped_ = true;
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
