/*
 * Finds another process's windows by walking the whole window tree from the root and matching each
 * window's _NET_WM_PID. It then filters them by title, window type and map state, and reads their
 * properties, their place on screen, their pixels and the input focus. It also injects pointer and
 * key events through XTEST, pausing after each one, and asks the window manager to activate
 * windows. Every method uses the single connection opened by the constructor, so callers check
 * ok() before calling anything else. The free functions poll through WaitUntil until the screen or
 * the window set settles.
 */
#include "tests/desktop/x_fixture.h"

#include <algorithm>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace desktoptest {

namespace {

// Depth-first and pre-order: each child is appended before its own descendants. A parent whose
// query fails adds nothing, so a window destroyed mid-walk just drops its subtree.
void Children(Display* x, Window parent, std::vector<Window>* all) {
    Window root, up, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, parent, &root, &up, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
        all->push_back(children[i]);
        Children(x, children[i], all);
    }
    if (children) XFree(children);
}

}  // namespace

// XOpenDisplay yields null when the display cannot be opened; ok() reports that, and the other
// methods pass display_ to Xlib as it is.
XDisplay::XDisplay(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}

XDisplay::~XDisplay() {
    if (display_) XCloseDisplay(display_);
}

// Searches every window in the tree, not only the root's direct children. The matches keep the
// walk's pre-order.
std::vector<Window> XDisplay::AllWindowsOf(pid_t pid) {
    std::vector<Window> all, found;
    Children(display_, DefaultRootWindow(display_), &all);
    const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
    for (Window window : all) {
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* data = nullptr;
        // Format-32 property data comes back from Xlib as an array of long, hence the unsigned
        // long read. Requiring count == 1 means a value of the CARDINAL type was really returned
        // before data is dereferenced.
        if (XGetWindowProperty(display_, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            count == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
            // The toolkit's leader window carries the id too, but it is never a client with a
            // name of its own; a window with a title is. A tooltip (the pointer may rest on a
            // button) is no window of the program's.
            const std::vector<std::string> types = AtomList(window, "_NET_WM_WINDOW_TYPE");
            const bool tooltip =
                std::find(types.begin(), types.end(), "_NET_WM_WINDOW_TYPE_TOOLTIP") != types.end();
            if (!Utf8Property(window, "_NET_WM_NAME").empty() && !tooltip) found.push_back(window);
        }
        // Freed whether or not the window matched, since a property of another type can still
        // return data.
        if (data) XFree(data);
    }
    return found;
}

// Keeps only windows whose map state is IsViewable, i.e. mapped with every ancestor mapped.
std::vector<Window> XDisplay::WindowsOf(pid_t pid) {
    std::vector<Window> visible;
    for (Window window : AllWindowsOf(pid))
        if (Viewable(window)) visible.push_back(window);
    return visible;
}

// Lengths are in 32-bit units, so at most 64 atoms are read and any further ones are cut off. An
// absent property gives an empty list. A name that cannot be fetched becomes an empty string,
// keeping the names in the same order as the atoms.
std::vector<std::string> XDisplay::AtomList(Window window, const char* property) {
    std::vector<std::string> names;
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 64, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success) {
        const auto* atoms = reinterpret_cast<Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(display_, atoms[i]);
            names.emplace_back(name ? name : "");
            if (name) XFree(name);
        }
    }
    if (data) XFree(data);
    return names;
}

// AnyPropertyType accepts both UTF8_STRING and STRING values, but only 8-bit data is taken, up to
// 1024 units (4096 bytes). Anything else gives an empty string, which AllWindowsOf reads as
// untitled.
std::string XDisplay::Utf8Property(Window window, const char* property) {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 1024, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data && format == 8)
        value.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return value;
}

long XDisplay::WmState(Window window) {
    const Atom state = XInternAtom(display_, "WM_STATE", False);
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    long value = -1;
    // The property's own atom is also its type. Only the first of its two items, the state, is
    // returned.
    if (XGetWindowProperty(display_, window, state, 0, 2, False, state, &type, &format, &count,
                           &after, &data) == Success &&
        count >= 1)
        value = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return value;
}

bool XDisplay::Viewable(Window window) {
    XWindowAttributes attributes;
    // A failed attribute query, e.g. for a window already destroyed, counts as not viewable.
    return XGetWindowAttributes(display_, window, &attributes) &&
           attributes.map_state == IsViewable;
}

XPoint XDisplay::ScreenPosition(Window window) {
    int x = 0, y = 0;
    Window child;
    // Translates the window's own (0,0) to root coordinates. If the call fails, x and y stay 0.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return XPoint{static_cast<short>(x), static_cast<short>(y)};
}

unsigned long XDisplay::ScreenPixel(int x, int y) {
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    // Bits above the low 24 are dropped. ~0ul, returned when the image cannot be read, can
    // therefore never equal a real colour.
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

std::vector<unsigned long> XDisplay::ScreenPixels(int x, int y, int width, int height) {
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), x, y, width, height, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<unsigned long> pixels;
    // Row-major: with width 3, the pixel at column 1 of row 2 sits at index 2*3+1 = 7.
    pixels.reserve(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back(XGetPixel(image, column, row) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

// Walks from the focused window up through its parents, so focus on any descendant of `window`
// counts. The walk stops at None, PointerRoot or the root, and also stops, returning false, if a
// query fails.
bool XDisplay::HasInputFocus(Window window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    const Window rootWindow = DefaultRootWindow(display_);
    while (focus != 0 && focus != PointerRoot && focus != rootWindow) {
        if (focus == window) return true;
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, focus, &root, &parent, &children, &count)) return false;
        // Only the parent is needed; the child list is freed at once.
        if (children) XFree(children);
        focus = parent;
    }
    return false;
}

Window XDisplay::ActiveWindow() {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    Window active = 0;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_),
                           XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        count == 1)
        active = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return active;
}

std::vector<unsigned long> XDisplay::PixelsOf(Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return {};
    const XPoint at = ScreenPosition(window);
    // The rectangle is the window's interior size at its screen position, so whatever covers the
    // window on screen is read too.
    return ScreenPixels(at.x, at.y, attributes.width, attributes.height);
}

// A person's pace: each input is followed by a short pause, as a person's are. Another process
// tells nothing when it has handled one input, and a window manager passing a press on or a
// window following a drag relies on the time between them.
void XDisplay::MovePointer(int x, int y) {
    // Screen -1 means the pointer's current screen. XSync waits until the server has handled the
    // event, so the pause is measured from there.
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

void XDisplay::Press() {
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

void XDisplay::Release() {
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

// Three paced steps, about 90 ms in all, with button 1 pressed and released at (x, y).
void XDisplay::Click(int x, int y) {
    MovePointer(x, y);
    Press();
    Release();
}

void XDisplay::Key(KeySym key, const std::vector<KeySym>& modifiers) {
    const auto send = [&](KeySym sym, bool down) {
        // XKeysymToKeycode returns 0 for a keysym that has no key in the current map.
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False,
                          CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    // Modifiers go down in order and come up in reverse: {Control, Shift} with s gives Control↓
    // Shift↓ s↓ s↑ Shift↑ Control↑, 20 ms apart, then 30 ms more.
    for (KeySym modifier : modifiers) send(modifier, true);
    send(key, true);
    send(key, false);
    for (auto held = modifiers.rbegin(); held != modifiers.rend(); ++held) send(*held, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

void XDisplay::Activate(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager or task bar
    event.xclient.data.l[1] = CurrentTime;
    // Sent to the root with the substructure masks, so the window manager, not the target window,
    // receives the request.
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
}

bool WaitUntilSteady(const std::function<std::vector<unsigned long>()>& picture,
                     std::chrono::milliseconds steadyFor, std::chrono::milliseconds timeout) {
    // The first picture is taken before the clock starts, so the steady time is measured from a
    // known frame.
    std::vector<unsigned long> last = picture();
    auto since = std::chrono::steady_clock::now();
    return WaitUntil(
        [&] {
            std::vector<unsigned long> now = picture();
            // An empty capture counts as a change and restarts the clock. With steadyFor 300 ms
            // and changes at 100 ms and 250 ms, the wait succeeds at the first poll at or after
            // 550 ms.
            if (now.empty() || now != last) {
                last = std::move(now);
                since = std::chrono::steady_clock::now();
                return false;
            }
            return std::chrono::steady_clock::now() - since >= steadyFor;
        },
        timeout);
}

Window WaitForOnlyWindow(XDisplay& x, pid_t pid, const std::function<bool(Window)>& ready) {
    Window shown = 0;
    const bool came = WaitUntil([&] {
        const std::vector<Window> windows = x.WindowsOf(pid);
        // Two or more windows count as none, so the wait continues until exactly one remains.
        shown = windows.size() == 1 ? windows[0] : 0;
        return shown != 0 && (ready ? ready(shown) : x.Viewable(shown));
    });
    // On timeout this gives 0, even if the last poll saw a single window that was not ready.
    return came ? shown : 0;
}

}  // namespace desktoptest
