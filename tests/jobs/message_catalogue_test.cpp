// The program's own reader of compiled catalogues: lookups, plural rules, both byte orders, and
// damaged files refused whole; then the catalogue of the build through Translated.
#include "jobs/message_catalogue.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "jobs/messages.h"
#include "platform/ui_language.h"
#include "tests/media/test_media.h"

namespace {

struct Entry {
    std::string original;     // "singular\0plural" for a plural entry
    std::string translation;  // the forms separated by NUL
};

// A .mo file as msgfmt lays it out: the header, the table of originals, the table of
// translations, then the strings, each ended by a NUL.
std::string CompiledCatalogue(const std::vector<Entry>& entries, bool bigEndian = false) {
    std::string bytes;
    auto word = [&bytes, bigEndian](uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            const int shift = bigEndian ? 24 - 8 * i : 8 * i;
            bytes.push_back(static_cast<char>((value >> shift) & 0xff));
        }
    };
    const uint32_t count = static_cast<uint32_t>(entries.size());
    const uint32_t originals = 28, translations = originals + 8 * count;
    word(0x950412de);
    word(0);
    word(count);
    word(originals);
    word(translations);
    word(0);  // no hash table
    word(0);
    uint32_t at = translations + 8 * count;
    std::string strings;
    auto describe = [&](const std::string& text) {
        word(static_cast<uint32_t>(text.size()));
        word(at);
        strings += text;
        strings.push_back('\0');
        at += static_cast<uint32_t>(text.size()) + 1;
    };
    for (const Entry& entry : entries) describe(entry.original);
    for (const Entry& entry : entries) describe(entry.translation);
    return bytes + strings;
}

std::string Header(const std::string& pluralForms) {
    return "Content-Type: text/plain; charset=UTF-8\n" +
           (pluralForms.empty() ? std::string() : "Plural-Forms: " + pluralForms + "\n");
}

// Texts separated by NUL, as a plural entry holds its originals and its forms.
std::string Joined(const std::vector<std::string>& parts) {
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined.push_back('\0');
        joined += parts[i];
    }
    return joined;
}

const std::string kPlural = Joined({"%d file", "%d files"});

TEST(MessageCatalogueTest, FindsTranslationsInEitherByteOrder) {
    const std::vector<Entry> entries{{"", Header("nplurals=2; plural=(n != 1);")},
                                     {"Close", "关闭"},
                                     {kPlural, Joined({"%d 个文件", "%d 个文件们"})},
                                     {"Untranslated", ""}};
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const auto catalogue = MessageCatalogue::Parse(CompiledCatalogue(entries, bigEndian));
        ASSERT_NE(catalogue, nullptr);
        ASSERT_NE(catalogue->Find("Close"), nullptr);
        EXPECT_EQ(*catalogue->Find("Close"), "关闭");
        // A plural entry is found by its singular, and gives its first form.
        ASSERT_NE(catalogue->Find("%d file"), nullptr);
        EXPECT_EQ(*catalogue->Find("%d file"), "%d 个文件");
        EXPECT_EQ(catalogue->Find("Untranslated"), nullptr);
        EXPECT_EQ(catalogue->Find("Open"), nullptr);
        EXPECT_EQ(catalogue->Find(""), nullptr);  // the header is no text
        std::string form;
        ASSERT_TRUE(catalogue->FindPlural("%d file", 3, &form));
        EXPECT_EQ(form, "%d 个文件们");
        EXPECT_FALSE(catalogue->FindPlural("Open", 3, &form));
    }
}

TEST(MessageCatalogueTest, PluralRulesChooseTheForm) {
    const std::string polish =
        "nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);";
    struct Case {
        std::string rule;
        unsigned long count;
        std::string form;
    } cases[] = {
        {polish, 1, "one"},
        {polish, 2, "few"},
        {polish, 4, "few"},
        {polish, 5, "many"},
        {polish, 12, "many"},
        {polish, 22, "few"},
        {polish, 112, "many"},
        {"nplurals=2; plural=n != 1;", 0, "few"},
        {"nplurals=2; plural=n>1;", 1, "one"},
        {"nplurals=2; plural=!(n <= 1);", 7, "few"},
        {"nplurals=1; plural=0;", 5, "one"},
        // Unreadable, dividing by zero or pointing past the forms: the first form.
        {"", 5, "one"},
        {"nplurals=2; plural=n +;", 5, "one"},
        {"nplurals=2; plural=n / 0;", 5, "one"},
        {"nplurals=2; plural=(n;", 5, "one"},
        {"nplurals=9; plural=n;", 7, "one"},
        {"nplurals=2; plural=" + std::string(100000, '(') + "1" + std::string(100000, ')') + ";", 5,
         "one"},
        {"nplurals=2; plural=" + std::string(100000, '!') + "n;", 5, "one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule.substr(0, 80) + " n=" + std::to_string(c.count));
        const auto catalogue = MessageCatalogue::Parse(
            CompiledCatalogue({{"", Header(c.rule)}, {kPlural, Joined({"one", "few", "many"})}}));
        ASSERT_NE(catalogue, nullptr);
        std::string form;
        ASSERT_TRUE(catalogue->FindPlural("%d file", c.count, &form));
        EXPECT_EQ(form, c.form);
    }
}

TEST(MessageCatalogueTest, RefusesDamagedFilesWhole) {
    const std::string good = CompiledCatalogue({{"", Header("")}, {"Close", "关闭"}});
    auto patched = [&good](size_t at, uint32_t value) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
        return bytes;
    };
    std::string unterminated = good;
    unterminated.back() = 'x';  // the last string loses its NUL
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not a catalogue", "<html>not a catalogue at all</html>"},
        {"a header cut short", good.substr(0, 14)},
        {"the strings cut short", good.substr(0, good.size() - 4)},
        {"a later format", patched(4, 2u << 16)},
        {"more entries than the file holds", patched(8, 0x10000000)},
        {"tables past the end", patched(12, 0xfffffff0)},
        {"a string past the end", patched(32, 0xfffffff0)},
        {"a string without its NUL", unterminated},
    };
    ASSERT_NE(MessageCatalogue::Parse(good), nullptr);
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(MessageCatalogue::Parse(bytes), nullptr);
    }
}

// The catalogue of the build, as the command line reads it: Chinese for the window's and the
// command line's texts, English when English is chosen or the catalogue is missing.
TEST(MessagesTest, SpeaksTheChosenLanguageFromTheBuildsCatalogue) {
    using platform::UiLanguage;
    ASSERT_TRUE(UseUiLanguage(UiLanguage::kChinese, platform::CatalogFolder()));
    EXPECT_EQ(CurrentUiLanguage(), UiLanguage::kChinese);
    EXPECT_EQ(Translated("Close"), "关闭");
    EXPECT_EQ(TranslatedPlural("%d file is not a video it converts, left out",
                               "%d files are not videos it converts, left out", 3),
              "%d 个文件不是可转换的视频, 未添加");
    EXPECT_EQ(Translated("a text no catalogue holds"), "a text no catalogue holds");

    ASSERT_TRUE(UseUiLanguage(UiLanguage::kEnglish, platform::CatalogFolder()));
    EXPECT_EQ(Translated("Close"), "Close");
    EXPECT_EQ(TranslatedPlural("%d file", "%d files", 1), "%d file");
    EXPECT_EQ(TranslatedPlural("%d file", "%d files", 2), "%d files");

    const testmedia::TempDir empty;
    EXPECT_FALSE(UseUiLanguage(UiLanguage::kChinese, empty.path().string()));
    EXPECT_EQ(CurrentUiLanguage(), UiLanguage::kEnglish);
    EXPECT_EQ(Translated("Close"), "Close");
    UseUiLanguage(UiLanguage::kEnglish, std::string());
}

}  // namespace
