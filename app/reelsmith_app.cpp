#include "app/reelsmith_app.h"

#include <filesystem>

#include <wx/arrstr.h>

#include "app/gtk_bridge.h"
#include "app/reelsmith_dlg.h"
#include "app/settings_file.h"
#include "app/single_instance.h"
#include "jobs/engine_run_state.h"
#include "listctrl/download_list_ctrl.h"
#include "listctrl/task_list_file.h"
#include "platform/folders.h"
#include "platform/signal_handlers.h"

namespace {

// A file name as the file system has it (bytes), made absolute against this start's working
// folder: the running window that may receive it has a working folder of its own.
std::string AbsoluteFileName(const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    std::error_code error;
    const std::string folder = std::filesystem::current_path(error).string();
    if (error) return name;
    return folder + (folder.back() != '/' ? "/" : "") + name;
}

wxArrayString ToolkitNames(const std::vector<std::string>& files) {
    wxArrayString names;
    for (const std::string& file : files) names.Add(wxString(file.c_str(), *wxConvFileName));
    return names;
}

extern "C" void OnWindowSignal(int signal) { WindowStopSignal = signal; }

}  // namespace

ReelsmithDlgApp::ReelsmithDlgApp() = default;
ReelsmithDlgApp::~ReelsmithDlgApp() = default;

bool ReelsmithDlgApp::OnInit() {
    std::vector<std::string> files;
    for (const std::string& file : files_) files.push_back(AbsoluteFileName(file));

    instance_ = std::make_unique<SingleInstance>(SingleInstance::NameForDisplay());
    if (instance_->AnotherIsRunning() && instance_->HandOver(files)) return true;

    // Taken before the window shows: a Ctrl+C or SIGTERM from then on closes it as a close does,
    // once the signal timer below runs, instead of killing it half set up.
    WindowStopSignal = 0;
    signalHandlers_ = std::make_unique<platform::ScopedStopSignals>(OnWindowSignal);
    UseSettingsFile();
    auto* dialog = new ReelsmithDlg(nullptr, 1, "Reelsmith", wxDefaultPosition, wxDefaultSize,
                                    kMainWindowStyle, "dialog");
    dialog_ = dialog;
    windowOpened_ = true;
    SetTopWindow(dialog);
    dialog->Show(true);
    SetLegacyWindowTitle(dialog, dialog->GetTitle().utf8_string());
    // The list of the last run comes back, and is kept from now on.
    dialog->TaskListCtrl()->KeepIn(
        std::make_unique<TaskListFile>(platform::StateFolder() + "/reelsmith/tasks"));
    dialog->SetReadyState(true);  // Start is on when a kept row is left to convert
    // Files named on the command line are added as if chosen one after another.
    if (!files.empty()) dialog->AddFilesWhenShown(ToolkitNames(files));
    instance_->Listen([this](const std::vector<std::string>& handed) { ReceiveFiles(handed); });
    signalTimer_.Bind(wxEVT_TIMER, &ReelsmithDlgApp::OnSignalTimer, this);
    signalTimer_.Start(100);
    return true;
}

void ReelsmithDlgApp::OnSignalTimer(wxTimerEvent&) {
    int signal = WindowStopSignal;
    if (signal == 0) signal = ReceivedSignal;
    if (signal == 0 || closingForSignal_) return;
    closingForSignal_ = true;
    WindowStopSignal = signal;
    // A running conversion stops as Stop stops it; the window closes after it.
    if (ReelsmithDlg* dialog = dialog_; dialog && !dialog->IsBeingDeleted()) dialog->Close();
}

int ReelsmithDlgApp::OnRun() {
    if (!windowOpened_) return 0;  // the files went to the open window
    const int status = wxApp::OnRun();
    // Ended by Ctrl+C or SIGTERM: the conventional status of a program a signal ended.
    const int signal = WindowStopSignal;
    return signal != 0 ? 128 + signal : status;
}

int ReelsmithDlgApp::OnExit() {
    signalTimer_.Stop();
    signalHandlers_.reset();
    instance_.reset();  // later starts open a window of their own from now on
    return wxApp::OnExit();
}

void ReelsmithDlgApp::ReceiveFiles(const std::vector<std::string>& files) {
    ReelsmithDlg* dialog = dialog_;
    if (!dialog || dialog->IsBeingDeleted()) return;
    if (dialog->IsIconized()) dialog->Iconize(false);
    dialog->Raise();
    if (!files.empty()) dialog->AddFilesWhenShown(ToolkitNames(files));
}
