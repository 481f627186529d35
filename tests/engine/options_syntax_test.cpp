// How an option string splits into options and arguments: single spaces, skipped tokens,
// "--", arguments that begin with "-", and paths with spaces after "-i".
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ffmpeg/engine_state.h"
#include "ffmpeg/options.h"
#include "tests/engine/options_fixture.h"
#include "tests/media/test_media.h"

namespace {

// "name=argument" per option ("name" alone when the row takes no argument).
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> options;
    for (const engine::ParsedOption& option : engine::SplitOptions(line)) {
        std::string text = option.token.substr(1);
        if (option.argument) text += "=" + *option.argument;
        options.push_back(text);
    }
    return options;
}

TEST(OptionSyntax, SplitsTheStringAsTheParserReadsIt) {
    const std::string longPath = "/videos/" + std::string(300, 'x') + " y.avi";
    struct Case {
        std::string line;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        // Paths after "-i" keep their spaces.
        {"-i /My Videos/clip 1.avi -f avi", {"i=/My Videos/clip 1.avi", "f=avi"}},
        // A lone "-" starts no option: " - " belongs to the path.
        {"-i /v/Live - 2009.mp4 -f avi", {"i=/v/Live - 2009.mp4", "f=avi"}},
        // Every " -x" ends it, known to the parser or not: the parser then judges the option.
        {"-i /v/clip -final.avi -r 15", {"i=/v/clip", "final.avi=-r"}},
        {"-i /v/a -1.avi -vcodec libxvid", {"i=/v/a", "1.avi=-vcodec"}},
        {"-i /v/a.avi -vcodex mpeg4", {"i=/v/a.avi", "vcodex=mpeg4"}},
        {"-i /v/a.avi -me_quality 4 -vcodec libxvid",
         {"i=/v/a.avi", "me_quality=4", "vcodec=libxvid"}},
        {"-i /v/a b.avi -qmin 3", {"i=/v/a b.avi", "qmin=3"}},
        // "-i" last: the rest of the text, whatever its length.
        {"-y -i /v/a b - c.avi", {"y", "i=/v/a b - c.avi"}},
        {"-i " + longPath, {"i=" + longPath}},
        {"-f " + std::string(400, 'f'), {"f=" + std::string(400, 'f')}},
        // Every option name beginning with "i" reads its argument the same way.
        {"-itsoffset 2 5 -i /v/x.avi", {"itsoffset=2 5", "i=/v/x.avi"}},
        // An argument may begin with "-".
        {"-trellis -aic -cmp 2", {"trellis=-aic", "cmp=2"}},
        // Empty tokens and non-options are skipped; booleans take no argument.
        {"-y  1   -an", {"y", "an"}},
        {" stray - -sn", {"sn"}},
        // "--" ends the options.
        {"-an -- -vn -i /v/x.avi", {"an"}},
        {"-i /v/x.avi -- -vn", {"i=/v/x.avi"}},
        // An option that takes an argument but stands last gets the empty text.
        {"-an -f", {"an", "f="}},
        {"-i", {"i="}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Split(c.line), c.options) << c.line.substr(0, 80);
    }
}

TEST(OptionSyntax, GenericOptionsUseTheDefaultRowAndKeepTheirToken) {
    const std::vector<engine::ParsedOption> options = engine::SplitOptions("-qmin 3 -vb 1M");
    ASSERT_EQ(options.size(), 2u);
    EXPECT_STREQ(options[0].row->name, "default");
    EXPECT_EQ(options[0].token, "-qmin");
    EXPECT_STREQ(options[1].row->name, "vb");
}

}  // namespace

namespace {

// Real sources whose names hold spaces and " - " open whole, and the options after the path
// still apply; a name with " -x" is cut there, and the rest is an option the parser refuses.
TEST(OptionSyntax, SourcesWithSpacesAndDashes) {
    testmedia::TempDir folder;
    struct Case {
        const char* name;
        const char* refused;  // the option token the cut leaves; null: opens whole
    };
    const Case cases[] = {
        {"Live - 2009.avi", nullptr},
        {"My Videos x/a  b.avi", nullptr},
        {"clip -final.avi", "-final.avi"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path source = folder.path() / c.name;
        std::filesystem::create_directories(source.parent_path());
        std::filesystem::copy_file(testmedia::MediaPath("avi_mpeg4_mp3.avi"), source);
        for (const std::string& tail : {std::string(" -f avi"), std::string()}) {
            const std::string line = "-i " + source.string() + tail;
            SCOPED_TRACE(line);
            size_t inputs = 0;
            const AVOutputFormat* format = nullptr;
            const optionstest::RunOutcome outcome =
                optionstest::RunOptions(line, [&](engine::EngineRun& run) {
                    inputs = run.InputFiles.size();
                    format = run.settings.ForcedOutputFormat;
                });
            if (c.refused == nullptr) {
                EXPECT_EQ(inputs, 1u);
                EXPECT_EQ(format != nullptr, !tail.empty());
                EXPECT_EQ(outcome.errors, "");
                EXPECT_EQ(outcome.exitStatus, -1);
            } else {
                const std::string cut = (folder.path() / "clip").string();
                EXPECT_EQ(inputs, 0u);
                EXPECT_EQ(outcome.errors, cut + ": no such file or directory\n" + line +
                                              ": unrecognized option '" + c.refused + "'\n");
                EXPECT_EQ(outcome.exitStatus, 1);
            }
        }
    }
}

// The tables hold 20 inputs: a 21st is reported and ends the run, so no conversion leaves out
// a source the string names.
TEST(OptionSyntax, TheTwentyFirstInputEndsTheRun) {
    const std::string source = testmedia::MediaPath("avi_mpeg4_mp3.avi");
    std::string line;
    for (int i = 0; i < 21; ++i) line += "-i " + source + " ";
    line += "-async 2";
    testmedia::TempDir folder;
    const std::string output = (folder.path() / "out.avi").string();
    size_t inputs = 0;
    const optionstest::RunOutcome outcome = optionstest::RunOptions(
        line, [&](engine::EngineRun& run) { inputs = run.InputFiles.size(); }, output.c_str());
    EXPECT_EQ(inputs, 20u);
    EXPECT_EQ(outcome.errors, source + ": too many input files\n");
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_FALSE(std::filesystem::exists(output));
}

// The worker's line on a real source: parsed without a single message.
TEST(OptionSyntax, WorkerLineOnARealSourceIsSilent) {
    const std::string line = "-i " + testmedia::MediaPath("avi_mpeg4_mp3.avi") +
                             " -f avi -r 15.000000 -vcodec libxvid -vtag XVID -s 160x120 -aspect "
                             "4:3 -qmin 3 -qmax 5 -bufsize 4096 -mbd 2 -bf 2 -flags +4mv -trellis "
                             "-aic -cmp 2 -subcmp 2 -g 300 -acodec libmp3lame -ac 2";
    size_t inputs = 0;
    const optionstest::RunOutcome outcome = optionstest::RunOptions(
        line, [&](engine::EngineRun& run) { inputs = run.InputFiles.size(); });
    EXPECT_EQ(inputs, 1u);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.exitStatus, -1);
    EXPECT_TRUE(outcome.result.opened_input);
}

}  // namespace
