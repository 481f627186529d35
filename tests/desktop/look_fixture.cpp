/*
 * Reads the installed window's pixels from the X screen and compares them with the pictures this
 * build draws with: the installed skin PNG and the compiled-in button art. ButtonShows first finds
 * the points where two looks of a button differ, then ShowsPicture checks the screen against one
 * look at just those points, letting the picture sit a few pixels off the button's corner.
 * ShowsSkin samples four fixed points of the skin. The two waits poll these checks:
 * WaitUntilPainted for a painted window, WaitUntilRunEnded for the add-files button's usable look.
 */
#include "tests/desktop/look_fixture.h"

#include <algorithm>
#include <cstdlib>

#include "app/images.h"
#include "tests/desktop/process_fixture.h"

namespace desktoptest {

namespace {

// Packs a pixel into 0xRRGGBB, the form screen pixels are compared in here; e.g. red 0x10, green
// 0x30, blue 0xA0 gives 0x1030A0.
unsigned long Rgb(const wxImage& picture, int x, int y) {
    return (static_cast<unsigned long>(picture.GetRed(x, y)) << 16) |
           (picture.GetGreen(x, y) << 8) | picture.GetBlue(x, y);
}

// The id must be present in kControlTable, since the iterator that find_if returns is dereferenced
// unchecked.
const ControlSpec& Control(int id) {
    return *std::find_if(kControlTable.begin(), kControlTable.end(),
                         [id](const ControlSpec& row) { return row.id == id; });
}

}  // namespace

// Both edges of `within` are included, so it must lie inside both pictures; e.g. (10,20,30)
// against (12,15,30) is 2+5+0 = 7 apart, which distance 8 does not count.
std::vector<wxPoint> PointsWhereTheyDiffer(const wxImage& picture, const wxImage& other,
                                           const wxRect& within, int distance) {
    std::vector<wxPoint> points;
    for (int y = within.GetTop(); y <= within.GetBottom(); ++y) {
        for (int x = within.GetLeft(); x <= within.GetRight(); ++x) {
            const int apart = std::abs(picture.GetRed(x, y) - other.GetRed(x, y)) +
                              std::abs(picture.GetGreen(x, y) - other.GetGreen(x, y)) +
                              std::abs(picture.GetBlue(x, y) - other.GetBlue(x, y));
            if (apart > distance) points.emplace_back(x, y);
        }
    }
    return points;
}

bool ShowsPicture(XDisplay& x, XPoint corner, const wxImage& picture,
                  const std::vector<wxPoint>& points) {
    // The screen is grabbed once, kSlack pixels larger on every side, so each offset from -3 to +3
    // can be tried without reading again; point p at offset (dx,dy) lies at row p.y+dy+3, column
    // p.x+dx+3 of the grab.
    constexpr int kSlack = 3;
    const int width = picture.GetWidth() + 2 * kSlack, height = picture.GetHeight() + 2 * kSlack;
    const std::vector<unsigned long> screen =
        x.ScreenPixels(corner.x - kSlack, corner.y - kSlack, width, height);
    // A failed grab or an empty point list gives false, so two looks that never differ never count
    // as shown.
    if (screen.empty() || points.empty()) return false;
    // All 49 offsets are tried; the first where every point matches exactly wins.
    for (int dy = -kSlack; dy <= kSlack; ++dy) {
        for (int dx = -kSlack; dx <= kSlack; ++dx) {
            const bool all = std::all_of(points.begin(), points.end(), [&](const wxPoint& p) {
                return screen[(p.y + dy + kSlack) * width + p.x + dx + kSlack] ==
                       Rgb(picture, p.x, p.y);
            });
            if (all) return true;
        }
    }
    return false;
}

bool ButtonShows(XDisplay& x, Window window, int id, const wxImage& look, const wxImage& other) {
    const ControlSpec& button = Control(id);
    // Inside the two pixels wide focus ring, within both pictures and the button. Inside its
    // edge a button's looks may differ only a little (a lighter shade under the pointer): the
    // screen shows the pictures' colours exactly, so a small difference tells them apart.
    const int width = std::min({look.GetWidth(), other.GetWidth(), button.size.width});
    const int height = std::min({look.GetHeight(), other.GetHeight(), button.size.height});
    // The rectangle drops three pixels on each side: a 41x23 button gives x 3..37 and y 3..19;
    // distance 8 still catches a slightly lighter shade.
    const std::vector<wxPoint> points =
        PointsWhereTheyDiffer(look, other, wxRect(3, 3, width - 6, height - 6), 8);
    // Control table positions are relative to the window, so its screen position is added.
    const XPoint at = x.ScreenPosition(window);
    return ShowsPicture(x,
                        XPoint{static_cast<short>(at.x + button.position.x),
                               static_cast<short>(at.y + button.position.y)},
                        look, points);
}

bool ButtonShows(XDisplay& x, Window window, int id, Art look, Art other,
                 platform::UiLanguage language) {
    return ButtonShows(x, window, id, wxImage(ArtXpm(look, language)),
                       wxImage(ArtXpm(other, language)));
}

// The PNG handler is registered only when missing; a skin that fails to load comes back not ok,
// which ShowsSkin reports as not shown.
wxImage InstalledSkin(platform::UiLanguage language) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    const char* name =
        language == platform::UiLanguage::kEnglish ? "backbrnd_en.png" : "backbrnd.png";
    wxImage skin;
    skin.LoadFile((Installed().prefix / "lib/reelsmith/image" / name).string(), wxBITMAP_TYPE_PNG);
    return skin;
}

bool ShowsSkin(XDisplay& x, Window window, const wxImage& skin) {
    if (!skin.IsOk()) return false;
    const XPoint at = x.ScreenPosition(window);
    // Each point is read at the same coordinates in the skin, which assumes the skin is drawn from
    // the window's top-left corner.
    const struct { int x, y; } places[] = {{200, 30}, {450, 60}, {600, 20}, {700, 570}};
    return std::all_of(std::begin(places), std::end(places), [&](const auto& p) {
        return x.ScreenPixel(at.x + p.x, at.y + p.y) == Rgb(skin, p.x, p.y);
    });
}

// The skin is loaded once before polling, so each poll only reads the screen.
bool WaitUntilPainted(XDisplay& x, Window window, platform::UiLanguage language) {
    const wxImage skin = InstalledSkin(language);
    return WaitUntil([&] { return x.Viewable(window) && ShowsSkin(x, window, skin); });
}

// The disabled add-files art is the look to tell apart; 30 seconds leave room for a stopped
// conversion still finishing.
bool WaitUntilRunEnded(XDisplay& x, Window window, platform::UiLanguage language) {
    const wxImage usable(ArtXpm(Art::AddFileNormal, language));
    const wxImage unusable(ArtXpm(Art::AddFileDisabled, language));
    return WaitUntil([&] { return ButtonShows(x, window, ID_WXBUTTON1, usable, unusable); },
                     std::chrono::seconds(30));
}

}  // namespace desktoptest
