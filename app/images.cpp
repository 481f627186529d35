/*
 * Maps each Art value to XPM data compiled into the program, builds toolkit bitmaps from it, and
 * derives the pressed and focused button looks by pixel work on a wxImage. ArtXpm asks the
 * English-captioned table first when English is wanted and falls back to the program's own table,
 * so uncaptioned pictures serve both languages. PressedLook and FocusLook return a new bitmap and
 * leave the one passed in untouched.
 */
#include "app/images.h"

#include <algorithm>

#include <wx/image.h>

// clang-format off
#include "app/images/min_normal.xpm"
#include "app/images/min_hover.xpm"
#include "app/images/close_normal.xpm"
#include "app/images/close_hover.xpm"
#include "app/images/add_file_normal.xpm"
#include "app/images/add_file_hover.xpm"
#include "app/images/add_file_disabled.xpm"
#include "app/images/delete_normal.xpm"
#include "app/images/delete_hover.xpm"
#include "app/images/delete_disabled.xpm"
#include "app/images/delete_all_normal.xpm"
#include "app/images/delete_all_hover.xpm"
#include "app/images/delete_all_disabled.xpm"
#include "app/images/folder_normal.xpm"
#include "app/images/folder_hover.xpm"
#include "app/images/folder_disabled.xpm"
#include "app/images/start_normal.xpm"
#include "app/images/start_hover.xpm"
#include "app/images/start_disabled.xpm"
#include "app/images/stop_normal.xpm"
#include "app/images/stop_hover.xpm"
#include "app/images/stop_disabled.xpm"
#include "app/images/status_ready.xpm"
#include "app/images/status_busy.xpm"
#include "app/images/app_icon.xpm"
#include "app/images/add_file_normal_en.xpm"
#include "app/images/add_file_hover_en.xpm"
#include "app/images/add_file_disabled_en.xpm"
#include "app/images/start_normal_en.xpm"
#include "app/images/start_hover_en.xpm"
#include "app/images/start_disabled_en.xpm"
#include "app/images/stop_normal_en.xpm"
#include "app/images/stop_hover_en.xpm"
#include "app/images/stop_disabled_en.xpm"
// clang-format on

namespace {

// The captioned pictures with English words, or null for a picture that has none.
const char* const* EnglishXpm(Art art) {
    // Only the nine add-file, start and stop looks have English versions; every other value,
    // Art::None included, gives null so that ArtXpm falls back.
    switch (art) {
        case Art::AddFileNormal:
            return add_file_normal_en_xpm;
        case Art::AddFileHover:
            return add_file_hover_en_xpm;
        case Art::AddFileDisabled:
            return add_file_disabled_en_xpm;
        case Art::StartNormal:
            return start_normal_en_xpm;
        case Art::StartHover:
            return start_hover_en_xpm;
        case Art::StartDisabled:
            return start_disabled_en_xpm;
        case Art::StopNormal:
            return stop_normal_en_xpm;
        case Art::StopHover:
            return stop_hover_en_xpm;
        case Art::StopDisabled:
            return stop_disabled_en_xpm;
        default:
            return nullptr;
    }
}

// The program's own pictures, with Chinese words where they have any.
const char* const* OwnXpm(Art art) {
    // Art::None and any value not listed give null, which ArtBitmap turns into an empty bitmap.
    switch (art) {
        case Art::MinNormal:
            return min_normal_xpm;
        case Art::MinHover:
            return min_hover_xpm;
        case Art::CloseNormal:
            return close_normal_xpm;
        case Art::CloseHover:
            return close_hover_xpm;
        case Art::AddFileNormal:
            return add_file_normal_xpm;
        case Art::AddFileHover:
            return add_file_hover_xpm;
        case Art::AddFileDisabled:
            return add_file_disabled_xpm;
        case Art::DeleteNormal:
            return delete_normal_xpm;
        case Art::DeleteHover:
            return delete_hover_xpm;
        case Art::DeleteDisabled:
            return delete_disabled_xpm;
        case Art::DeleteAllNormal:
            return delete_all_normal_xpm;
        case Art::DeleteAllHover:
            return delete_all_hover_xpm;
        case Art::DeleteAllDisabled:
            return delete_all_disabled_xpm;
        case Art::FolderNormal:
            return folder_normal_xpm;
        case Art::FolderHover:
            return folder_hover_xpm;
        case Art::FolderDisabled:
            return folder_disabled_xpm;
        case Art::StartNormal:
            return start_normal_xpm;
        case Art::StartHover:
            return start_hover_xpm;
        case Art::StartDisabled:
            return start_disabled_xpm;
        case Art::StopNormal:
            return stop_normal_xpm;
        case Art::StopHover:
            return stop_hover_xpm;
        case Art::StopDisabled:
            return stop_disabled_xpm;
        case Art::StatusReady:
            return status_ready_xpm;
        case Art::StatusBusy:
            return status_busy_xpm;
        case Art::AppIcon:
            return app_icon_xpm;
        default:
            return nullptr;
    }
}

}  // namespace

const char* const* ArtXpm(Art art, platform::UiLanguage language) {
    if (language == platform::UiLanguage::kEnglish) {
        // An English request for an uncaptioned picture, such as Art::FolderNormal, gets null here
        // and continues to the program's own table.
        if (const char* const* english = EnglishXpm(art)) return english;
    }
    return OwnXpm(art);
}

wxBitmap ArtBitmap(Art art, platform::UiLanguage language) {
    const char* const* xpm = ArtXpm(art, language);
    // An empty bitmap is invalid, and the two look functions pass such a bitmap straight back as
    // another invalid one.
    return xpm ? wxBitmap(xpm) : wxBitmap();
}

wxBitmap PressedLook(const wxBitmap& picture) {
    if (!picture.IsOk()) return wxBitmap();
    const wxImage source = picture.ConvertToImage();
    // Reads come from the unchanged source and writes go to the copy, so a pixel that has already
    // been shifted is never read again.
    wxImage pressed = source.Copy();
    const int width = source.GetWidth(), height = source.GetHeight();
    const bool masked = source.HasMask();
    // In a masked picture this colour marks the see-through pixels; they are copied unshaded so
    // that they still match the mask and stay transparent.
    const unsigned char maskR = source.GetMaskRed(), maskG = source.GetMaskGreen(),
                        maskB = source.GetMaskBlue();
    constexpr int kShadePercent = 85;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each pixel takes its upper-left neighbour, which moves the picture one pixel down
            // and right; clamping at 0 repeats the edge, so (0,5) reads (0,4) and (3,0) reads
            // (2,0).
            const int fromX = std::max(x - 1, 0), fromY = std::max(y - 1, 0);
            const unsigned char r = source.GetRed(fromX, fromY), g = source.GetGreen(fromX, fromY),
                                b = source.GetBlue(fromX, fromY);
            if (masked && r == maskR && g == maskG && b == maskB) {
                pressed.SetRGB(x, y, r, g, b);
            } else {
                // Each channel drops to 85 percent in integer arithmetic, so 200 becomes 170 and
                // 255 becomes 216.
                pressed.SetRGB(x, y, r * kShadePercent / 100, g * kShadePercent / 100,
                               b * kShadePercent / 100);
            }
            // Alpha is shifted together with the colour, so soft edges move with the picture.
            if (source.HasAlpha()) pressed.SetAlpha(x, y, source.GetAlpha(fromX, fromY));
        }
    }
    return wxBitmap(pressed);
}

wxBitmap FocusLook(const wxBitmap& picture, const wxSize& shown) {
    if (!picture.IsOk()) return wxBitmap();
    wxImage ringed = picture.ConvertToImage();
    const int width = ringed.GetWidth(), height = ringed.GetHeight();
    // The visible part is centred: a picture 40 wide in a button 32 wide gives left (40-32)/2 = 4
    // and right 4+32-1 = 35, while a picture 20 wide gives left 0 and right 19.
    const int left = std::max((width - shown.x) / 2, 0), top = std::max((height - shown.y) / 2, 0);
    const int right = std::min(left + shown.x, width) - 1;
    const int bottom = std::min(top + shown.y, height) - 1;
    const Rgb ring = kFocusRingColour;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            // A pixel lies on the ring when it is within kFocusRingWidth of any edge of that
            // rectangle; with a width of 2, columns left, left+1, right-1 and right are drawn.
            const bool onRing = x - left < kFocusRingWidth || right - x < kFocusRingWidth ||
                                y - top < kFocusRingWidth || bottom - y < kFocusRingWidth;
            if (!onRing) continue;
            ringed.SetRGB(x, y, ring.r, ring.g, ring.b);
            // Made opaque so that the ring shows where the picture was see-through.
            if (ringed.HasAlpha()) ringed.SetAlpha(x, y, wxIMAGE_ALPHA_OPAQUE);
        }
    }
    return wxBitmap(ringed);
}
