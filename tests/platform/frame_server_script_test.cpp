/*
 * Tests the frame-server script reader and writer. ReadFrameServerScript must accept only scripts
 * shaped exactly like the ones the program writes: optional plugin loads, then one source call
 * with convertfps=true, then an optional left-channel call. It reports the source path and whether
 * only the left channel is taken, and it leaves its output untouched when it refuses. Each literal
 * that FrameServerStringLiteral writes is read back through ReadFrameServerScript and must give
 * the same path. IsFrameServerScriptPath is checked for its suffix rule.
 */
#include "platform/frame_server_script.h"

#include <gtest/gtest.h>

#include "tests/support/temp_home.h"

namespace {

using platform::FrameServerScript;
using platform::FrameServerStringLiteral;
using platform::ReadFrameServerScript;

// These are plugin loads that cases put before their source line. A load naming a library outside
// this set ("unknown plugin") is refused. A VSFilter.dll load from another folder, written in
// triple quotes, is accepted.
const std::string kPlugins =
    "LoadPlugin(\"/opt/reel/plugins/DirectShowSource.dll\")\n"
    "LoadPlugin(\"/opt/reel/plugins/VSFilter.dll\")\n"
    "LoadPlugin(\"/opt/reel/plugins/AutoCrop.dll\")\n"
    "LoadPlugin(\"/opt/reel/plugins/SimpleResize.dll\")\n";

// Holds one script text and what reading it must give. source and leftChannelOnly are compared
// only when accepted is true, so refused cases leave them at their defaults.
struct ScriptCase {
    const char* what;
    std::string text;
    bool accepted;
    std::string source = "";
    bool leftChannelOnly = false;
};

// The refused cases make the grammar exact. Spaces, carriage returns, blank lines, extra
// arguments, chained calls, another letter case, a second source or left-channel call, and
// statements out of order all fail. A final line feed is optional, as the plugin-less case shows.
TEST(FrameServerScriptTest, AcceptsExactlyTheStatementsTheProgramWrites) {
    const ScriptCase cases[] = {
        {"probe script", kPlugins + "DirectShowSource(\"/v/clip.rm\",convertfps=true)\n", true,
         "/v/clip.rm", false},
        {"six-channel conversion",
         kPlugins + "DirectShowSource(\"/v/a b.rmvb\",convertfps=true)\nGetLeftChannel()\n", true,
         "/v/a b.rmvb", true},
        {"triple-quoted source",
         kPlugins + "DirectShowSource(\"\"\"/v/say \"hi\", \"\"bye.rm\"\"\",convertfps=true)\n",
         true, "/v/say \"hi\", \"\"bye.rm", false},
        {"triple-quoted plugin folder",
         "LoadPlugin(\"\"\"/o\"pt/plugins/VSFilter.dll\"\"\")\n"
         "DirectShowSource(\"/v/c.rm\",convertfps=true)\n",
         true, "/v/c.rm", false},
        {"source without plugins, no final line feed", "DirectShowSource(\"c.rm\",convertfps=true)",
         true, "c.rm", false},
        {"empty script", "", false},
        {"only plugins", kPlugins, false},
        {"two sources",
         kPlugins + "DirectShowSource(\"a.rm\",convertfps=true)\n"
                    "DirectShowSource(\"b.rm\",convertfps=true)\n",
         false},
        {"left channel before the source",
         kPlugins + "GetLeftChannel()\nDirectShowSource(\"a.rm\",convertfps=true)\n", false},
        {"left channel twice",
         kPlugins + "DirectShowSource(\"a.rm\",convertfps=true)\nGetLeftChannel()\n"
                    "GetLeftChannel()\n",
         false},
        {"plugin after the source",
         "DirectShowSource(\"a.rm\",convertfps=true)\n"
         "LoadPlugin(\"/opt/reel/plugins/VSFilter.dll\")\n",
         false},
        {"unknown plugin",
         "LoadPlugin(\"/opt/evil.dll\")\nDirectShowSource(\"a.rm\",convertfps=true)\n", false},
        {"no convertfps", "DirectShowSource(\"a.rm\")\n", false},
        {"other arguments", "DirectShowSource(\"a.rm\",convertfps=true,audio=false)\n", false},
        {"spaces", "DirectShowSource( \"a.rm\", convertfps=true)\n", false},
        {"other statement",
         kPlugins + "DirectShowSource(\"a.rm\",convertfps=true)\nImageSource(\"x.png\")\n", false},
        {"statement after the closing parenthesis",
         "DirectShowSource(\"a.rm\",convertfps=true).Trim(0,9)\n", false},
        {"quote ends the string early", "DirectShowSource(\"a\"b.rm\",convertfps=true)\n", false},
        {"unterminated string", "DirectShowSource(\"a.rm,convertfps=true)\n", false},
        {"empty source", "DirectShowSource(\"\",convertfps=true)\n", false},
        {"carriage returns", "DirectShowSource(\"a.rm\",convertfps=true)\r\n", false},
        {"blank line", "\nDirectShowSource(\"a.rm\",convertfps=true)\n", false},
        {"other case", "directshowsource(\"a.rm\",convertfps=true)\n", false},
    };
    testsupport::TempHome home;
    // Every case rewrites this one scratch file, so each read sees only that case's text.
    const auto path = home.Scratch("convert.avs");
    for (const auto& c : cases) {
        testsupport::WriteWholeFile(path, c.text);
        FrameServerScript script;
        // Presetting source lets a refused read show that it wrote nothing into the output.
        script.source = "untouched";
        // ASSERT stops at the first misjudged case, because the field checks after it would be
        // meaningless.
        ASSERT_EQ(ReadFrameServerScript(path.string(), &script), c.accepted) << c.what;
        if (!c.accepted) {
            EXPECT_EQ(script.source, "untouched") << c.what;
            continue;
        }
        EXPECT_EQ(script.source, c.source) << c.what;
        EXPECT_EQ(script.leftChannelOnly, c.leftChannelOnly) << c.what;
    }
    // Unreadable paths are refused like malformed text: a file that does not exist, and the home
    // directory itself.
    FrameServerScript script;
    EXPECT_FALSE(ReadFrameServerScript((home.Scratch("missing.avs")).string(), &script));
    EXPECT_FALSE(ReadFrameServerScript(home.home().string(), &script));
}

// A path with a double quote is wrapped in triple quotes, so /v/a"b.rm becomes """/v/a"b.rm""". A
// path is refused, with the literal left as it was, if it holds three quotes in a row, a line feed
// or a carriage return, or ends in a quote. A path that only starts with a quote is still written.
// Backslashes and single quotes need no escaping.
TEST(FrameServerScriptTest, StringsHoldEveryPathTheyCanAndRefuseTheRest) {
    struct Case {
        std::string text;
        bool written;
        std::string literal = "";
    } cases[] = {
        {"/v/clip.rm", true, "\"/v/clip.rm\""},
        {"/v/back\\slash 'single'.rm", true, "\"/v/back\\slash 'single'.rm\""},
        {"/v/a\"b.rm", true, "\"\"\"/v/a\"b.rm\"\"\""},
        {"\"/v/a\"\"b.rm", true, "\"\"\"\"/v/a\"\"b.rm\"\"\""},
        {"/v/a\"\"\"b.rm", false},
        {"/v/a\nb.rm", false},
        {"/v/a\rb.rm", false},
        {"/v/ab.rm\"", false},
        {std::string(5000, 'x') + ".rm", true, "\"" + std::string(5000, 'x') + ".rm\""},
    };
    testsupport::TempHome home;
    const auto path = home.Scratch("convert.avs");
    for (const auto& c : cases) {
        std::string literal = "untouched";
        ASSERT_EQ(FrameServerStringLiteral(c.text, &literal), c.written) << c.text;
        if (!c.written) {
            EXPECT_EQ(literal, "untouched");
            continue;
        }
        EXPECT_EQ(literal, c.literal);
        // What was written reads back as the same path.
        testsupport::WriteWholeFile(path, "DirectShowSource(" + literal + ",convertfps=true)\n");
        FrameServerScript script;
        ASSERT_TRUE(ReadFrameServerScript(path.string(), &script)) << c.text;
        EXPECT_EQ(script.source, c.text);
    }
}

// The ".avs" suffix test is case-sensitive. The bare name ".avs" counts, while "avs" without the
// dot and a path that merely contains ".avs" do not.
TEST(FrameServerScriptTest, ScriptPathsEndInAvs) {
    EXPECT_TRUE(platform::IsFrameServerScriptPath("/d/convert.avs"));
    EXPECT_TRUE(platform::IsFrameServerScriptPath(".avs"));
    EXPECT_FALSE(platform::IsFrameServerScriptPath("/d/convert.AVS"));
    EXPECT_FALSE(platform::IsFrameServerScriptPath("/d/convert.avs.rm"));
    EXPECT_FALSE(platform::IsFrameServerScriptPath("avs"));
}

}  // namespace
