// The installed window under a real window manager (openbox, on a display of its own), driven
// as a person and a task bar would: it is a normal application window (not a dialog, which
// some panels leave out of their task list), its minimise button iconifies it, the task bar
// brings it back, a drag by the top strip moves it, and its close button ends the program.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/desktop/look_fixture.h"
#include "tests/desktop/process_fixture.h"
#include "tests/desktop/x_fixture.h"

namespace desktoptest {
namespace {

constexpr int kNormalState = 1, kIconicState = 3;

bool Has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(WindowManagerTest, MinimiseRestoreDragAndCloseLikeAnyApplicationWindow) {
    ASSERT_TRUE(Installed().error.empty()) << Installed().error;
    PrivateDisplay display(true);
    ASSERT_TRUE(display.ok()) << display.error();
    XDisplay x(display.name());
    ASSERT_TRUE(x.ok());
    TempFolder work;
    Process window(InstalledWindow(display.name(), work.path(), work.path()), work.path());
    const Window shown =
        WaitForOnlyWindow(x, window.pid(), [&](Window w) { return x.WmState(w) == kNormalState; });
    ASSERT_NE(shown, 0u) << window.Err();

    // What a panel reads to decide whether the window belongs in its task list.
    const std::vector<std::string> types = x.AtomList(shown, "_NET_WM_WINDOW_TYPE");
    EXPECT_TRUE(Has(types, "_NET_WM_WINDOW_TYPE_NORMAL")) << ::testing::PrintToString(types);
    EXPECT_FALSE(Has(types, "_NET_WM_WINDOW_TYPE_DIALOG"));
    EXPECT_FALSE(Has(x.AtomList(shown, "_NET_WM_STATE"), "_NET_WM_STATE_SKIP_TASKBAR"));
    // The menu entry's StartupWMClass names the window's class, so that a dock ties the
    // window to the entry that started it.
    const std::string windowClass = x.Utf8Property(shown, "WM_CLASS");  // instance\0class\0
    const std::string entry = ReadWholeFile(Installed().prefix / kMenuEntry);
    const auto key = entry.find("\nStartupWMClass=");
    ASSERT_NE(key, std::string::npos);
    const std::string startupClass = entry.substr(key + 16, entry.find('\n', key + 1) - key - 16);
    EXPECT_EQ(windowClass.substr(windowClass.find('\0') + 1), startupClass + '\0');
    // The title "视频转码", also in the old property that some tools read alone.
    const std::string title = "\xE8\xA7\x86\xE9\xA2\x91\xE8\xBD\xAC\xE7\xA0\x81";
    EXPECT_EQ(x.Utf8Property(shown, "_NET_WM_NAME"), title);
    EXPECT_EQ(x.Utf8Property(shown, "WM_NAME"), title);
    EXPECT_TRUE(WaitUntil([&] {
        const auto at = x.ScreenPosition(shown);
        return at.x > 0 && at.y > 0;  // placed, and no frame of the manager's around it
    }));

    // Minimise with the skin's own button, as a person would.
    XPoint at = x.ScreenPosition(shown);
    x.Click(at.x + 668 + 11, at.y + 5 + 9);
    EXPECT_TRUE(WaitUntil([&] { return x.WmState(shown) == kIconicState && !x.Viewable(shown); }))
        << "state " << x.WmState(shown);
    EXPECT_TRUE(Has(x.AtomList(shown, "_NET_WM_STATE"), "_NET_WM_STATE_HIDDEN"));

    // Back from the task bar.
    x.Activate(shown);
    EXPECT_TRUE(WaitUntil([&] { return x.WmState(shown) == kNormalState && x.Viewable(shown); }))
        << "state " << x.WmState(shown);

    // Drag by the title strip: the window follows the pointer. (Once it is the active window
    // again and has painted itself, it takes the press.)
    EXPECT_TRUE(WaitUntil([&] { return x.ActiveWindow() == shown; }))
        << "active " << x.ActiveWindow();
    ASSERT_TRUE(WaitUntilPainted(x, shown));
    at = x.ScreenPosition(shown);
    x.MovePointer(at.x + 300, at.y + 40);
    x.Press();
    for (int step = 1; step <= 10; ++step)
        x.MovePointer(at.x + 300 + step * 12, at.y + 40 + step * 8);
    x.Release();
    EXPECT_TRUE(WaitUntil([&] {
        const XPoint now = x.ScreenPosition(shown);
        return now.x == at.x + 120 && now.y == at.y + 80;
    })) << "from "
        << at.x << "," << at.y << " to " << x.ScreenPosition(shown).x << ","
        << x.ScreenPosition(shown).y;

    // A press below the strip moves nothing.
    at = x.ScreenPosition(shown);
    x.MovePointer(at.x + 300, at.y + 560);
    x.Press();
    x.MovePointer(at.x + 350, at.y + 600);
    x.Release();
    // The window has handled the press by the time it shows the pointer over its minimise
    // button; a move it would have asked for then still passes through the window manager,
    // which says nothing when no move comes: that part can only be given time.
    x.MovePointer(at.x + 668 + 11, at.y + 5 + 9);
    EXPECT_TRUE(WaitUntil([&] {
        return ButtonShows(x, shown, ID_WXMINBUTTON, Art::MinHover, Art::MinNormal);
    })) << "the minimise button never showed the pointer over it";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(x.ScreenPosition(shown).x, at.x);
    EXPECT_EQ(x.ScreenPosition(shown).y, at.y);

    // Close with the skin's own button: the program ends.
    x.Click(at.x + 696 + 11, at.y + 5 + 9);
    EXPECT_EQ(window.Wait(std::chrono::seconds(10)), 0) << window.Err();
}

}  // namespace
}  // namespace desktoptest
