// What the installed window shows on the screen, read as a person sees it: its skin, and which
// of its pictures a button shows (the pictures of this build: the installed skin, the
// compiled-in button art). The waits of the desktop tests on the window's state are made of
// these: painted, and ready for another run. Test thread only, with the toolkit started (the
// pictures are read through it).
#pragma once

#include <vector>

#include <wx/gdicmn.h>
#include <wx/image.h>

#include "app/control_table.h"
#include "platform/ui_language.h"
#include "tests/desktop/x_fixture.h"

namespace desktoptest {

// Points of a picture where it differs from `other` by more than `distance` (the sum of the
// three channels' differences; by default by far: where a person tells them apart).
std::vector<wxPoint> PointsWhereTheyDiffer(const wxImage& picture, const wxImage& other,
                                           const wxRect& within, int distance = 200);

// Whether the screen shows `picture` at `points` on the button whose top-left corner is at
// `corner`. The toolkit centres a picture a little larger than its button, so it may sit a
// pixel or two off the corner.
bool ShowsPicture(XDisplay& x, XPoint corner, const wxImage& picture,
                  const std::vector<wxPoint>& points);

// Whether the button `id` of `window` shows `look` rather than `other`, compared where the two
// differ inside the ring that a button with the keyboard focus shows.
bool ButtonShows(XDisplay& x, Window window, int id, const wxImage& look, const wxImage& other);
bool ButtonShows(XDisplay& x, Window window, int id, Art look, Art other,
                 platform::UiLanguage language = platform::UiLanguage::kChinese);

// The installed skin of the window in `language`.
wxImage InstalledSkin(platform::UiLanguage language = platform::UiLanguage::kChinese);

// Whether `window` shows `skin` where only the skin paints: the title strip and the status
// line's free end.
bool ShowsSkin(XDisplay& x, Window window, const wxImage& skin);

// Waits until `window` is viewable and has painted its skin (the program's own Chinese one
// unless told): it has taken in that it is shown and handles input.
bool WaitUntilPainted(XDisplay& x, Window window,
                      platform::UiLanguage language = platform::UiLanguage::kChinese);

// Waits until `window` can start another run: its add-files button shows its usable picture,
// which it does again once a run has ended (after a Stop, once the stopped conversion has
// finished). The pointer must rest elsewhere.
bool WaitUntilRunEnded(XDisplay& x, Window window,
                       platform::UiLanguage language = platform::UiLanguage::kChinese);

}  // namespace desktoptest
