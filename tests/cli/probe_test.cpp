// `reelsmith-cli probe`: one JSON object per file on standard output, open failures on
// standard error, exit status 0 only when every file opened.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/front_end_fixture.h"
#include "tests/cli/json_fixture.h"
#include "tests/media/test_media.h"

namespace {

using clitest::JsonObject;
using clitest::ParseLines;
using clitest::ParseObject;
using clitest::Result;

// Runs "reelsmith-cli probe FILES...", standard input from `input`.
Result RunProbe(const std::vector<std::string>& files, const std::string& input = "/dev/null") {
    testmedia::TempDir dir;
    clitest::FrontEnd run;
    run.arguments = {"probe"};
    run.arguments.insert(run.arguments.end(), files.begin(), files.end());
    run.input = input;
    return clitest::Run(run, dir.path());
}

const std::vector<std::string> kKeys = {"file", "duration", "width",   "height",
                                        "fps",  "frames",   "channels"};

void ExpectUnknown(const JsonObject& o) {
    // An unknown playing time is unknown, not a number.
    EXPECT_EQ(o.nulls, std::vector<std::string>{"duration"});
    EXPECT_EQ(o.numbers.count("duration"), 0u);
    for (const char* key : {"width", "height", "fps", "frames", "channels"}) {
        EXPECT_EQ(o.numbers.at(key), 0) << key;
    }
}

// Good files, then a missing one: a line for each, the failure's message, exit status 1, and
// the failed file shows unknown values rather than the file probed before it.
TEST(ProbeCommandTest, ReportsEachFileAndFailsWhenOneDoesNotOpen) {
    testmedia::TempDir dir;
    const std::string missing = dir.File("missing.wmv");
    const std::string avi = testmedia::MediaPath("avi_mpeg4_mp3_30fps_60frames.avi");
    const std::string audioOnly = testmedia::MediaPath("asf_wmav2_audio_only.asf");
    const Result result = RunProbe({avi, missing, audioOnly});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(missing + ": no such file or directory\n"), std::string::npos)
        << result.err;

    const std::vector<JsonObject> objects = ParseLines(result.out);
    ASSERT_EQ(objects.size(), 3u) << result.out;
    for (const JsonObject& o : objects) EXPECT_EQ(o.keys, kKeys);

    EXPECT_EQ(objects[0].strings.at("file"), avi);
    EXPECT_NEAR(objects[0].numbers.at("duration"), 2.0, 0.1);
    EXPECT_EQ(objects[0].numbers.at("width"), 160);
    EXPECT_EQ(objects[0].numbers.at("height"), 120);
    EXPECT_EQ(objects[0].numbers.at("fps"), 30);
    EXPECT_NEAR(objects[0].numbers.at("frames"), 60, 2);
    EXPECT_EQ(objects[0].numbers.at("channels"), 2);

    EXPECT_EQ(objects[1].strings.at("file"), missing);
    ExpectUnknown(objects[1]);

    const testmedia::MediaInfo& info = testmedia::Info("asf_wmav2_audio_only.asf");
    EXPECT_NEAR(objects[2].numbers.at("duration"), info.Duration(), 0.2);
    EXPECT_EQ(objects[2].numbers.at("width"), 0);
    EXPECT_EQ(objects[2].numbers.at("fps"), 0);
    EXPECT_EQ(objects[2].numbers.at("channels"), info.channels);
}

// Every kind of source the file chooser offers opens, and the command says so.
TEST(ProbeCommandTest, EveryOfferedKindOpens) {
    std::vector<std::string> files;
    for (const char* name : {"wmv_wmv2_wmav2.wmv", "asf_wmv2_wmav2.asf", "avi_mpeg4_mp3.avi",
                             "mp4_h264_aac.mp4", "rm_rv10_ac3.rm", "rmvb_rv20_ac3.rmvb",
                             "mpg_mpeg2_mp2.mpg", "vcd_mpeg1_mp2.dat", "flv_flv1_mp3.flv"}) {
        files.push_back(testmedia::MediaPath(name));
    }
    const Result result = RunProbe(files);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<JsonObject> objects = ParseLines(result.out);
    ASSERT_EQ(objects.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const testmedia::MediaInfo& info =
            testmedia::Info(std::filesystem::path(files[i]).filename().string());
        SCOPED_TRACE(info.name);
        EXPECT_EQ(objects[i].numbers.at("width"), info.width);
        EXPECT_EQ(objects[i].numbers.at("height"), info.height);
        EXPECT_NEAR(objects[i].numbers.at("fps"), av_q2d(info.frame_rate), 1e-3);
        EXPECT_EQ(objects[i].numbers.at("channels"), info.channels);
        EXPECT_NEAR(objects[i].numbers.at("duration"), info.Duration(), 0.2);
    }
}

// File names travel into JSON intact: quotes, backslashes and control characters escaped,
// UTF-8 as it is, bytes that are not UTF-8 as U+FFFD.
TEST(ProbeCommandTest, FileNamesAreEscaped) {
    testmedia::TempDir dir;
    const std::string source = testmedia::MediaPath("avi_mpeg4_video_only.avi");
    const std::string names[] = {"quote\"back\\slash.avi", "tab\tnew\nline\x01.avi",
                                 "\xE8\xA7\x86\xE9\xA2\x91.avi", "latin\xE9.avi"};
    for (const std::string& name : names) {
        std::filesystem::copy_file(source, dir.File(name));
        const Result result = RunProbe({dir.File(name)});
        EXPECT_EQ(result.status, 0) << result.err;
        ASSERT_EQ(result.out.back(), '\n');
        const std::string line = result.out.substr(0, result.out.size() - 1);
        EXPECT_EQ(line.find('\n'), std::string::npos) << "one line per file";
        JsonObject object;
        ASSERT_TRUE(ParseObject(line, &object)) << line;
        const std::string want =
            name == "latin\xE9.avi" ? dir.File("latin\xEF\xBF\xBD.avi") : dir.File(name);
        EXPECT_EQ(object.strings.at("file"), want);
        EXPECT_EQ(object.numbers.at("width"), 160);
        EXPECT_EQ(object.numbers.at("channels"), 0);
    }
}

// "-" is standard input: readable once, so the length and with it the duration is unknown.
TEST(ProbeCommandTest, StandardInput) {
    const Result result = RunProbe({"-"}, testmedia::MediaPath("mpg_mpeg2_mp2.mpg"));
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<JsonObject> objects = ParseLines(result.out);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].strings.at("file"), "-");
    EXPECT_EQ(objects[0].nulls, std::vector<std::string>{"duration"});
    EXPECT_EQ(objects[0].numbers.at("width"), 160);
    EXPECT_EQ(objects[0].numbers.at("frames"), 0);
}

TEST(ProbeCommandTest, WithoutFilesPrintsUsage) {
    const Result result = RunProbe({});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("usage"), std::string::npos);
}

}  // namespace
