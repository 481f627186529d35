// The real GTK file chooser of the installed window, driven by the keyboard as a person would
// (XTest keys under openbox): a file whose name is not UTF-8 (GBK) picked there is added with
// its bytes and converts, and after a Cancel the chooser opens again in the folder of the last
// choice, not on its "Recent" page.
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

TEST(ChooserTest, GbkNamePickedByKeyboardConvertsAndCancelKeepsTheFolder) {
    ASSERT_TRUE(Installed().error.empty()) << Installed().error;
    PrivateDisplay display(true);
    ASSERT_TRUE(display.ok()) << display.error();
    XDisplay x(display.name());
    ASSERT_TRUE(x.ok());
    TempFolder work;
    const fs::path home = work.path() / "home";
    fs::create_directories(home);
    const std::string gbk = "\xb2\xe2\xca\xd4";  // "测试" in GBK
    fs::copy_file(testmedia::MediaPath("flv_flv1_mp3.flv"), home / (gbk + ".flv"));
    Process window(InstalledWindow(display.name(), home, work.path()), work.path());
    const Window shown = WaitForOnlyWindow(x, window.pid());
    ASSERT_NE(shown, 0u) << window.Err();
    ASSERT_TRUE(WaitUntilPainted(x, shown)) << window.Err();
    const XPoint at = x.ScreenPosition(shown);
    x.Click(at.x + 400, at.y + 40);  // the window has the keyboard
    x.MovePointer(at.x + 400, at.y + 530);
    ASSERT_TRUE(WaitUntil([&] { return x.HasInputFocus(shown); })) << "the window has no focus";

    // Shown, with the keyboard, and its folder's files listed: what it draws in steps is
    // drawn to the end.
    const auto chooserShown = [&] {
        Window chooser = 0;
        return WaitUntil([&] {
                   const std::vector<Window> windows = x.WindowsOf(window.pid());
                   if (windows.size() != 2) return false;
                   chooser = windows[0] == shown ? windows[1] : windows[0];
                   return x.HasInputFocus(chooser);
               }) &&
               WaitUntilSteady([&] { return x.PixelsOf(chooser); });
    };
    const auto chooserGone = [&] {
        return WaitUntil([&] { return x.WindowsOf(window.pid()).size() == 1; });
    };
    // The first chooser opens at home; its only file is picked from the list.
    x.Key(XK_o, {XK_Control_L});
    ASSERT_TRUE(chooserShown()) << "Ctrl+O showed no chooser";
    x.Key(XK_Down);
    x.Key(XK_Return);
    ASSERT_TRUE(chooserGone()) << "the chooser stayed open";
    // The file was added: the folder it came from is noted in the settings.
    const fs::path settings = home / ".config/reelsmith/settings";
    ASSERT_TRUE(WaitUntil([&] {
        return ReadWholeFile(settings).find("FileChooserFolder=") != std::string::npos;
    })) << "nothing was added; settings: "
        << ReadWholeFile(settings);

    // Cancel, then the chooser opens in that folder again: a new file there, the first in
    // name order, is what the list picks without typing a location.
    fs::copy_file(testmedia::MediaPath("mpg_mpeg2_mp2.mpg"), home / "0 first.mpg");
    x.Key(XK_o, {XK_Control_L});
    ASSERT_TRUE(chooserShown());
    x.Key(XK_Escape);
    ASSERT_TRUE(chooserGone());
    x.Key(XK_o, {XK_Control_L});
    ASSERT_TRUE(chooserShown());
    x.Key(XK_Home);
    x.Key(XK_Return);
    ASSERT_TRUE(chooserGone());

    // Both convert into the output folder (home), the GBK name kept byte for byte.
    ASSERT_TRUE(WaitForProbedRows(home, 2)) << window.Err();
    x.Key(XK_F5);
    EXPECT_TRUE(WaitUntil([&] {
        return fs::exists(home / (gbk + ".avi")) && fs::exists(home / "0 first.avi");
    })) <<
        [&] {
            std::string names;
            for (const auto& entry : fs::directory_iterator(home))
                names += entry.path().filename().string() + "; ";
            return names;
        }()
        << window.Err();
    // Closed once the run has ended, so that closing asks nothing.
    EXPECT_TRUE(WaitUntilRunEnded(x, shown)) << "the run never ended";
    x.Key(XK_q, {XK_Control_L});
    EXPECT_EQ(window.Wait(std::chrono::seconds(20)), 0) << window.Err();
    const testmedia::FileFacts facts = testmedia::ReadFacts((home / (gbk + ".avi")).string());
    EXPECT_EQ(facts.open_error, 0);
    EXPECT_GT(facts.duration, 0);
}

}  // namespace
}  // namespace desktoptest
