// Looking at and driving windows of other processes on a display, as a person (pointer
// presses through the XTEST extension) and as a task bar (the window manager's properties and
// messages) would. Test thread only.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <sys/types.h>

#include "tests/support/wait_until.h"

namespace desktoptest {

class XDisplay {
public:
    explicit XDisplay(const std::string& name);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;
    bool ok() const { return display_ != nullptr; }
    Display* get() const { return display_; }

    // The visible top-level windows of the program with process id `pid` (found by their
    // _NET_WM_PID, mapped, not the toolkit's hidden helpers nor tooltips).
    std::vector<Window> WindowsOf(pid_t pid);
    // Every client window of `pid`, mapped or not, that the toolkit made a top level.
    std::vector<Window> AllWindowsOf(pid_t pid);

    // Properties.
    std::vector<std::string> AtomList(Window window, const char* property);
    std::string Utf8Property(Window window, const char* property);
    long WmState(Window window);  // 1 normal, 3 iconic, -1 none (withdrawn)
    bool Viewable(Window window);
    XPoint ScreenPosition(Window window);  // of the window's own top-left corner

    // The colour (0xRRGGBB) of the screen at a point.
    unsigned long ScreenPixel(int x, int y);
    // The colours of a rectangle of the screen, row by row (empty when it cannot be read).
    std::vector<unsigned long> ScreenPixels(int x, int y, int width, int height);

    // Whether `window` (or a window inside it) has the keyboard's input focus.
    bool HasInputFocus(Window window);
    // The window the window manager names active (_NET_ACTIVE_WINDOW), 0 when none.
    Window ActiveWindow();
    // The colours of the screen where `window` lies, row by row (empty when it cannot be read).
    std::vector<unsigned long> PixelsOf(Window window);

    // A person's pointer: move, press and release the first button, at a person's pace.
    void MovePointer(int x, int y);
    void Press();
    void Release();
    void Click(int x, int y);
    // A person's keyboard: `key` pressed and released while `modifiers` are held, at a
    // person's pace.
    void Key(KeySym key, const std::vector<KeySym>& modifiers = {});
    // What a task bar sends to bring a window back.
    void Activate(Window window);

private:
    Display* display_ = nullptr;
};

using testsupport::WaitUntil;

// Waits until `picture` (a part of the screen) has stayed the same for `steadyFor`: what a
// program draws in steps (a file chooser filling its list) is drawn to the end. False when it
// was still changing after `timeout`.
bool WaitUntilSteady(const std::function<std::vector<unsigned long>()>& picture,
                     std::chrono::milliseconds steadyFor = std::chrono::milliseconds(300),
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Waits until the program `pid` has exactly one window and `ready` holds of it (by default: it
// is viewable), and returns it; 0 when none came in time.
Window WaitForOnlyWindow(XDisplay& x, pid_t pid, const std::function<bool(Window)>& ready = {});

}  // namespace desktoptest
