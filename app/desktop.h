// What the dialog asks of the desktop around a conversion run: one notice when the queue has
// ended, keeping the machine from sleeping while converting, and opening a folder in the file
// manager. The toolkit's implementation goes through the desktop's services and fails quietly
// where there are none; tests put a recorder in its place. GUI thread only.
#pragma once

#include <memory>

#include <wx/string.h>

class wxWindow;

class Desktop {
public:
    virtual ~Desktop() = default;
    // Shows one desktop notification.
    virtual void Notify(const wxString& title, const wxString& message) = 0;
    // True: keeps the machine from sleeping until called with false. Repeated calls with the
    // same value change nothing.
    virtual void KeepAwake(bool awake) = 0;
    // Opens a folder in the desktop's file manager; false when that could not be done.
    virtual bool OpenFolder(const wxString& folder) = 0;
};

// The toolkit's desktop: wxNotificationMessage, wxPowerResourceBlocker and
// wxLaunchDefaultApplication. `parent` owns the notices' windows where the toolkit makes any.
std::unique_ptr<Desktop> MakeToolkitDesktop(wxWindow* parent);
