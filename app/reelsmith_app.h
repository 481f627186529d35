// The application object: hands the command line's files to a window that is already open (see
// app/single_instance.h), or creates and shows the main dialog with them and listens for later
// starts; the program ends when the dialog is destroyed, with status 128 + the signal when
// Ctrl+C or SIGTERM closed it. GUI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/timer.h>
#include <wx/weakref.h>

class ReelsmithDlg;
class SingleInstance;
namespace platform {
class ScopedStopSignals;
}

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
    // Looks for a stop signal (WindowStopSignal, or one the engine received during a probe)
    // and closes the window on the first.
    void OnSignalTimer(wxTimerEvent& event);

    std::vector<std::string> files_;
    std::unique_ptr<SingleInstance> instance_;
    wxWeakRef<ReelsmithDlg> dialog_;
    bool windowOpened_ = false;
    // SIGINT and SIGTERM set WindowStopSignal while the window is open (an engine run takes
    // them over for its time); the timer acts on it on the GUI thread.
    std::unique_ptr<platform::ScopedStopSignals> signalHandlers_;
    wxTimer signalTimer_;
    bool closingForSignal_ = false;
};

wxDECLARE_APP(ReelsmithDlgApp);
