/*
 * Checks that PrintableText rewrites control bytes as visible escapes and passes every other byte
 * through unchanged, whether or not the text is valid UTF-8.
 */
#include "platform/printable_text.h"

#include <gtest/gtest.h>

namespace {

// A line feed becomes \n, and other controls (CR, tab, ESC, BEL, DEL, NUL) become \x with two
// lower-case hex digits. A UTF-8 C1 control has both its bytes escaped, but a lone 0x9b byte in
// non-UTF-8 text stays. Backslashes are not doubled.
TEST(PrintableTextTest, ControlCharactersAreWrittenOutAndNothingElse) {
    const struct {
        std::string text, want;
    } cases[] = {
        {"plain name.avi", "plain name.avi"},
        {"a.avi\nconverted: fake.avi -> evil.avi", "a.avi\\nconverted: fake.avi -> evil.avi"},
        {"cr\rback", "cr\\x0dback"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"tab\there", "tab\\x09here"},
        {"del\x7f", "del\\x7f"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"c1 \xc2\x9b"
         "31m",
         "c1 \\xc2\\x9b31m"},
        // Characters that are not controls stay, UTF-8 or not.
        {"\xc2\xa0nbsp \xe4\xb8\xad\xe6\x96\x87", "\xc2\xa0nbsp \xe4\xb8\xad\xe6\x96\x87"},
        {"\xb2\xe2\xca\xd4 gbk \x9b", "\xb2\xe2\xca\xd4 gbk \x9b"},
        {"ends in \xc2", "ends in \xc2"},
        {"back\\slash", "back\\slash"},
    };
    // The expected text is printed on failure because it is already escaped and shows control
    // bytes readably.
    for (const auto& c : cases) EXPECT_EQ(platform::PrintableText(c.text), c.want) << c.want;
}

}  // namespace
