// A real main dialog on the test display, built from a chosen program folder, and helpers to
// read what the screen shows (the waits are in tests/support/toolkit_waits.h).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/log.h>
#include <wx/weakref.h>

#include "app/reelsmith_dlg.h"
#include "tests/support/toolkit_waits.h"

// Readable failures: "(r,g,b)", "(x,y)", "w x h".
inline void PrintTo(const wxColour& c, std::ostream* os) {
    *os << "(" << int(c.Red()) << "," << int(c.Green()) << "," << int(c.Blue()) << ")";
}
inline void PrintTo(const wxPoint& p, std::ostream* os) { *os << "(" << p.x << "," << p.y << ")"; }
inline void PrintTo(const wxSize& s, std::ostream* os) { *os << s.x << " x " << s.y; }

// The colour the screen shows at a point of `window` (window coordinates).
wxColour ScreenColourAt(wxWindow* window, wxPoint at);

bool SamePixels(const wxBitmap& a, const wxBitmap& b);

// Records every error and warning the program logs (a logged error shows a message box).
class LogRecorder : public wxLog {
public:
    LogRecorder() : previous_(wxLog::SetActiveTarget(this)) {}
    ~LogRecorder() override { wxLog::SetActiveTarget(previous_); }
    std::vector<std::string> messages;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override {
        if (level <= wxLOG_Warning) messages.push_back(std::string(text.utf8_str()));
    }

private:
    wxLog* previous_;
};

class DialogFixture : public ::testing::Test {
protected:
    // Builds the dialog with the program folder at `programFolder` (the skin is looked for in
    // its image/ folder); shown, it is painted on the screen once before this returns.
    ReelsmithDlg* Open(const std::string& programFolder, bool show = true);
    void TearDown() override;
    // Runs the toolkit until the dialog is gone (it is destroyed at idle time).
    bool WaitUntilDialogGone();

    wxWeakRef<ReelsmithDlg> dialog;
};
