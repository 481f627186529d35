// The compiled-in pictures and the skin: present in each language, of the sizes the dialog lays
// them out in, and the skin coloured like the labels that sit on it.
#include <gtest/gtest.h>
#include <wx/image.h>

#include "app/control_table.h"
#include "app/images.h"
#include "tests/app/dialog_fixture.h"

namespace {

using platform::UiLanguage;

constexpr UiLanguage kLanguages[] = {UiLanguage::kChinese, UiLanguage::kEnglish};

TEST(ArtworkTest, EveryPictureLoadsInItsSize) {
    for (const UiLanguage language : kLanguages) {
        for (const ArtSpec& row : kArtTable) {
            const wxBitmap bitmap = ArtBitmap(row.art, language);
            ASSERT_TRUE(bitmap.IsOk()) << row.name;
            EXPECT_EQ(bitmap.GetSize(), wxSize(row.size.width, row.size.height)) << row.name;
        }
    }
}

// A picture with painted words has its own English one; a picture without words is the same
// in both languages. The program's own pictures are the ones given without a language.
TEST(ArtworkTest, OnlyCaptionedPicturesChangeWithTheLanguage) {
    for (const ArtSpec& row : kArtTable) {
        const wxBitmap chinese = ArtBitmap(row.art, UiLanguage::kChinese);
        const wxBitmap english = ArtBitmap(row.art, UiLanguage::kEnglish);
        EXPECT_EQ(SamePixels(chinese, english), !row.captioned) << row.name;
        EXPECT_TRUE(SamePixels(ArtBitmap(row.art), chinese)) << row.name;
    }
}

// The three states of a button differ, so a person sees the pointer over it and sees when
// it cannot be used.
TEST(ArtworkTest, ButtonStatesLookDifferent) {
    for (const UiLanguage language : kLanguages) {
        for (const ControlSpec& row : kControlTable) {
            if (row.kind != ControlKind::BitmapButton) continue;
            const wxBitmap normal = ArtBitmap(row.images.normal, language);
            EXPECT_FALSE(SamePixels(normal, ArtBitmap(row.images.hover, language))) << row.name;
            if (row.images.disabled != Art::None) {
                EXPECT_FALSE(SamePixels(normal, ArtBitmap(row.images.disabled, language)))
                    << row.name;
            }
        }
    }
    EXPECT_FALSE(SamePixels(ArtBitmap(Art::StatusReady), ArtBitmap(Art::StatusBusy)));
}

class SkinTest : public DialogFixture {};

TEST_F(SkinTest, MatchesTheLabelsOnIt) {
    wxImage::AddHandler(new wxPNGHandler);
    wxImage skin(std::string(REELSMITH_SOURCE_DIR) + "/image/backbrnd.png", wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(skin.IsOk());
    ASSERT_EQ(skin.GetSize(), wxSize(730, 580));
    ReelsmithDlg* dlg = Open(REELSMITH_SOURCE_DIR, false);
    for (const ControlSpec& row : kControlTable) {
        if (row.kind != ControlKind::StaticText) continue;
        wxRect box = dlg->FindWindow(row.id)->GetRect();
        box.width = std::min(box.width, 500);  // the output folder may be long
        const Rgb background = row.style.background.value();
        const wxColour want(background.r, background.g, background.b);
        for (wxPoint corner :
             {box.GetTopLeft(), box.GetTopRight(), box.GetBottomLeft(), box.GetBottomRight()}) {
            const wxColour got(skin.GetRed(corner.x, corner.y), skin.GetGreen(corner.x, corner.y),
                               skin.GetBlue(corner.x, corner.y));
            EXPECT_EQ(got, want) << row.id << " at " << corner.x << "," << corner.y;
        }
    }
}

}  // namespace
