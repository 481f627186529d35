// The window in the language chosen at start: the program's own Chinese, or English, in its
// title, its labels, its status texts, its task list's columns and the captions painted on its
// buttons, and a skin of each language beside the program (the desktop tests see the installed
// window paint it).
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/image.h>
#include <wx/listbase.h>
#include <wx/stattext.h>
#include <wx/translation.h>

#include "app/control_table.h"
#include "app/images.h"
#include "jobs/message_catalogue.h"
#include "jobs/messages.h"
#include "jobs/toolkit_messages.h"
#include "listctrl/download_list_ctrl.h"
#include "platform/ui_language.h"
#include "tests/app/dialog_fixture.h"

namespace {

using platform::UiLanguage;

const std::string kSourceDir = REELSMITH_SOURCE_DIR;  // holds image/

struct LanguageCase;

class WindowLanguageTest : public DialogFixture {
protected:
    void ExpectWindowIn(const LanguageCase& c);
    void ExpectButtonsIn(UiLanguage language);
    void TearDown() override {
        DialogFixture::TearDown();
        UseWindowLanguage(UiLanguage::kChinese, platform::CatalogFolder());  // as the others expect
    }
};

std::string Label(wxWindow* dialog, int id) {
    auto* text = wxDynamicCast(dialog->FindWindow(id), wxStaticText);
    return text ? std::string(text->GetLabel().utf8_str()) : "(none)";
}

// A point of the banner where the two skins' words differ, and the colour of each there.
struct SkinDifference {
    wxPoint at;
    wxColour chinese, english;
};
SkinDifference FindSkinDifference() {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage chinese(wxString::FromUTF8(kSourceDir + "/image/backbrnd.png"), wxBITMAP_TYPE_PNG);
    wxImage english(wxString::FromUTF8(kSourceDir + "/image/backbrnd_en.png"), wxBITMAP_TYPE_PNG);
    if (!chinese.IsOk() || !english.IsOk()) return {wxPoint(-1, -1), wxColour(), wxColour()};
    for (int y = 40; y < 60; ++y) {
        for (int x = 20; x < 300; ++x) {
            const wxColour a(chinese.GetRed(x, y), chinese.GetGreen(x, y), chinese.GetBlue(x, y));
            const wxColour b(english.GetRed(x, y), english.GetGreen(x, y), english.GetBlue(x, y));
            const int distance = std::abs(a.Red() - b.Red()) + std::abs(a.Green() - b.Green()) +
                                 std::abs(a.Blue() - b.Blue());
            if (distance > 200) return {wxPoint(x, y), a, b};
        }
    }
    return {wxPoint(-1, -1), wxColour(), wxColour()};
}

struct LanguageCase {
    UiLanguage language;
    const char* title;
    const char* format;   // the format panel's first caption
    const char* value;    // the resolution's value
    const char* ready;    // the status text
    const char* elapsed;  // the elapsed time
    const char* column;   // the task list's name column
};

void WindowLanguageTest::ExpectWindowIn(const LanguageCase& c) {
    const SkinDifference skin = FindSkinDifference();
    ASSERT_GE(skin.at.x, 0) << "the two skins paint the same banner";
    ASSERT_TRUE(UseWindowLanguage(c.language, platform::CatalogFolder()));
    ReelsmithDlg* dlg = Open(kSourceDir);
    EXPECT_EQ(std::string(dlg->GetTitle().utf8_str()), c.title);
    EXPECT_EQ(Label(dlg, ID_WXVIDEOFORMATSTATICTEXT), c.format);
    EXPECT_EQ(Label(dlg, ID_WXVIDEORESOLUTIONSTATIC), c.value);
    EXPECT_EQ(Label(dlg, ID_STATUSTEXT), c.ready);
    EXPECT_EQ(Label(dlg, ID_ELAPSEDTEXT), c.elapsed);
    // The words that are the same in both stay.
    EXPECT_EQ(Label(dlg, ID_WXSTATICTEXT4), "AVI");
    auto* list = wxDynamicCast(dlg->FindWindow(ID_WXLISTCTRL1), CDownloadListCtrl);
    ASSERT_NE(list, nullptr);
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    ASSERT_TRUE(list->GetColumn(1, column));
    EXPECT_EQ(std::string(column.GetText().utf8_str()), c.column);
    ExpectButtonsIn(c.language);
}

// Every skinned button shows the pictures of the window's language in each of its states; the
// captioned ones differ between the languages, so a button with the other language's words
// fails here.
void WindowLanguageTest::ExpectButtonsIn(UiLanguage language) {
    const UiLanguage other =
        language == UiLanguage::kEnglish ? UiLanguage::kChinese : UiLanguage::kEnglish;
    int captioned = 0;
    for (const ControlSpec& row : kControlTable) {
        if (row.kind != ControlKind::BitmapButton) continue;
        SCOPED_TRACE(row.name);
        auto* button = wxDynamicCast(dialog->FindWindow(row.id), wxBitmapButton);
        ASSERT_NE(button, nullptr);
        const Images& images = row.images;
        const struct {
            const char* state;
            wxBitmap shown;
            Art art;
        } states[] = {{"normal", button->GetBitmapLabel(), images.normal},
                      {"hover", button->GetBitmapCurrent(), images.hover},
                      {"disabled", button->GetBitmapDisabled(), images.disabled}};
        for (const auto& s : states) {
            if (s.art == Art::None) continue;
            EXPECT_TRUE(SamePixels(s.shown, ArtBitmap(s.art, language))) << s.state;
            if (kArtTable[static_cast<int>(s.art)].captioned) {
                ++captioned;
                EXPECT_FALSE(SamePixels(s.shown, ArtBitmap(s.art, other))) << s.state;
            }
        }
        // The looks made from those pictures: held down, and with the keyboard focus.
        const Art pressedFrom = images.hover != Art::None ? images.hover : images.normal;
        EXPECT_TRUE(
            SamePixels(button->GetBitmapPressed(), PressedLook(ArtBitmap(pressedFrom, language))));
        EXPECT_TRUE(SamePixels(button->GetBitmapFocus(),
                               FocusLook(ArtBitmap(images.normal, language),
                                         wxSize(row.size.width, row.size.height))));
    }
    EXPECT_EQ(captioned, 9) << "add files, start and stop in three states each";
}

TEST_F(WindowLanguageTest, EnglishTitleLabelsAndSkin) {
    ExpectWindowIn({UiLanguage::kEnglish, "Reelsmith Video Converter", "Format:", "Best resolution",
                    "Ready", "Elapsed time: 00:00:00", "File name"});
}

// The program's own texts, as under a Chinese locale and under C.
TEST_F(WindowLanguageTest, ChineseTitleLabelsAndSkin) {
    ExpectWindowIn({UiLanguage::kChinese, "\xE8\xA7\x86\xE9\xA2\x91\xE8\xBD\xAC\xE7\xA0\x81",
                    "\xE8\xBE\x93\xE5\x87\xBA\xE6\xA0\xBC\xE5\xBC\x8F:      ",
                    "\xE6\x9C\x80\xE4\xBC\x98\xE5\x88\x86\xE8\xBE\xA8\xE7\x8E\x87",
                    "\xE5\x87\x86\xE5\xA4\x87\xE5\xB0\xB1\xE7\xBB\xAA......",
                    "\xE5\xB7\xB2\xE7\x94\xA8\xE6\x97\xB6\xE9\x97\xB4: 00:00:00",
                    "\xE6\x96\x87\xE4\xBB\xB6\xE5\x90\x8D"});
}

// What software centres show: the window in the language of each screenshot, its banner painted
// with that language's skin (a screenshot made again under the other locale fails here).
TEST(ScreenshotLanguageTest, EachScreenshotShowsTheSkinOfItsLanguage) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    auto load = [](const char* file) {
        return wxImage(wxString::FromUTF8(kSourceDir + "/" + file), wxBITMAP_TYPE_PNG);
    };
    const wxImage chineseSkin = load("image/backbrnd.png"),
                  englishSkin = load("image/backbrnd_en.png");
    ASSERT_TRUE(chineseSkin.IsOk() && englishSkin.IsOk());
    const struct {
        const char* screenshot;
        const wxImage& skin;
    } cases[] = {{"desktop/screenshot.png", englishSkin},
                 {"desktop/screenshot_zh_CN.png", chineseSkin}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenshot);
        const wxImage shot = load(c.screenshot);
        ASSERT_TRUE(shot.IsOk());
        ASSERT_EQ(shot.GetSize(), c.skin.GetSize());
        int differing = 0, matching = 0;
        for (int y = 40; y < 60; ++y) {
            for (int x = 20; x < 300; ++x) {
                if (chineseSkin.GetRed(x, y) == englishSkin.GetRed(x, y)) continue;
                ++differing;
                matching += shot.GetRed(x, y) == c.skin.GetRed(x, y) &&
                            shot.GetGreen(x, y) == c.skin.GetGreen(x, y) &&
                            shot.GetBlue(x, y) == c.skin.GetBlue(x, y);
            }
        }
        ASSERT_GT(differing, 100) << "the two skins paint the same banner";
        EXPECT_EQ(matching, differing);
    }
}

// The window's texts (the toolkit's translations) and the command line's (the program's own
// reader) come from one catalogue and agree on every entry of it.
TEST_F(WindowLanguageTest, TheWindowAndTheCommandLineTranslateAlike) {
    const std::string path = platform::CatalogFolder() + "/" +
                             platform::CatalogName(UiLanguage::kChinese) +
                             "/LC_MESSAGES/reelsmith.mo";
    std::ifstream in(path, std::ios::binary);
    const auto catalogue = MessageCatalogue::Parse(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    ASSERT_NE(catalogue, nullptr) << path;
    ASSERT_GT(catalogue->Entries().size(), 20u);
    ASSERT_TRUE(UseWindowLanguage(UiLanguage::kChinese, platform::CatalogFolder()));
    for (const auto& [original, translation] : catalogue->Entries()) {
        SCOPED_TRACE(original);
        EXPECT_EQ(Translated(original.c_str()), translation);
        EXPECT_EQ(std::string(wxGetTranslation(wxString::FromUTF8(original)).utf8_str()),
                  translation);
    }
    EXPECT_EQ(TranslatedPlural("%d file is not a video it converts, left out",
                               "%d files are not videos it converts, left out", 2),
              std::string(wxGetTranslation("%d file is not a video it converts, left out",
                                           "%d files are not videos it converts, left out", 2)
                              .utf8_str()));
}

}  // namespace
