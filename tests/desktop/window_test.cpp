// The installed window program on a display of its own: it starts from its installed place and
// paints its skin, refuses options it does not know, and a second start hands its files to the
// window that is open instead of opening another one.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>

#include "app/control_table.h"
#include "app/images.h"
#include "platform/ui_language.h"
#include "tests/desktop/look_fixture.h"
#include "tests/desktop/window_suite.h"
#include "tests/media/test_media.h"

namespace desktoptest {
namespace {

constexpr int kWidth = 730, kHeight = 580;

class WindowTest : public InstalledWindowSuite {
protected:
    // Waits for the one window of `program` and returns it (0 when none came).
    Window OnlyWindowOf(Process& program) {
        std::vector<Window> windows;
        WaitUntil([&] {
            windows = x_->WindowsOf(program.pid());
            return !windows.empty() || !program.Running();
        });
        return windows.size() == 1 ? windows[0] : 0;
    }
    // The colours of the task list's inside, as a person would see them.
    std::vector<unsigned long> ListPixels(Window window) {
        const XPoint at = x_->ScreenPosition(window);
        std::vector<unsigned long> pixels;
        for (int y = 153; y < 305; y += 3)
            for (int x = 20; x < 700; x += 5) pixels.push_back(x_->ScreenPixel(at.x + x, at.y + y));
        return pixels;
    }
};

TEST_F(WindowTest, StartsFromItsInstalledPlaceWithItsSkinAndClosesByItsButton) {
    Process window(WindowProgram({}), work_.path());
    const Window shown = OnlyWindowOf(window);
    ASSERT_NE(shown, 0u) << window.Err();
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(x_->get(), shown, &attributes));
    EXPECT_EQ(attributes.width, kWidth);
    EXPECT_EQ(attributes.height, kHeight);

    // The skin beside the installed program, where only the skin paints.
    ASSERT_TRUE(InstalledSkin().IsOk());
    EXPECT_TRUE(WaitUntilPainted(*x_, shown))
        << "the skin beside the installed program was not painted";

    const XPoint at = x_->ScreenPosition(shown);
    x_->Click(at.x + 696 + 11, at.y + 5 + 9);  // the close button
    EXPECT_EQ(window.Wait(std::chrono::seconds(10)), 0) << window.Err();
}

// The locale chooses the window's language when it starts: its title (which the desktop's
// panels show), the skin with the painted words of that language and the buttons' captions.
TEST_F(WindowTest, SpeaksTheLocalesLanguageInItsTitleSkinAndButtons) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    const fs::path images = Installed().prefix / "lib/reelsmith/image";
    wxImage chinese, english;
    ASSERT_TRUE(chinese.LoadFile((images / "backbrnd.png").string(), wxBITMAP_TYPE_PNG));
    ASSERT_TRUE(english.LoadFile((images / "backbrnd_en.png").string(), wxBITMAP_TYPE_PNG));
    // The add-file button at rest, and the points of its caption where the languages differ
    // (inside the ring that a focused button shows).
    using platform::UiLanguage;
    const wxImage chineseButton(ArtXpm(Art::AddFileNormal, UiLanguage::kChinese));
    const wxImage englishButton(ArtXpm(Art::AddFileNormal, UiLanguage::kEnglish));
    ASSERT_TRUE(chineseButton.IsOk() && englishButton.IsOk());
    const std::vector<wxPoint> captionPoints =
        PointsWhereTheyDiffer(chineseButton, englishButton, wxRect(40, 4, 86, 20));
    ASSERT_GE(captionPoints.size(), 20u) << "the two add-file pictures have the same caption";
    const ControlSpec& addFiles =
        *std::find_if(kControlTable.begin(), kControlTable.end(),
                      [](const ControlSpec& row) { return row.id == ID_WXBUTTON1; });
    const struct {
        const char* locale;
        const char* title;
        const wxImage& skin;
        const wxImage& button;
    } cases[] = {{"en_US.UTF-8", "Reelsmith Video Converter", english, englishButton},
                 {"zh_CN.UTF-8", "\xE8\xA7\x86\xE9\xA2\x91\xE8\xBD\xAC\xE7\xA0\x81", chinese,
                  chineseButton}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        Process::Options options = WindowProgram({});
        options.environment = InLocale(c.locale, options.environment);
        Process window(options, work_.path());
        const Window shown = OnlyWindowOf(window);
        ASSERT_NE(shown, 0u) << window.Err();
        ASSERT_TRUE(WaitUntil([&] { return x_->Viewable(shown); }));
        EXPECT_TRUE(WaitUntil([&] { return x_->Utf8Property(shown, "_NET_WM_NAME") == c.title; }))
            << x_->Utf8Property(shown, "_NET_WM_NAME");
        // The banner's headline, where the two skins' words differ.
        const XPoint at = x_->ScreenPosition(shown);
        std::vector<std::pair<int, int>> differing;
        for (int y = 40; y < 60 && differing.size() < 40; ++y)
            for (int x = 20; x < 300 && differing.size() < 40; x += 3)
                if (chinese.GetRed(x, y) != english.GetRed(x, y)) differing.emplace_back(x, y);
        ASSERT_FALSE(differing.empty());
        EXPECT_TRUE(WaitUntil([&] {
            for (const auto& [x, y] : differing) {
                const unsigned long want = (c.skin.GetRed(x, y) << 16) |
                                           (c.skin.GetGreen(x, y) << 8) | c.skin.GetBlue(x, y);
                if (x_->ScreenPixel(at.x + x, at.y + y) != want) return false;
            }
            return true;
        })) << "the window does not show the skin of its language";
        x_->MovePointer(at.x + 400, at.y + 400);  // over no button
        const XPoint button{static_cast<short>(at.x + addFiles.position.x),
                            static_cast<short>(at.y + addFiles.position.y)};
        EXPECT_TRUE(WaitUntil([&] { return ShowsPicture(*x_, button, c.button, captionPoints); }))
            << "the add-file button does not show the caption of the window's language";
        x_->Click(at.x + 696 + 11, at.y + 5 + 9);  // the close button
        EXPECT_EQ(window.Wait(std::chrono::seconds(10)), 0) << window.Err();
    }
}

TEST_F(WindowTest, RefusesAnOptionItDoesNotKnowWithoutOpeningAWindow) {
    Process window(WindowProgram({"--frobnicate", "a.avi"}), work_.path());
    EXPECT_EQ(window.Wait(std::chrono::seconds(20)), 2);
    EXPECT_NE(window.Err().find("--frobnicate"), std::string::npos) << window.Err();
}

TEST_F(WindowTest, SecondStartHandsItsFilesToTheOpenWindow) {
    Process first(WindowProgram({}), work_.path());
    const Window shown = OnlyWindowOf(first);
    ASSERT_NE(shown, 0u) << first.Err();
    ASSERT_TRUE(WaitUntilPainted(*x_, shown));
    std::vector<unsigned long> emptyList;
    ASSERT_TRUE(WaitUntilSteady([&] { return emptyList = ListPixels(shown); }))
        << "the empty list kept changing";

    // From another working folder, with a relative name, as a file manager or shell would.
    const fs::path media = testmedia::MediaDir();
    Process second(WindowProgram({"avi_mpeg4_mp3.avi"}, media), work_.path());
    EXPECT_EQ(second.Wait(std::chrono::seconds(20)), 0) << second.Err();
    EXPECT_TRUE(x_->AllWindowsOf(second.pid()).empty());

    // The first window shows a task for the file now: its list has a row.
    EXPECT_TRUE(WaitUntil([&] { return ListPixels(shown) != emptyList; }))
        << "no task arrived in the open window";
    EXPECT_EQ(x_->WindowsOf(first.pid()).size(), 1u);
    EXPECT_TRUE(first.Running());
}

// The skin's buttons show that they are held down: the look under a pressed button is neither
// its resting look nor its look under the pointer, and the hover look returns when the
// pointer leaves it held down and comes back released.
TEST_F(WindowTest, ButtonsShowAPressedState) {
    Process program(WindowProgram({}), work_.path());
    const Window shown = OnlyWindowOf(program);
    ASSERT_NE(shown, 0u) << program.Err();
    ASSERT_TRUE(WaitUntilPainted(*x_, shown));
    const XPoint at = x_->ScreenPosition(shown);
    // The remove-all button (an empty list: a click would do nothing), and the looks it has.
    const wxImage normal(ArtXpm(Art::DeleteAllNormal)), hovered(ArtXpm(Art::DeleteAllHover));
    const wxImage held = PressedLook(wxBitmap(hovered)).ConvertToImage();
    const int left = at.x + 655, top = at.y + 98;
    auto look = [&] {
        std::vector<unsigned long> pixels;
        for (int y = 2; y < 23; y += 2)
            for (int x = 2; x < 28; x += 2) pixels.push_back(x_->ScreenPixel(left + x, top + y));
        return pixels;
    };
    // What the button shows once it has drawn `expected` (rather than `before`).
    auto lookOnceShowing = [&](const wxImage& expected, const wxImage& before, const char* what) {
        EXPECT_TRUE(WaitUntil([&] {
            return ButtonShows(*x_, shown, ID_WXBITMAPBUTTON2, expected, before);
        })) << "the button never showed its "
            << what << " look";
        return look();
    };
    x_->MovePointer(at.x + 400, at.y + 400);
    const std::vector<unsigned long> resting = lookOnceShowing(normal, hovered, "resting");
    x_->MovePointer(left + 15, top + 12);
    const std::vector<unsigned long> hover = lookOnceShowing(hovered, normal, "hover");
    x_->Press();
    const std::vector<unsigned long> pressed = lookOnceShowing(held, hovered, "pressed");
    x_->MovePointer(at.x + 400, at.y + 400);  // leave before letting go: no click
    x_->Release();
    lookOnceShowing(normal, held, "resting");
    x_->MovePointer(left + 15, top + 12);
    const std::vector<unsigned long> hoverAgain = lookOnceShowing(hovered, normal, "hover");

    EXPECT_NE(hover, resting);
    EXPECT_NE(pressed, resting);
    EXPECT_NE(pressed, hover);
    EXPECT_EQ(hoverAgain, hover);
}

// A start that finds a lock whose program is gone (it was killed) opens its window as usual,
// and later starts reach this new window.
TEST_F(WindowTest, LockOfAProgramThatDiedDoesNotKeepTheWindowAway) {
    {
        Process killed(WindowProgram({}), work_.path());
        ASSERT_NE(OnlyWindowOf(killed), 0u) << killed.Err();
    }  // SIGKILL: the lock and the socket stay behind
    Process next(WindowProgram({}), work_.path());
    ASSERT_NE(OnlyWindowOf(next), 0u) << next.Err();
    Process third(WindowProgram({}), work_.path());
    EXPECT_EQ(third.Wait(std::chrono::seconds(20)), 0) << third.Err();
    EXPECT_TRUE(x_->AllWindowsOf(third.pid()).empty());
}

// Ctrl+C or SIGTERM (a desktop logout) while the window converts: the conversion in hand stops
// as Stop stops it, leaving its complete file converted so far; the next file is not started;
// no partial file is left; the window closes and the program ends with 128 + the signal. With
// nothing converting, the window closes at once the same way.
TEST_F(WindowTest, StopSignalsEndTheRunAndTheProgram) {
    const fs::path sources = work_.path() / "sources";
    fs::create_directories(sources);
    testmedia::WriteSource(testmedia::LongLargeSource(), (sources / "long.avi").string());
    fs::copy_file(sources / "long.avi", sources / "second.avi");

    // One conversion at a time, so that the second file shows whether a stopped run starts
    // the next one.
    fs::create_directories(home() / ".config/reelsmith");
    std::ofstream(home() / ".config/reelsmith/settings") << "[Reelsmith]\nConversionsAtOnce=1\n";
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        for (const auto& entry : fs::directory_iterator(home()))
            if (entry.path().extension() == ".avi") fs::remove(entry.path());
        Process window(WindowProgram({"long.avi", "second.avi"}, sources), work_.path());
        const Window shown = OnlyWindowOf(window);
        ASSERT_NE(shown, 0u) << window.Err();
        ASSERT_TRUE(WaitUntil([&] { return x_->Viewable(shown); }));
        ASSERT_TRUE(WaitForProbedRows(home(), 2)) << window.Err();
        const XPoint at = x_->ScreenPosition(shown);
        x_->Click(at.x + 599 + 20, at.y + 318 + 11);  // Start; the outputs go to the home folder
        const auto partialGrown = [&] {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(home(), error))
                if (entry.path().extension() == ".part" &&
                    fs::file_size(entry.path(), error) > 200000)
                    return true;
            return false;
        };
        ASSERT_TRUE(WaitUntil(partialGrown)) << "the conversion never got going\n" << window.Err();
        ::kill(window.pid(), signal);
        EXPECT_EQ(window.Wait(std::chrono::seconds(30)), 128 + signal) << window.Err();

        std::set<std::string> left;
        for (const auto& entry : fs::directory_iterator(home()))
            if (entry.is_regular_file()) left.insert(entry.path().filename().string());
        EXPECT_EQ(left.count("long.avi"), 1u);
        EXPECT_EQ(left.count("second.avi"), 0u) << "the next file was started";
        for (const std::string& name : left) EXPECT_NE(fs::path(name).extension(), ".part") << name;
        const testmedia::FileFacts facts = testmedia::ReadFacts((home() / "long.avi").string());
        EXPECT_EQ(facts.open_error, 0);
        ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
        EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->decode_errors, 0);
        EXPECT_LT(facts.duration / 1e6, 29.0) << "it converted to the end";
    }

    // Nothing converting: the window closes at once.
    Process idle(WindowProgram({}), work_.path());
    ASSERT_NE(OnlyWindowOf(idle), 0u) << idle.Err();
    ::kill(idle.pid(), SIGINT);
    EXPECT_EQ(idle.Wait(std::chrono::seconds(20)), 128 + SIGINT) << idle.Err();
}

}  // namespace
}  // namespace desktoptest
