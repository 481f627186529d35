// The application object: hands the command line's files to a window that is already open (see
// app/single_instance.h), or creates and shows the main dialog with them and listens for later
// starts; the program ends when the dialog is destroyed. GUI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/weakref.h>

class ReelsmithDlg;
class SingleInstance;

class ReelsmithDlgApp : public wxApp {
public:
    ReelsmithDlgApp();
    ~ReelsmithDlgApp() override;
    // The files named on the command line, as given (bytes); before the toolkit starts.
    void SetFiles(std::vector<std::string> files) { files_ = std::move(files); }
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

private:
    // Files of a later start: added to the list, and the window comes to the front.
    void ReceiveFiles(const std::vector<std::string>& files);

    std::vector<std::string> files_;
    std::unique_ptr<SingleInstance> instance_;
    wxWeakRef<ReelsmithDlg> dialog_;
    bool windowOpened_ = false;
};

wxDECLARE_APP(ReelsmithDlgApp);
