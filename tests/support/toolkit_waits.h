// Waits of tests that run the toolkit in their own process: while the test waits, the toolkit
// runs (events, timers, idle time, painting) as the program's event loop would run it, until
// what the test waits for has happened. Each wait has a generous deadline, so that a slow or
// loaded machine only makes a test slower, never red. GUI thread only.
#pragma once

#include <chrono>
#include <functional>

class wxPaintEvent;
class wxWindow;

namespace testsupport {

// Runs the toolkit until `done` holds (true) or `timeout` passes (false); it runs at least
// once, so that what the test has just asked of it is taken in before `done` is asked.
bool RunToolkitUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(15));

// Runs the toolkit until it has nothing left to handle: the events the display has sent so
// far (the display's own connection is synchronised first), posted events and idle work.
// False when it was still busy after `timeout`.
bool RunToolkitUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Notes whether `window` has been painted on the screen since the watch began (the window
// paints itself as ever). The window must outlive the watch.
class PaintWatch {
public:
    explicit PaintWatch(wxWindow* window);
    ~PaintWatch();
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;
    bool painted() const { return painted_; }

private:
    void Seen(wxPaintEvent& event);
    wxWindow* window_;
    bool painted_ = false;
};

// Shows `window` and runs the toolkit until it has been painted on the screen once.
bool ShowAndWaitUntilPainted(wxWindow* window,
                             std::chrono::milliseconds timeout = std::chrono::seconds(15));

}  // namespace testsupport
