// convert's result for one file: the text line and the JSON object, for each way a file ends
// (converted, failed, stopped during its run, never started) and for names that are not UTF-8.
#include "cli/result_line.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/cli/json_fixture.h"

namespace {

FileResult Ended(ConversionResult how, const std::string& message, int64_t frames) {
    FileResult result;
    result.source = "/v/clip \"one\".mp4";
    result.output = "/out/clip \"one\".avi";
    result.started = true;
    result.outcome.result = how;
    result.outcome.message = message;
    result.outcome.framesWritten = frames;
    result.sourceSeconds = 12.5;
    result.wallSeconds = 3.20049;
    return result;
}

TEST(ResultLineTest, EachWayAFileEndsInTextAndJson) {
    FileResult notStarted;
    notStarted.source = "/v/late.mp4";
    notStarted.output = "/out/late.avi";
    FileResult unknownLength = Ended(ConversionResult::Converted, "", 30);
    unknownLength.sourceSeconds = -1;
    const struct {
        const char* what;
        FileResult result;
        const char* text;
        const char* json;
    } cases[] = {
        {"converted", Ended(ConversionResult::Converted, "", 188),
         "converted: /v/clip \"one\".mp4 -> /out/clip \"one\".avi\n",
         R"({"source":"/v/clip \"one\".mp4","output":"/out/clip \"one\".avi","status":"converted",)"
         R"("reason":null,"source_seconds":12.5,"frames":188,"wall_seconds":3.2})"},
        // The engine's message names the path first: it is said once.
        {"failed", Ended(ConversionResult::Failed, "/v/clip \"one\".mp4: Invalid data", 0),
         "failed: /v/clip \"one\".mp4: Invalid data\n",
         R"({"source":"/v/clip \"one\".mp4","output":null,"status":"failed",)"
         R"("reason":"Invalid data","source_seconds":12.5,"frames":0,"wall_seconds":3.2})"},
        // A stopped run keeps the complete file converted so far.
        {"stopped", Ended(ConversionResult::Stopped, "", 40),
         "failed: /v/clip \"one\".mp4: stopped\n",
         R"({"source":"/v/clip \"one\".mp4","output":"/out/clip \"one\".avi",)"
         R"("status":"not converted","reason":"stopped","source_seconds":12.5,"frames":40,)"
         R"("wall_seconds":3.2})"},
        {"never started", notStarted, "failed: /v/late.mp4: not converted\n",
         R"({"source":"/v/late.mp4","output":null,"status":"not converted",)"
         R"("reason":"not started","source_seconds":null,"frames":0,"wall_seconds":0})"},
        {"playing time unknown", unknownLength,
         "converted: /v/clip \"one\".mp4 -> /out/clip \"one\".avi\n",
         R"({"source":"/v/clip \"one\".mp4","output":"/out/clip \"one\".avi","status":"converted",)"
         R"("reason":null,"source_seconds":null,"frames":30,"wall_seconds":3.2})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ResultText(c.result), c.text);
        EXPECT_EQ(ResultJson(c.result), std::string(c.json) + "\n");
    }
}

// A name in another encoding (GBK here) stays readable JSON and whole: its string carries
// U+FFFD where the bytes are not UTF-8, and its bytes follow as hex digits.
TEST(ResultLineTest, NamesThatAreNotUtf8ComeWholeAsHex) {
    FileResult result = Ended(ConversionResult::Converted, "", 30);
    result.source = "/v/\xb2\xe2.mp4";
    result.output = "/out/\xe8\xa7\x86.avi";  // UTF-8: no hex
    const std::string line = ResultJson(result);
    clitest::JsonObject object;
    ASSERT_TRUE(clitest::ParseObject(line.substr(0, line.size() - 1), &object)) << line;
    EXPECT_EQ(object.strings.at("source"), "/v/\xEF\xBF\xBD\xEF\xBF\xBD.mp4");
    EXPECT_EQ(object.strings.at("source_hex"), "2f762fb2e22e6d7034");
    EXPECT_EQ(object.strings.at("output"), result.output);
    EXPECT_EQ(object.strings.count("output_hex"), 0u);
    EXPECT_EQ(object.keys,
              (std::vector<std::string>{"source", "source_hex", "output", "status", "reason",
                                        "source_seconds", "frames", "wall_seconds"}));
}

}  // namespace
