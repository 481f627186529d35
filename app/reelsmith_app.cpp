#include "app/reelsmith_app.h"

#include <filesystem>

#include <wx/arrstr.h>

#include "app/reelsmith_dlg.h"
#include "app/single_instance.h"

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

}  // namespace

ReelsmithDlgApp::ReelsmithDlgApp() = default;
ReelsmithDlgApp::~ReelsmithDlgApp() = default;

bool ReelsmithDlgApp::OnInit() {
    std::vector<std::string> files;
    for (const std::string& file : files_) files.push_back(AbsoluteFileName(file));

    instance_ = std::make_unique<SingleInstance>(SingleInstance::NameForDisplay());
    if (instance_->AnotherIsRunning() && instance_->HandOver(files)) return true;

    auto* dialog = new ReelsmithDlg(nullptr, 1, "Reelsmith", wxDefaultPosition, wxDefaultSize,
                                    kMainWindowStyle, "dialog");
    dialog_ = dialog;
    windowOpened_ = true;
    SetTopWindow(dialog);
    dialog->Show(true);
    // Files named on the command line are added as if chosen one after another.
    if (!files.empty()) dialog->AddFilesWhenShown(ToolkitNames(files));
    instance_->Listen([this](const std::vector<std::string>& handed) { ReceiveFiles(handed); });
    return true;
}

int ReelsmithDlgApp::OnRun() {
    if (!windowOpened_) return 0;  // the files went to the open window
    return wxApp::OnRun();
}

int ReelsmithDlgApp::OnExit() {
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
