// What the window needs of GTK that the toolkit does not pass through: file names from the
// choosers as the file system has them (bytes, in any encoding), the folder a chooser opens
// at, the window's legacy X title, accessible names, and whether a display can be opened at
// all. GUI thread only; harmless no-ops where the toolkit is not GTK on X11.
#pragma once

#include <string>
#include <vector>

class wxDialog;
class wxWindow;

// Whether the toolkit will find a display to open (checked before it starts, which would
// otherwise abort). `display` is the display option's value, empty for the environment's.
bool DisplayCanOpen(const std::string& display);

// The files (or the folder) picked in a chooser that returned OK, each as bytes. The
// toolkit's own getters drop a name that is not valid UTF-8.
std::vector<std::string> ChosenFileNames(wxDialog* chooser);

// Makes the chooser open in `folder` (bytes) the next time it shows, also after a Cancel,
// which would otherwise leave it on its "Recent" page.
void OpenChooserIn(wxDialog* chooser, const std::string& folder);

// Sets the X property WM_NAME to the window's title (UTF-8), beside _NET_WM_NAME, for the
// tools and window managers that read only the old one. The window must be shown.
void SetLegacyWindowTitle(wxWindow* window, const std::string& utf8Title);

// The name assistive technology (a screen reader) reads for a control, UTF-8.
void SetAccessibleName(wxWindow* control, const std::string& utf8Name);
