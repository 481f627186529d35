// The compiled-in pictures and the skin: present, of the sizes the dialog lays them out in,
// and the skin coloured like the labels that sit on it.
#include <gtest/gtest.h>
#include <wx/image.h>

#include "app/control_table.h"
#include "app/images.h"
#include "tests/app/dialog_fixture.h"

namespace {

TEST(ArtworkTest, EveryPictureLoadsInItsSize) {
    for (const ArtSpec& row : kArtTable) {
        const wxBitmap bitmap = ArtBitmap(row.art);
        ASSERT_TRUE(bitmap.IsOk()) << row.name;
        EXPECT_EQ(bitmap.GetSize(), wxSize(row.size.width, row.size.height)) << row.name;
    }
}

// The three states of a button differ, so a person sees the pointer over it and sees when
// it cannot be used.
TEST(ArtworkTest, ButtonStatesLookDifferent) {
    for (const ControlSpec& row : kControlTable) {
        if (row.kind != ControlKind::BitmapButton) continue;
        const wxBitmap normal = ArtBitmap(row.images.normal);
        EXPECT_FALSE(SamePixels(normal, ArtBitmap(row.images.hover))) << row.name;
        if (row.images.disabled != Art::None) {
            EXPECT_FALSE(SamePixels(normal, ArtBitmap(row.images.disabled))) << row.name;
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
