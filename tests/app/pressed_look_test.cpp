// The pressed look of the skin's buttons, made from the look under the pointer.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/image.h>

#include "app/images.h"

namespace {

// A 3 x 2 picture: a red, green and blue top row; a grey, transparent (mask) and white bottom.
wxBitmap Fixture() {
    wxImage image(3, 2);
    const unsigned char colours[6][3] = {{200, 0, 0},     {0, 200, 0},   {0, 0, 200},
                                         {100, 100, 100}, {255, 0, 255}, {255, 255, 255}};
    for (int i = 0; i < 6; ++i)
        image.SetRGB(i % 3, i / 3, colours[i][0], colours[i][1], colours[i][2]);
    image.SetMaskColour(255, 0, 255);
    return wxBitmap(image);
}

TEST(PressedLookTest, SinksOnePixelAndDarkensButKeepsTransparency) {
    const wxImage pressed = PressedLook(Fixture()).ConvertToImage();
    ASSERT_EQ(pressed.GetSize(), wxSize(3, 2));
    const struct {
        int x, y;
        int r, g, b;  // -1: transparent
    } expected[] = {
        {0, 0, 170, 0, 0}, {1, 0, 170, 0, 0}, {2, 0, 0, 170, 0},  // the top row repeats
        {0, 1, 170, 0, 0}, {1, 1, 170, 0, 0}, {2, 1, 0, 170, 0},  // from one up and left
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(::testing::Message() << "at " << e.x << "," << e.y);
        EXPECT_EQ(pressed.GetRed(e.x, e.y), e.r);
        EXPECT_EQ(pressed.GetGreen(e.x, e.y), e.g);
        EXPECT_EQ(pressed.GetBlue(e.x, e.y), e.b);
    }

    // A transparent pixel moves with the picture and stays transparent: (0,1) of a 2 x 3
    // picture shows at (0,2) and, the left column repeating, at (1,2).
    wxImage tall(2, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) tall.SetRGB(x, y, 40, 40, 40);
    tall.SetRGB(0, 0, 10, 20, 30);
    tall.SetRGB(0, 1, 255, 0, 255);
    tall.SetMaskColour(255, 0, 255);
    const wxImage sunk = PressedLook(wxBitmap(tall)).ConvertToImage();
    ASSERT_TRUE(sunk.HasMask());
    for (const wxPoint& p : {wxPoint(0, 2), wxPoint(1, 2)})
        EXPECT_TRUE(sunk.IsTransparent(p.x, p.y));
    for (const wxPoint& p : {wxPoint(0, 0), wxPoint(1, 0), wxPoint(0, 1), wxPoint(1, 1)})
        EXPECT_FALSE(sunk.IsTransparent(p.x, p.y));
    EXPECT_EQ(sunk.GetRed(1, 1), 10 * 85 / 100);
    EXPECT_EQ(sunk.GetBlue(1, 1), 30 * 85 / 100);
    EXPECT_FALSE(PressedLook(wxBitmap()).IsOk());
}

}  // namespace
