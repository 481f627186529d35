// Closing the installed window while it converts, through real window managers (openbox and
// metacity, each on a display of its own): Alt+F4 brings up the question, No (its default)
// keeps the run going, and Yes stops the run as Stop does, keeps the complete file converted
// so far and ends the program.
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "tests/desktop/process_fixture.h"
#include "tests/desktop/x_fixture.h"
#include "tests/media/test_media.h"

namespace desktoptest {
namespace {

class CloseQuestionTest : public ::testing::TestWithParam<const char*> {};

// The size of the partial output in `folder`, 0 while there is none.
uintmax_t PartialSize(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".part") return fs::file_size(entry.path(), error);
    return 0;
}

TEST_P(CloseQuestionTest, AltF4AsksNoGoesOnYesStopsAndKeepsTheFile) {
    ASSERT_TRUE(Installed().error.empty()) << Installed().error;
    PrivateDisplay display{std::string(GetParam())};
    ASSERT_TRUE(display.ok()) << display.error();
    XDisplay x(display.name());
    ASSERT_TRUE(x.ok());
    TempFolder work;
    const fs::path home = work.path() / "home", sources = work.path() / "sources";
    fs::create_directories(home);
    fs::create_directories(sources);
    testmedia::WriteSource(testmedia::LongLargeSource(), (sources / "long.avi").string());
    Process window(InstalledWindow(display.name(), home, work.path(), {"long.avi"}, sources),
                   work.path());
    const Window shown = WaitForOnlyWindow(x, window.pid());
    ASSERT_NE(shown, 0u) << window.Err();
    ASSERT_TRUE(WaitForProbedRows(home, 1)) << window.Err();
    const XPoint at = x.ScreenPosition(shown);
    x.Click(at.x + 599 + 20, at.y + 318 + 11);  // Start; the output goes to the home folder
    ASSERT_TRUE(WaitUntil([&] { return PartialSize(home) > 100000; }))
        << "the conversion never got going\n"
        << window.Err();

    const auto askedToClose = [&] {
        x.Key(XK_F4, {XK_Alt_L});
        return WaitUntil([&] { return x.WindowsOf(window.pid()).size() == 2; });
    };
    const auto questionGone = [&] {
        return WaitUntil([&] { return x.WindowsOf(window.pid()).size() == 1; });
    };
    ASSERT_TRUE(askedToClose()) << "no question came up";
    x.Key(XK_Return);  // No, the default
    ASSERT_TRUE(questionGone());
    const uintmax_t afterNo = PartialSize(home);
    EXPECT_TRUE(WaitUntil([&] { return PartialSize(home) > afterNo + 100000; }))
        << "the run did not go on after No";
    EXPECT_TRUE(window.Running());

    ASSERT_TRUE(askedToClose()) << "no question came up the second time";
    x.Key(XK_y, {XK_Alt_L});  // Yes
    EXPECT_EQ(window.Wait(std::chrono::seconds(30)), 0) << window.Err();

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(home))
        if (entry.path().extension() == ".avi" || entry.path().extension() == ".part")
            left.insert(entry.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"long.avi"});
    const testmedia::FileFacts facts = testmedia::ReadFacts((home / "long.avi").string());
    ASSERT_EQ(facts.open_error, 0);
    ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->decode_errors, 0);
    EXPECT_LT(facts.duration / 1e6, 29.0) << "it converted to the end";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, CloseQuestionTest,
                         ::testing::Values("openbox", "metacity"));

}  // namespace
}  // namespace desktoptest
