#include "tests/support/toolkit_waits.h"

#include <thread>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/utils.h>
#include <wx/window.h>

namespace testsupport {

namespace {

// One turn of the event loop: what the display sent, posted events, idle work.
void RunToolkitOnce() {
    wxYield();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

}  // namespace

bool RunToolkitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        RunToolkitOnce();  // first: what the test just asked for is taken in
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool RunToolkitUntilIdle(std::chrono::milliseconds timeout) {
    // After the round trip the toolkit has received every event the display made so far, also
    // those of input faked through another connection that was synchronised before.
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
    return RunToolkitUntil([] { return !wxTheApp->Pending() && !wxTheApp->HasPendingEvents(); },
                           timeout);
}

PaintWatch::PaintWatch(wxWindow* window) : window_(window) {
    window_->Bind(wxEVT_PAINT, &PaintWatch::Seen, this);
}

PaintWatch::~PaintWatch() { window_->Unbind(wxEVT_PAINT, &PaintWatch::Seen, this); }

void PaintWatch::Seen(wxPaintEvent& event) {
    painted_ = true;
    event.Skip();  // the window's own painting follows
}

bool ShowAndWaitUntilPainted(wxWindow* window, std::chrono::milliseconds timeout) {
    const PaintWatch watch(window);
    window->Show();
    window->Raise();
    return RunToolkitUntil([&] { return watch.painted(); }, timeout);
}

}  // namespace testsupport
