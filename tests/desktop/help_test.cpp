// --help and --version of both installed programs and of each command: usage on standard
// output and exit status 0, with no display needed (no window opens) and nothing converted;
// wrong command lines end with status 2.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/desktop/process_fixture.h"

namespace desktoptest {
namespace {

struct HelpCase {
    const char* program;
    std::vector<std::string> arguments;
    const char* expectedStart;  // the first words of standard output
    const char* locale = "en_US.UTF-8";
};

class HelpTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpTest, PrintsUsageAndSucceedsWithoutADisplay) {
    ASSERT_TRUE(Installed().error.empty()) << Installed().error;
    const HelpCase& c = GetParam();
    TempFolder work;  // the working folder: a conversion would leave its file here
    std::vector<std::string> arguments = {(Installed().prefix / "bin" / c.program).string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult result = RunProgram(
        {arguments,
         InLocale(c.locale, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}),
         work.path()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind(c.expectedStart, 0), 0u) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(fs::is_empty(work.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, HelpTest,
    ::testing::Values(
        HelpCase{"reelsmith", {"--help"}, "Usage: reelsmith [OPTION]"},
        HelpCase{"reelsmith", {"-h"}, "Usage: reelsmith [OPTION]"},
        // Among files, and with an option the window program does not know.
        HelpCase{"reelsmith", {"a.avi", "--bogus", "--help"}, "Usage: reelsmith [OPTION]"},
        HelpCase{"reelsmith", {"--version"}, "reelsmith " REELSMITH_VERSION "\nFFmpeg "},
        HelpCase{"reelsmith-cli", {"--help"}, "Usage: reelsmith-cli COMMAND"},
        HelpCase{"reelsmith-cli", {"--version"}, "reelsmith-cli " REELSMITH_VERSION "\nFFmpeg "},
        HelpCase{"reelsmith-cli", {"convert", "--help"}, "Usage: reelsmith-cli convert"},
        HelpCase{"reelsmith-cli", {"convert", "a.avi", "-h"}, "Usage: reelsmith-cli convert"},
        HelpCase{
            "reelsmith-cli", {"convert", "-o", "out", "--help"}, "Usage: reelsmith-cli convert"},
        HelpCase{"reelsmith-cli", {"probe", "--help"}, "Usage: reelsmith-cli probe"},
        HelpCase{"reelsmith-cli", {"engine", "--help"}, "Usage: reelsmith-cli engine"},
        // "用法" (usage) under a Chinese locale and under C, where the program speaks its own
        // Chinese; English under any other.
        HelpCase{
            "reelsmith-cli", {"--help"}, "\xE7\x94\xA8\xE6\xB3\x95: reelsmith-cli ", "zh_CN.UTF-8"},
        HelpCase{"reelsmith-cli",
                 {"convert", "--help"},
                 "\xE7\x94\xA8\xE6\xB3\x95: reelsmith-cli convert",
                 "C"},
        HelpCase{"reelsmith-cli", {"--help"}, "Usage: reelsmith-cli COMMAND", "fr_FR.UTF-8"},
        HelpCase{"reelsmith", {"--help"}, "\xE7\x94\xA8\xE6\xB3\x95: reelsmith [", "zh_CN.UTF-8"},
        HelpCase{"reelsmith", {"-h"}, "\xE7\x94\xA8\xE6\xB3\x95: reelsmith [", "C"}));

TEST(VersionTest, NamesEveryLibraryWithItsVersion) {
    ASSERT_TRUE(Installed().error.empty()) << Installed().error;
    const RunResult result =
        RunProgram({{(Installed().prefix / "bin/reelsmith").string(), "--version"}, {}, {}});
    for (const char* library : {"libavformat ", "libavcodec ", "libavutil ", "libswscale ",
                                "libswresample ", "wxWidgets 3."}) {
        const auto at = result.out.find(library);
        ASSERT_NE(at, std::string::npos) << library << " in:\n" << result.out;
        // "name MAJOR.MINOR.MICRO"
        const std::string version = result.out.substr(
            at + std::strlen(library), result.out.find('\n', at) - at - std::strlen(library));
        EXPECT_EQ(std::count(version.begin(), version.end(), '.'), library[0] == 'w' ? 1 : 2)
            << library << version;
    }
}

// After "--" a name that looks like an option is a file: it is converted (and fails, as there
// is no such file), never taken for a request for help.
TEST(HelpTest, AfterTheEndOfOptionsHelpIsAFileName) {
    ASSERT_TRUE(Installed().error.empty()) << Installed().error;
    TempFolder work;
    const RunResult result = RunProgram(
        {{(Installed().prefix / "bin/reelsmith-cli").string(), "convert", "--", "--help"},
         {{"HOME", work.path().string()}},
         work.path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("failed: " + (work.path() / "--help").string()), std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("Usage"), std::string::npos);
}

TEST(HelpTest, WrongCommandLinesEndWithStatusTwoAndTheUsage) {
    ASSERT_TRUE(Installed().error.empty()) << Installed().error;
    const std::string cli = (Installed().prefix / "bin/reelsmith-cli").string();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{cli}, {cli, "transmogrify"}, {cli, "convert"}}) {
        const RunResult result = RunProgram({arguments, InLocale("en_US.UTF-8"), {}});
        EXPECT_EQ(result.status, 2) << arguments.back();
        EXPECT_EQ(result.out, "") << arguments.back();
        EXPECT_NE(result.err.find("sage"), std::string::npos) << arguments.back();
    }
}

// Without a display the window program says so in one line and ends with status 1, not a
// toolkit abort.
TEST(NoDisplayTest, OneLineAndStatusOne) {
    ASSERT_TRUE(Installed().error.empty()) << Installed().error;
    TempFolder work;
    const struct {
        std::optional<std::string> display;
        std::vector<std::string> arguments;
        const char* named;
    } cases[] = {{std::nullopt, {}, "DISPLAY is not set"},
                 {":1937", {"a.avi"}, ":1937"},
                 {std::nullopt, {"--display", ":1938"}, ":1938"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), (Installed().prefix / "bin/reelsmith").string());
        const RunResult run = RunProgram({arguments,
                                          {{"DISPLAY", c.display},
                                           {"WAYLAND_DISPLAY", std::nullopt},
                                           {"HOME", work.path().string()},
                                           {"XDG_RUNTIME_DIR", work.path().string()}},
                                          work.path()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind(std::string("reelsmith: cannot open a display (") + c.named, 0), 0u)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

}  // namespace
}  // namespace desktoptest
