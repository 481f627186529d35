// How an option string splits into options and arguments: single spaces, skipped tokens,
// "--", arguments that begin with "-", and paths with spaces after "-i".
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ffmpeg/options.h"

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
        // " - " and " -x" that start no option belong to the path.
        {"-i /v/Live - 2009.mp4 -f avi", {"i=/v/Live - 2009.mp4", "f=avi"}},
        {"-i /v/clip -final.avi -r 15", {"i=/v/clip -final.avi", "r=15"}},
        {"-i /v/a -1.avi -vcodec libxvid", {"i=/v/a -1.avi", "vcodec=libxvid"}},
        // A library option ends the path as well as a table option.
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
