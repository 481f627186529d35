/*
 * Picks the interface language from the locale variables and finds the compiled catalogues near
 * the program. ChooseUiLanguage takes a variable lookup, so tests can pass fixed values; the form
 * without arguments reads the environment. CatalogFolder and CatalogName together give the folder
 * and the language name that a catalogue is loaded by.
 */
#include "platform/ui_language.h"

#include <cstdlib>

#include <sys/stat.h>

#include "platform/folders.h"

namespace platform {

namespace {

bool IsFolder(const std::string& path) {
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

// "zh_CN.UTF-8@variant" -> "zh".
std::string LanguagePart(const std::string& locale) {
    // With none of the separators, find_first_of gives npos and substr keeps the whole string.
    return locale.substr(0, locale.find_first_of("_.@"));
}

bool IsCLocale(const std::string& locale) {
    return locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0 ||
           locale.rfind("C@", 0) == 0;
}

}  // namespace

UiLanguage ChooseUiLanguage(const std::function<const char*(const char*)>& variable) {
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = variable(name);
        if (value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    if (IsCLocale(locale)) return UiLanguage::kChinese;
    std::string languages;
    if (const char* list = variable("LANGUAGE")) languages = list;
    // The locale goes after LANGUAGE's entries, so it is consulted last. With LANGUAGE unset the
    // string starts with an empty entry, which matches neither language.
    languages += ":" + locale;
    size_t start = 0;
    // Using <= lets a trailing empty entry be read. After the last entry, end equals the size and
    // start moves past it. Example: LANGUAGE "fr:zh_TW" with locale "de_DE" yields "fr", then
    // "zh", and returns Chinese.
    while (start <= languages.size()) {
        const size_t end = std::min(languages.find(':', start), languages.size());
        const std::string language = LanguagePart(languages.substr(start, end - start));
        if (language == "zh") return UiLanguage::kChinese;
        if (language == "en") return UiLanguage::kEnglish;
        start = end + 1;
    }
    return UiLanguage::kEnglish;
}

UiLanguage ChooseUiLanguage() {
    return ChooseUiLanguage([](const char* name) { return std::getenv(name); });
}

std::string CatalogFolder() {
    const std::string program = ProgramFolder();
    // Installed: PREFIX/lib/reelsmith/ -> PREFIX/share/locale. Built: build/bin/ (or a test
    // program's build/tests/) -> build/share/locale.
    for (const char* relative : {"/../../share/locale", "/../share/locale"}) {
        const std::string folder = program + relative;
        if (IsFolder(folder)) return folder;
    }
    return std::string();
}

std::string CatalogName(UiLanguage language) {
    return language == UiLanguage::kChinese ? "zh_CN" : std::string();
}

}  // namespace platform
