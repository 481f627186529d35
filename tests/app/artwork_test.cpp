// The compiled-in pictures and the skin: present, of the sizes the dialog lays them out in,
// and the skin coloured like the labels that sit on it.
#include <gtest/gtest.h>
#include <wx/image.h>

#include "app/control_table.h"
#include "app/images.h"
#include "tests/app/dialog_fixture.h"

namespace {

TEST(ArtworkTest, EveryPictureLoadsInItsSize) {
    for (const ArtSpec& spec : kArtTable) {
        const wxBitmap bitmap = ArtBitmap(spec.art);
        ASSERT_TRUE(bitmap.IsOk()) << spec.name;
        EXPECT_EQ(bitmap.GetSize(), wxSize(spec.size.width, spec.size.height)) << spec.name;
    }
}

// The three states of a button differ, so a person sees the pointer over it and sees when
// it cannot be used.
TEST(ArtworkTest, ButtonStatesLookDifferent) {
    for (const ControlSpec& spec : kControlTable) {
        if (spec.kind != ControlKind::BitmapButton) continue;
        const wxBitmap normal = ArtBitmap(spec.images.normal);
        EXPECT_FALSE(SamePixels(normal, ArtBitmap(spec.images.hover))) << spec.name;
        if (spec.images.disabled != Art::None) {
            EXPECT_FALSE(SamePixels(normal, ArtBitmap(spec.images.disabled))) << spec.name;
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
    for (const ControlSpec& spec : kControlTable) {
        if (spec.kind != ControlKind::StaticText) continue;
        wxRect box = dlg->FindWindow(spec.id)->GetRect();
        box.width = std::min(box.width, 500);  // the output folder may be long
        const Rgb background = spec.style.background.value();
        const wxColour want(background.r, background.g, background.b);
        for (wxPoint corner :
             {box.GetTopLeft(), box.GetTopRight(), box.GetBottomLeft(), box.GetBottomRight()}) {
            const wxColour got(skin.GetRed(corner.x, corner.y), skin.GetGreen(corner.x, corner.y),
                               skin.GetBlue(corner.x, corner.y));
            EXPECT_EQ(got, want) << spec.id << " at " << corner.x << "," << corner.y;
        }
    }
}

}  // namespace
