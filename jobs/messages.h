// The program's messages in the user's language: gettext catalogues (<folder>/<language>/
// LC_MESSAGES/reelsmith.mo, compiled from po/ of the source tree) read by the program itself
// (jobs/message_catalogue.h), which takes any language whatever the process's locale, the C
// locale too, and needs no toolkit. The texts in the code are English; the catalogue gives the
// Chinese ones. The window's own texts go through the toolkit's translations of the same
// catalogue (jobs/toolkit_messages.h). UseUiLanguage runs once at start, on the main thread,
// before any other thread asks for a text; after that the catalogue is only read, so Translated
// may be called from any thread.
#pragma once

#include <string>

#include "platform/ui_language.h"

// Chooses the language of every later text; English needs no catalogue. Returns false when the
// language's catalogue is not in `catalogFolder` (the texts then stay English).
bool UseUiLanguage(platform::UiLanguage language, const std::string& catalogFolder);

// The language chosen by UseUiLanguage (English before it ran).
platform::UiLanguage CurrentUiLanguage();

// `english` in the language in use, as UTF-8; `english` itself when the catalogue lacks it.
std::string Translated(const char* english);
// The form of `singular`/`plural` for `count` in the language in use.
std::string TranslatedPlural(const char* singular, const char* plural, unsigned long count);

// Marks a text for the catalogue where it is defined (a constant, a table), to be translated
// where it is shown.
constexpr const char* TranslatableText(const char* english) { return english; }
