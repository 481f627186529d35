// Which language the program speaks, from the locale the environment asks for, and where its
// message catalogues lie. The program's own texts are Chinese: it speaks Chinese under a
// Chinese locale and under the C/POSIX locale (no locale chosen), and English under every
// other locale. Any thread.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class UiLanguage { kChinese, kEnglish };

// Reads the variables as gettext does: the messages locale is the first set of LC_ALL,
// LC_MESSAGES and LANG; under C or POSIX (or none) LANGUAGE is not read. Otherwise the first
// language of LANGUAGE (a list separated by ':'), then of the locale, that is Chinese or English
// decides; a locale of another language gives English. `variable` returns null for an unset one.
UiLanguage ChooseUiLanguage(const std::function<const char*(const char*)>& variable);
UiLanguage ChooseUiLanguage();  // from this process's environment

// The folder of the compiled catalogues (<folder>/<language>/LC_MESSAGES/<domain>.mo):
// share/locale beside the program's lib/reelsmith/ once installed, share/locale of the build
// tree when run from it; empty when neither is there.
std::string CatalogFolder();

// The gettext name of a language's catalogue ("zh_CN"); empty for English, which needs none.
std::string CatalogName(UiLanguage language);

}  // namespace platform
