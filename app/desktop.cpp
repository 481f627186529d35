/*
 * Implements Desktop with the toolkit's notification, power-blocking and launching calls, each
 * under a wxLogNull so that a desktop without the service logs nothing.
 */
#include "app/desktop.h"

#include <optional>

#include <wx/log.h>
#include <wx/notifmsg.h>
#include <wx/power.h>
#include <wx/utils.h>

namespace {

class ToolkitDesktop : public Desktop {
public:
    explicit ToolkitDesktop(wxWindow* parent) : parent_(parent) {}

    void Notify(const wxString& title, const wxString& message) override {
        wxLogNull quiet;  // no notification service: nothing to say about it
        // Kept until the next notice, as the desktop may still refer to it.
        notice_ = std::make_unique<wxNotificationMessage>(title, message, parent_);
        notice_->Show();
    }

    void KeepAwake(bool awake) override {
        // Returns when the blocker's presence already matches the request, so repeated calls
        // neither stack nor drop blockers.
        if (awake == blocker_.has_value()) return;
        wxLogNull quiet;
        if (awake)
            blocker_.emplace(wxPOWER_RESOURCE_SYSTEM, "Converting videos");
        else
            blocker_.reset();
    }

    bool OpenFolder(const wxString& folder) override {
        wxLogNull quiet;
        return wxLaunchDefaultApplication(folder);
    }

private:
    wxWindow* const parent_;
    // Assigning a new notice destroys the previous one.
    std::unique_ptr<wxNotificationMessage> notice_;
    // Holds a value exactly while the machine is kept awake; reset releases the block.
    std::optional<wxPowerResourceBlocker> blocker_;
};

}  // namespace

std::unique_ptr<Desktop> MakeToolkitDesktop(wxWindow* parent) {
    return std::make_unique<ToolkitDesktop>(parent);
}
