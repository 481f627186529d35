// The front-end speaks the locale's language in its help and its progress: the program's
// Chinese under a Chinese locale and under C/POSIX, English under any other; the result lines
// that scripts read stay the same in every language.
#include <string>

#include <gtest/gtest.h>

#include "tests/cli/front_end_fixture.h"
#include "tests/media/test_media.h"

namespace {

clitest::Result RunIn(const std::string& locale, const std::vector<std::string>& arguments,
                      const testmedia::TempDir& dir) {
    clitest::FrontEnd run;
    run.arguments = arguments;
    run.locale = locale;
    run.home = dir.path();
    run.folder = dir.path();
    return clitest::Run(run, dir.path());
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

TEST(FrontEndLanguage, HelpSpeaksTheLocalesLanguage) {
    const struct {
        const char* locale;
        bool chinese;
    } cases[] = {{"en_US.UTF-8", false}, {"zh_CN.UTF-8", true},  {"C", true},
                 {"POSIX", true},        {"de_DE.UTF-8", false}, {"zh_TW.UTF-8", true}};
    testmedia::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const clitest::Result help = RunIn(c.locale, {"--help"}, dir);
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(StartsWith(help.out, c.chinese ? "\xE7\x94\xA8\xE6\xB3\x95: reelsmith-cli "
                                                   : "Usage: reelsmith-cli "))
            << help.out;
        const clitest::Result convertHelp = RunIn(c.locale, {"convert", "--help"}, dir);
        EXPECT_EQ(convertHelp.status, 0);
        // The words scripts read are named as they are printed, in every language.
        EXPECT_NE(convertHelp.out.find("\"converted: SOURCE -> OUTPUT\""), std::string::npos)
            << convertHelp.out;
        EXPECT_EQ(convertHelp.out.find("Probe and convert each FILE") == std::string::npos,
                  c.chinese);
        // A wrong command line says so in the same language.
        const clitest::Result wrong = RunIn(c.locale, {"convert", "-j", "0", "x.avi"}, dir);
        EXPECT_EQ(wrong.status, 2);
        EXPECT_EQ(wrong.err.find("takes a number of files") == std::string::npos, c.chinese)
            << wrong.err;
    }
}

// Under a Chinese locale the progress is Chinese and the result line is the one scripts read.
TEST(FrontEndLanguage, ProgressIsTranslatedAndTheResultLineIsNot) {
    testmedia::TempDir dir;
    const std::string source = testmedia::MediaPath("avi_mpeg4_mp3.avi");
    for (const char* locale : {"zh_CN.UTF-8", "en_US.UTF-8"}) {
        SCOPED_TRACE(locale);
        const bool chinese = locale[0] == 'z';
        const clitest::Result run =
            RunIn(locale, {"convert", "-j", "1", "--overwrite", "-o", "out", source}, dir);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(StartsWith(run.out, "converted: " + source + " -> ")) << run.out;
        // "第 N 帧" (frame N) and "用时" (done in), or the English words.
        EXPECT_EQ(run.err.find(": \xE7\xAC\xAC ") != std::string::npos, chinese) << run.err;
        EXPECT_EQ(run.err.find("\xE7\x94\xA8\xE6\x97\xB6 ") != std::string::npos, chinese)
            << run.err;
        EXPECT_EQ(run.err.find(": frame ") != std::string::npos, !chinese) << run.err;
        EXPECT_EQ(run.err.find("done in ") != std::string::npos, !chinese) << run.err;
    }
}

}  // namespace
