// The installed window used without a mouse, under a window manager (openbox): Tab moves a
// clearly drawn focus ring from button to button; F5 starts, Esc stops, Ctrl+Q closes; and the
// icon-only buttons carry names that the desktop's accessibility tree (AT-SPI) shows.
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "tests/desktop/look_fixture.h"
#include "tests/desktop/process_fixture.h"
#include "tests/desktop/x_fixture.h"
#include "tests/media/test_media.h"

namespace desktoptest {
namespace {

// The skinned buttons: where they lie in the window and how large they show.
struct Place {
    const char* name;
    int x, y, width, height;
};
constexpr Place kButtons[] = {
    {"minimise", 668, 5, 23, 19}, {"close", 696, 5, 23, 19},       {"add", 13, 94, 135, 28},
    {"remove", 623, 98, 30, 25},  {"remove all", 655, 98, 30, 25}, {"folder", 20, 318, 27, 23},
    {"start", 599, 318, 41, 23},  {"stop", 662, 318, 41, 23},
};
constexpr unsigned long kRingColour = 0x1030A0;  // kFocusRingColour

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Installed().error.empty()) << Installed().error;
        fs::create_directories(home());
    }
    fs::path home() const { return work_.path() / "home"; }
    Process::Options Program(const std::string& display, std::vector<std::string> arguments,
                             const fs::path& folder) {
        return InstalledWindow(display, home(), work_.path(), std::move(arguments), folder);
    }
    TempFolder work_;
};

// How many pixels of the ring's colour lie on the edge of a button.
int RingPixels(XDisplay& x, XPoint window, const Place& button) {
    int count = 0;
    for (int dx = 0; dx < button.width; ++dx)
        for (int dy : {0, 1, button.height - 2, button.height - 1})
            count +=
                x.ScreenPixel(window.x + button.x + dx, window.y + button.y + dy) == kRingColour;
    return count;
}

// The buttons that show the ring now, by name.
std::vector<std::string> RingedButtons(XDisplay& x, XPoint window) {
    std::vector<std::string> ringed;
    for (const Place& button : kButtons)
        if (RingPixels(x, window, button) >= button.width) ringed.push_back(button.name);
    return ringed;
}

TEST_F(KeyboardTest, TabMovesTheFocusRingAndKeysStartStopAndClose) {
    PrivateDisplay display(true);
    ASSERT_TRUE(display.ok()) << display.error();
    XDisplay x(display.name());
    ASSERT_TRUE(x.ok());
    const fs::path sources = work_.path() / "sources";
    fs::create_directories(sources);
    testmedia::WriteSource(testmedia::LongLargeSource(), (sources / "long.avi").string());
    Process window(Program(display.name(), {"long.avi"}, sources), work_.path());
    const Window shown = WaitForOnlyWindow(x, window.pid());
    ASSERT_NE(shown, 0u) << window.Err();
    ASSERT_TRUE(WaitForProbedRows(home(), 1)) << window.Err();  // Start usable
    const XPoint at = x.ScreenPosition(shown);
    x.Click(at.x + 400, at.y + 40);         // the title strip: the window has the keyboard
    x.MovePointer(at.x + 400, at.y + 530);  // and the pointer rests on no button

    // Tab by Tab the ring goes from button to button (one at a time, or none while the list
    // has the focus), and comes round to every usable one.
    std::set<std::string> visited;
    std::vector<std::string> steps;
    for (int press = 0; press < 12; ++press) {
        x.Key(XK_Tab);
        // Settled: the ring left the last button and is drawn on the next one.
        std::vector<std::string> ringed;
        WaitUntil(
            [&] {
                ringed = RingedButtons(x, at);
                return ringed.size() == 1;
            },
            std::chrono::milliseconds(1000));
        EXPECT_LE(ringed.size(), 1u) << ::testing::PrintToString(ringed);
        steps.push_back(ringed.empty() ? "(none)" : ringed[0]);
        visited.insert(ringed.begin(), ringed.end());
    }
    for (const char* name : {"minimise", "close", "add", "remove", "remove all", "folder", "start"})
        EXPECT_EQ(visited.count(name), 1u)
            << name << " never showed the ring; steps " << ::testing::PrintToString(steps);

    // F5 starts, Esc stops (the complete file so far is kept), Ctrl+Q closes.
    x.Key(XK_F5);
    const auto partial = [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(home(), error))
            if (entry.path().extension() == ".part") return true;
        return false;
    };
    // Stopped once pictures are written, so that there is a complete file to keep.
    const auto partialGrown = [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(home(), error))
            if (entry.path().extension() == ".part" && fs::file_size(entry.path(), error) > 200000)
                return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil(partialGrown)) << "F5 did not start\n" << window.Err();
    x.Key(XK_Escape);
    EXPECT_TRUE(WaitUntil([&] { return !partial() && fs::exists(home() / "long.avi"); }))
        << "Esc did not stop";
    // Closed once the stopped conversion has ended, so that closing asks nothing.
    EXPECT_TRUE(WaitUntilRunEnded(x, shown)) << "the stopped run never ended";
    x.Key(XK_q, {XK_Control_L});
    EXPECT_EQ(window.Wait(std::chrono::seconds(20)), 0) << window.Err();
    const testmedia::FileFacts facts = testmedia::ReadFacts((home() / "long.avi").string());
    EXPECT_EQ(facts.open_error, 0);
    EXPECT_LT(facts.duration / 1e6, 29.0) << "it converted to the end";
}

// What a screen reader reads for the icon-only buttons: their names, and their tooltips as
// descriptions. The tree is read through AT-SPI in a D-Bus session of the test's own.
TEST_F(KeyboardTest, IconButtonsHaveAccessibleNamesAndTooltips) {
    PrivateDisplay display(false);
    ASSERT_TRUE(display.ok()) << display.error();
    Process::Options options = Program(display.name(), {}, work_.path());
    options.arguments.insert(options.arguments.begin(),
                             {"/usr/bin/dbus-run-session", "--", "/usr/bin/python3",
                              REELSMITH_SOURCE_DIR "/tests/desktop/accessible_buttons.py"});
    const RunResult tree = RunProgram(options, std::chrono::seconds(60));
    ASSERT_EQ(tree.status, 0) << tree.out << tree.err;
    std::set<std::string> names;
    std::istringstream lines(tree.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind, name, description;
        std::getline(fields, kind, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, description, '\t');
        if (kind != "button") continue;
        names.insert(name);
        EXPECT_EQ(description, name) << "the tooltip of " << name;
    }
    EXPECT_EQ(names, (std::set<std::string>{"添加文件", "移除", "全部移除", "开始", "停止",
                                            "输出目录", "最小化", "关闭"}))
        << tree.out;
}

}  // namespace
}  // namespace desktoptest
