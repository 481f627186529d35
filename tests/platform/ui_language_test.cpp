// Which language the program speaks for a given environment: the variables read the way
// gettext reads them, Chinese for Chinese and for the C/POSIX locale, English otherwise.
#include "platform/ui_language.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace {

using platform::UiLanguage;

// The cases trace the lookup order. LANGUAGE comes first unless the locale is C or POSIX, and its
// first listed language the program has wins: fr:de:zh_CN:en skips fr and de and gives Chinese.
// Next come LC_ALL, LC_MESSAGES and LANG, where an empty value counts as unset. No locale, C,
// C.UTF-8 or POSIX gives Chinese, zh_* gives Chinese, and anything else gives English.
TEST(UiLanguage, ChosenFromTheLocaleVariablesAsGettextReadsThem) {
    const struct {
        const char* what;
        std::map<std::string, std::string> variables;
        UiLanguage expected;
    } cases[] = {
        {"nothing set: the C locale", {}, UiLanguage::kChinese},
        {"C", {{"LANG", "C"}}, UiLanguage::kChinese},
        {"C.UTF-8", {{"LANG", "C.UTF-8"}}, UiLanguage::kChinese},
        {"POSIX", {{"LANG", "POSIX"}}, UiLanguage::kChinese},
        {"an empty LANG is unset", {{"LANG", ""}}, UiLanguage::kChinese},
        {"Chinese", {{"LANG", "zh_CN.UTF-8"}}, UiLanguage::kChinese},
        {"Chinese of Taiwan", {{"LANG", "zh_TW.Big5"}}, UiLanguage::kChinese},
        {"English", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "en"}}, UiLanguage::kEnglish},
        {"English of Britain", {{"LANG", "en_GB.UTF-8"}}, UiLanguage::kEnglish},
        {"another language", {{"LANG", "de_DE.UTF-8"}}, UiLanguage::kEnglish},
        {"LC_ALL before LANG",
         {{"LANG", "zh_CN.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}},
         UiLanguage::kEnglish},
        {"LC_MESSAGES before LANG",
         {{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}},
         UiLanguage::kChinese},
        {"LC_ALL C before a Chinese LANG",
         {{"LANG", "en_US.UTF-8"}, {"LC_ALL", "C"}},
         UiLanguage::kChinese},
        {"LANGUAGE before the locale",
         {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "zh_CN"}},
         UiLanguage::kChinese},
        {"LANGUAGE's first language we have",
         {{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "fr:de:zh_CN:en"}},
         UiLanguage::kChinese},
        {"LANGUAGE is not read under C", {{"LANG", "C"}, {"LANGUAGE", "en"}}, UiLanguage::kChinese},
        {"LANGUAGE of languages we lack",
         {{"LANG", "zh_CN.UTF-8"}, {"LANGUAGE", "fr"}},
         UiLanguage::kChinese},
    };
    for (const auto& c : cases) {
        // ChooseUiLanguage reads variables only through the callable it is given. Here the
        // callable answers from the case's map and returns nullptr for absent names, as getenv
        // does for unset variables.
        const UiLanguage chosen = platform::ChooseUiLanguage([&](const char* name) {
            const auto found = c.variables.find(name);
            // The c_str pointer stays valid because the cases array outlives the call.
            return found == c.variables.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(chosen, c.expected) << c.what;
    }
}

}  // namespace
