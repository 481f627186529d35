// The whole program's main dialog on the test display, built with this build's program folder
// (where the skin is), and the waits of a test that drives it: the toolkit runs (events,
// timers, painting) while the test waits, as the program's event loop would run it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>

#include "app/reelsmith_dlg.h"
#include "jobs/part_file.h"
#include "listctrl/download_list_ctrl.h"

// Lets the toolkit run until `done` holds (true) or `milliseconds` pass (false).
bool RunUntil(const std::function<bool()>& done, int milliseconds = 60000);

// Lets the toolkit run for `milliseconds`.
void LetToolkitRun(int milliseconds);

// Answers every modal dialog the program shows while it lives, with `answer` (wxID_YES,
// wxID_NO, wxID_CANCEL, ...), instead of showing it; records the questions of message boxes.
class ModalAnswer : public wxModalDialogHook {
public:
    explicit ModalAnswer(int answer) : answer_(answer) { Register(); }
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}
    std::vector<std::string> asked;  // each message box's message, UTF-8

private:
    int answer_;
};

class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override { Open(); }
    void TearDown() override;

    // Builds and shows the dialog; Opened() is called once it shows, then the toolkit runs
    // until the dialog has been painted.
    void Open();
    virtual void Opened() {}
    // Ends a conversion still running (a test that failed half way may leave one), then
    // destroys the dialog and waits until it is gone. Nothing when there is no dialog.
    void Close();

    CDownloadListCtrl& List() { return *dialog->TaskListCtrl(); }
    CPartFile& Task(int row) { return *List().TaskAt(row); }
    std::string Status() const;
    bool WaitForWorkerEnd();

    wxWeakRef<ReelsmithDlg> dialog;
};
