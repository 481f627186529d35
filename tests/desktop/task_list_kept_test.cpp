// The installed window program keeps its task list: killed (SIGKILL) while it converts, it
// shows the same list at its next start, the converting row stopped and the row whose source
// went away failed, from the file it keeps under the user's state folder.
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/desktop/window_suite.h"
#include "tests/media/test_media.h"

namespace desktoptest {
namespace {

class TaskListKeptTest : public InstalledWindowSuite {
protected:
    fs::path kept() const { return KeptTaskList(home()); }
    Window ShownWindowOf(Process& program) {
        Window shown = 0;
        WaitUntil([&] {
            const std::vector<Window> windows = x_->WindowsOf(program.pid());
            shown = windows.size() == 1 && x_->Viewable(windows[0]) ? windows[0] : 0;
            return shown != 0 || !program.Running();
        });
        return shown;
    }
    // The kept list's line for a source, or empty.
    std::string KeptLineOf(const std::string& name) {
        const std::string text = ReadWholeFile(kept());
        const size_t at = text.find("/" + name + " ");
        if (at == std::string::npos) return "";
        const size_t begin = text.rfind('\n', at) + 1;
        return text.substr(begin, text.find('\n', at) - begin);
    }
    // Pixels of the bars' column of the list that are of one colour.
    int ListPixelsWhere(Window window, bool (*hue)(unsigned long)) {
        const XPoint at = x_->ScreenPosition(window);
        int count = 0;
        for (int y = 153; y < 305; ++y)
            for (int x = 494; x < 680; x += 2) count += hue(x_->ScreenPixel(at.x + x, at.y + y));
        return count;
    }
};

bool FailedRed(unsigned long rgb) { return rgb == 0xE03030; }
bool WaitingGreen(unsigned long rgb) { return rgb == 0x00E000; }

TEST_F(TaskListKeptTest, AWindowKilledWhileConvertingShowsItsListAtTheNextStart) {
    const fs::path sources = work_.path() / "sources";
    fs::create_directories(sources);
    testmedia::WriteSource(testmedia::LongLargeSource(), (sources / "long.avi").string());
    // A second source whose name is not UTF-8.
    const std::string other = "\xb9\xfa\xc7\xec.avi";
    fs::copy_file(testmedia::MediaPath("avi_mpeg4_mp3.avi"), sources / other);

    {
        Process window(WindowProgram({"long.avi", other}, sources), work_.path());
        const Window shown = ShownWindowOf(window);
        ASSERT_NE(shown, 0u) << window.Err();
        // Both rows kept as they are added and probed.
        ASSERT_TRUE(WaitUntil([&] {
            return KeptLineOf("long.avi").find(" width=") != std::string::npos &&
                   !KeptLineOf("%B9%FA%C7%EC.avi").empty();
        })) << ReadWholeFile(kept());
        ASSERT_TRUE(WaitForProbedRows(home(), 2)) << window.Err();
        const XPoint at = x_->ScreenPosition(shown);
        x_->Click(at.x + 599 + 20, at.y + 318 + 11);  // Start; the outputs go to the home folder
        ASSERT_TRUE(WaitUntil([&] {
            return KeptLineOf("long.avi").find(" state=1 ") != std::string::npos;
        })) << "the converting row was never kept\n"
            << ReadWholeFile(kept()) << window.Err();
        ::kill(window.pid(), SIGKILL);
        window.Wait(std::chrono::seconds(10));
    }
    fs::remove(sources / other);  // its source goes away while no window is open

    Process next(WindowProgram({}, work_.path()), work_.path());
    const Window shown = ShownWindowOf(next);
    ASSERT_NE(shown, 0u) << next.Err();
    // The list comes back: the converting row stopped; the other, unless it was converted
    // beside the first before the kill (done stays done), failed with its reason.
    const auto otherLine = [&] { return KeptLineOf("%B9%FA%C7%EC.avi"); };
    EXPECT_TRUE(WaitUntil([&] {
        return KeptLineOf("long.avi").find(" state=5 ") != std::string::npos &&
               (otherLine().find(" state=4 ") != std::string::npos ||
                otherLine().find(" state=3 ") != std::string::npos);
    })) << ReadWholeFile(kept());
    const bool otherFailed = otherLine().find(" state=4 ") != std::string::npos;
    if (otherFailed) {
        EXPECT_NE(otherLine().find("failure=the%20source%20file%20is%20gone"), std::string::npos)
            << otherLine();
    }
    EXPECT_TRUE(WaitUntil([&] {
        return ListPixelsWhere(shown, WaitingGreen) > 20 &&
               (!otherFailed || ListPixelsWhere(shown, FailedRed) > 20);
    })) << "the window does not show the kept rows";
}

}  // namespace
}  // namespace desktoptest
