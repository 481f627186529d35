// The window's texts in the user's language: the toolkit's translations (wxGetTranslation, _()
// and wxPLURAL of the window's code) read the same catalogue as Translated (jobs/messages.h),
// so that the window, its list and the command line speak alike. Main thread, once at start,
// before any other thread asks for a text.
#pragma once

#include <string>

#include "platform/ui_language.h"

// Chooses the language of the program's texts (UseUiLanguage) and of the toolkit's. Returns
// false when the language's catalogue is not in `catalogFolder` (the texts then stay English).
bool UseWindowLanguage(platform::UiLanguage language, const std::string& catalogFolder);
