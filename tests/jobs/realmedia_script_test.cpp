#include "jobs/realmedia_script.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "ffmpeg/engine.h"
#include "jobs/conversion.h"
#include "jobs/part_file.h"
#include "jobs/probe.h"
#include "platform/folders.h"
#include "platform/frame_server_script.h"
#include "tests/media/test_media.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

const std::string kPluginLines =
    "LoadPlugin(\"/opt/reel/plugins/DirectShowSource.dll\")\n"
    "LoadPlugin(\"/opt/reel/plugins/VSFilter.dll\")\n"
    "LoadPlugin(\"/opt/reel/plugins/AutoCrop.dll\")\n"
    "LoadPlugin(\"/opt/reel/plugins/SimpleResize.dll\")\n";

class RealMediaScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::OverrideProgramFolder("/opt/reel");
        EngineInputPath.clear();
    }
    void TearDown() override { EngineInputPath.clear(); }

    fs::path ScriptPath() const { return home_.home() / ".local/share/TALVOCONVERT/convert.avs"; }

    testsupport::TempHome home_;
};

TEST(IsRealMediaFileTest, OnlyTheExactLowerCaseExtensions) {
    const struct {
        const char* path;
        bool realMedia;
    } cases[] = {
        {"movie.rmvb", true},
        {"clip.rm", true},
        {"/videos/a.b/clip.rm", true},
        {"/videos/.rm", true},
        {"movie.RMVB", false},
        {"movie.Rm", false},
        {"movie.rmx", false},
        {"rm.avi", false},
        {"rm", false},
        {"/videos/rm", false},
        {"/videos.rm/clip", false},
        {"/videos/clip.rm.avi", false},
        {"clip.", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsRealMediaFile(c.path), c.realMedia) << c.path;
}

TEST_F(RealMediaScriptTest, ScriptBytesForAProbeAndForASixChannelConversion) {
    const struct {
        const char* what;
        int leftChannel;
        std::string script;
    } cases[] = {
        {"probe", 0, kPluginLines + "DirectShowSource(\"/v/my clip.rmvb\",convertfps=true)\n"},
        {"six channels", 1,
         kPluginLines +
             "DirectShowSource(\"/v/my clip.rmvb\",convertfps=true)\nGetLeftChannel()\n"},
        {"only 1 asks for the left channel", 2,
         kPluginLines + "DirectShowSource(\"/v/my clip.rmvb\",convertfps=true)\n"},
    };
    for (const auto& c : cases) {
        const std::string input = ResolveEngineInput("/v/my clip.rmvb", c.leftChannel);
        EXPECT_EQ(input, ScriptPath().string()) << c.what;
        EXPECT_EQ(EngineInputPath, input) << c.what;
        EXPECT_EQ(AviSynthScriptPath(), input) << c.what;
        EXPECT_EQ(ReadWholeFile(ScriptPath()), c.script) << c.what;

        // The frame-server stand-in takes what was written.
        platform::FrameServerScript script;
        ASSERT_TRUE(platform::ReadFrameServerScript(input, &script)) << c.what;
        EXPECT_EQ(script.source, "/v/my clip.rmvb");
        EXPECT_EQ(script.leftChannelOnly, c.leftChannel == 1) << c.what;

        RemoveAviSynthScript();
        EXPECT_FALSE(fs::exists(ScriptPath())) << c.what;
        EXPECT_EQ(EngineInputPath, "") << c.what;
    }
    // The folder stays; removing again is no error.
    EXPECT_TRUE(fs::is_directory(ScriptPath().parent_path()));
    RemoveAviSynthScript();
}

TEST_F(RealMediaScriptTest, AnotherSourceIsGivenToTheEngineItselfAndWritesNoScript) {
    for (const char* source : {"/v/movie.wmv", "/v/movie.RMVB", "/v/rm"}) {
        EXPECT_EQ(ResolveEngineInput(source, 1), source);
        EXPECT_EQ(EngineInputPath, source);
        EXPECT_FALSE(fs::exists(ScriptPath().parent_path())) << source;
        RemoveAviSynthScript();
        EXPECT_EQ(EngineInputPath, "");
    }
}

TEST_F(RealMediaScriptTest, FollowsTheDataFolderVariable) {
    ::setenv("XDG_DATA_HOME", home_.Scratch("data").c_str(), 1);
    const std::string input = ResolveEngineInput("/v/c.rm", 0);
    EXPECT_EQ(input, (home_.Scratch("data") / "TALVOCONVERT/convert.avs").string());
    EXPECT_TRUE(fs::is_regular_file(input));
    RemoveAviSynthScript();
    EXPECT_FALSE(fs::exists(input));
}

TEST_F(RealMediaScriptTest, PathsOfAnyLengthAreWrittenWhole) {
    const std::string folder = "/opt/" + std::string(700, 'p');
    const std::string source = "/v/" + std::string(1200, 's') + ".rm";
    platform::OverrideProgramFolder(folder);
    const std::string longData = home_.Scratch(std::string(200, 'd')).string();
    ::setenv("XDG_DATA_HOME", longData.c_str(), 1);

    const std::string input = ResolveEngineInput(source, 0);
    const std::string script = ReadWholeFile(input);
    EXPECT_NE(script.find("LoadPlugin(\"" + folder + "/plugins/SimpleResize.dll\")\n"),
              std::string::npos);
    EXPECT_NE(script.find("DirectShowSource(\"" + source + "\",convertfps=true)\n"),
              std::string::npos);
    platform::FrameServerScript read;
    ASSERT_TRUE(platform::ReadFrameServerScript(input, &read));
    EXPECT_EQ(read.source, source);
    RemoveAviSynthScript();
}

TEST_F(RealMediaScriptTest, ANameWithDoubleQuotesCannotEndTheString) {
    // Without the triple-quoted string this name would end it and add a statement.
    const std::string quoted = "/v/say \"hi\",convertfps=true).ImageSource(\"x\".rm";
    const std::string input = ResolveEngineInput(quoted, 0);
    EXPECT_EQ(ReadWholeFile(input),
              kPluginLines + "DirectShowSource(\"\"\"" + quoted + "\"\"\",convertfps=true)\n");
    platform::FrameServerScript read;
    ASSERT_TRUE(platform::ReadFrameServerScript(input, &read));
    EXPECT_EQ(read.source, quoted);
    RemoveAviSynthScript();
}

TEST_F(RealMediaScriptTest, ANameNoScriptCanHoldIsRefusedAndLeavesNoScript) {
    const std::string refused[] = {
        "/v/two\nlines.rm",
        "/v/carriage\rreturn.rm",
        "/v/three\"\"\"quotes.rmvb",
        "/v/a\",convertfps=true)\nGetLeftChannel()\nDirectShowSource(\"b.rm",
    };
    for (const std::string& source : refused) {
        // A script left by an earlier run must not stand in for this source.
        WriteWholeFile(ScriptPath(),
                       kPluginLines + "DirectShowSource(\"old.rm\",convertfps=true)\n");
        ::testing::internal::CaptureStderr();
        const std::string input = ResolveEngineInput(source, 1);
        const std::string message = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find(source), std::string::npos) << message;
        EXPECT_NE(message.find("cannot be passed"), std::string::npos) << message;
        EXPECT_EQ(input, ScriptPath().string());
        EXPECT_EQ(EngineInputPath, input);
        EXPECT_FALSE(fs::exists(ScriptPath())) << source;
        EXPECT_FALSE(platform::ReadFrameServerScript(input, nullptr));
        RemoveAviSynthScript();
        EXPECT_EQ(EngineInputPath, "");
    }
}

TEST_F(RealMediaScriptTest, AScriptThatCannotBeWrittenStillNamesTheScript) {
    // The data folder lies under a plain file: neither folder nor script can be made.
    WriteWholeFile(home_.Scratch("file"), "x");
    ::setenv("XDG_DATA_HOME", (home_.Scratch("file") / "data").c_str(), 1);
    ::testing::internal::CaptureStderr();
    const std::string input = ResolveEngineInput("/v/c.rm", 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(input, (home_.Scratch("file") / "data/TALVOCONVERT/convert.avs").string());
    EXPECT_FALSE(platform::ReadFrameServerScript(input, nullptr));
    RemoveAviSynthScript();
    EXPECT_EQ(EngineInputPath, "");
}

TEST_F(RealMediaScriptTest, AProbeLeavesNoScriptBehind) {
    for (const char* source : {"/v/missing.rm", "/v/missing.rmvb", "/v/missing.wmv"}) {
        CPartFile task("missing", source);
        ::testing::internal::CaptureStderr();
        ProbeTask(task, 0);
        ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(fs::exists(ScriptPath())) << source;
        EXPECT_EQ(EngineInputPath, "") << source;
    }
}

// ---- RealMedia sources through the engine ----

struct ProbeValues {
    bool opened = false;
    int width = 0, height = 0, channels = 0, frames = 0;
    float duration = 0, rate = 0;
};

ProbeValues Probe(const std::string& path) {
    CPartFile task("probe", path);
    ProbeValues values;
    values.opened = ProbeTask(task, 0);
    values.width = task.FrameWidth;
    values.height = task.FrameHeight;
    values.channels = task.AudioChannels;
    values.frames = static_cast<int>(task.TotalFrames);
    values.duration = task.DurationSeconds;
    values.rate = task.FrameRate;
    return values;
}

void ExpectSameValues(const ProbeValues& got, const ProbeValues& want, const std::string& what) {
    EXPECT_EQ(got.opened, want.opened) << what;
    EXPECT_EQ(got.width, want.width) << what;
    EXPECT_EQ(got.height, want.height) << what;
    EXPECT_EQ(got.channels, want.channels) << what;
    EXPECT_EQ(got.frames, want.frames) << what;
    EXPECT_FLOAT_EQ(got.duration, want.duration) << what;
    EXPECT_FLOAT_EQ(got.rate, want.rate) << what;
}

TEST_F(RealMediaScriptTest, RealMediaFilesProbeThroughTheScriptWithTheirOwnValues) {
    for (const char* name : {"rm_rv10_ac3.rm", "rmvb_rv20_ac3.rmvb", "rm_rv10_ac3_5.1.rm"}) {
        const testmedia::MediaInfo& info = testmedia::Info(name);
        const std::string source = testmedia::MediaPath(name);
        // The same bytes under a name of no RealMedia extension go to the engine directly.
        const fs::path direct = home_.Scratch(std::string(name) + ".bin");
        fs::copy_file(source, direct, fs::copy_options::overwrite_existing);
        ::testing::internal::CaptureStderr();
        const ProbeValues directValues = Probe(direct.string());
        const ProbeValues scripted = Probe(source);
        const std::string messages = ::testing::internal::GetCapturedStderr();

        ASSERT_TRUE(scripted.opened) << name << "\n" << messages;
        EXPECT_EQ(scripted.width, info.width) << name;
        EXPECT_EQ(scripted.height, info.height) << name;
        // The probe never asks for the left channel alone.
        EXPECT_EQ(scripted.channels, info.channels) << name;
        EXPECT_NEAR(scripted.rate, 25.0, 0.01) << name;
        EXPECT_NEAR(scripted.duration, info.Duration(), 0.3) << name;
        ExpectSameValues(scripted, directValues, name);
        EXPECT_FALSE(fs::exists(ScriptPath())) << name;
        EXPECT_EQ(EngineInputPath, "") << name;
    }
}

TEST_F(RealMediaScriptTest, ANameWithAQuoteProbesAndOneWithALineBreakShowsUnknownValues) {
    const std::string source = testmedia::MediaPath("rm_rv10_ac3.rm");
    const fs::path plain = home_.Scratch("plain.rm");
    const fs::path quoted = home_.Scratch("say \"hi\", \"\"twice.rm");
    const fs::path broken = home_.Scratch("two\nlines.rm");
    for (const fs::path& copy : {plain, quoted, broken}) fs::copy_file(source, copy);

    ::testing::internal::CaptureStderr();
    const ProbeValues plainValues = Probe(plain.string());
    const ProbeValues quotedValues = Probe(quoted.string());
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(plainValues.opened);
    ExpectSameValues(quotedValues, plainValues, "double quotes");

    // Even a script of an earlier source left behind is not read in its place.
    WriteWholeFile(ScriptPath(),
                   kPluginLines + "DirectShowSource(\"" + plain.string() + "\",convertfps=true)\n");
    ::testing::internal::CaptureStderr();
    const ProbeValues brokenValues = Probe(broken.string());
    const std::string messages = ::testing::internal::GetCapturedStderr();

    // The values of a source that cannot be opened at all.
    ::testing::internal::CaptureStderr();
    const ProbeValues unknown = Probe(home_.Scratch("missing.wmv").string());
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(unknown.opened);
    ExpectSameValues(brokenValues, unknown, "line break");
    EXPECT_NE(messages.find(broken.string() + ": the file name cannot be passed"),
              std::string::npos)
        << messages;
    EXPECT_FALSE(fs::exists(ScriptPath()));
    EXPECT_EQ(EngineInputPath, "");
}

struct Converted {
    bool completed = false;
    std::string output;
};

// Probes and converts `source` the way the worker does, into `folder`.
Converted Convert(const std::string& source, const fs::path& folder) {
    CPartFile task("convert", source);
    ProbeTask(task, 0);
    Converted converted;
    converted.output = (folder / "out.avi").string();
    const ConversionRun run = PrepareConversion(task, converted.output);
    const char* text = run.commandLine.c_str();
    RunEngine(static_cast<int32_t>(run.commandLine.size()), &text, run.outputPath.c_str(), 0);
    converted.completed = EngineLastRunCompleted();
    RemoveAviSynthScript();
    return converted;
}

TEST_F(RealMediaScriptTest, RealMediaFilesConvertToTheFixedProfile) {
    for (const char* name : {"rm_rv10_ac3.rm", "rmvb_rv20_ac3.rmvb"}) {
        const testmedia::MediaInfo& info = testmedia::Info(name);
        const fs::path folder = home_.Scratch(name);
        fs::create_directories(folder);
        ::testing::internal::CaptureStderr();
        const Converted converted = Convert(testmedia::MediaPath(name), folder);
        const std::string messages = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(converted.completed) << name << "\n" << messages;
        EXPECT_FALSE(fs::exists(ScriptPath())) << name;
        EXPECT_EQ(EngineInputPath, "") << name;

        const testmedia::FileFacts facts = testmedia::ReadFacts(converted.output);
        ASSERT_EQ(facts.open_error, 0) << name;
        EXPECT_EQ(facts.format, "avi") << name;
        const testmedia::StreamFacts* video = facts.First(AVMEDIA_TYPE_VIDEO);
        const testmedia::StreamFacts* audio = facts.First(AVMEDIA_TYPE_AUDIO);
        ASSERT_TRUE(video && audio) << name;
        EXPECT_EQ(video->codec_id, AV_CODEC_ID_MPEG4) << name;
        EXPECT_EQ(video->width, info.width) << name;
        EXPECT_EQ(video->height, info.height) << name;
        EXPECT_NEAR(av_q2d(video->avg_frame_rate), 15.0, 0.01) << name;
        EXPECT_EQ(video->decode_errors, 0) << name;
        EXPECT_EQ(audio->codec_id, AV_CODEC_ID_MP3) << name;
        EXPECT_EQ(audio->channels, 2) << name;
        EXPECT_EQ(audio->sample_rate, info.sample_rate) << name;
    }
}

TEST_F(RealMediaScriptTest, ASixChannelSourceConvertsWithTheLeftChannelOnBothSides) {
    const fs::path folder = home_.Scratch("six");
    fs::create_directories(folder);
    ::testing::internal::CaptureStderr();
    const Converted converted = Convert(testmedia::MediaPath("rm_rv10_ac3_5.1.rm"), folder);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(converted.completed) << messages;

    const auto channels = testmedia::DecodeAudio(converted.output);
    ASSERT_EQ(channels.size(), 2u);
    const int rate = testmedia::Info("rm_rv10_ac3_5.1.rm").sample_rate;
    for (size_t c = 0; c < channels.size(); ++c) {
        EXPECT_GT(testmedia::ToneStrength(channels[c], rate, testmedia::ToneFrequency(0)), 0.5)
            << "channel " << c;
        // Neither the front right nor the centre is mixed in.
        EXPECT_LT(testmedia::ToneStrength(channels[c], rate, testmedia::ToneFrequency(1)), 0.1)
            << "channel " << c;
        EXPECT_LT(testmedia::ToneStrength(channels[c], rate, testmedia::ToneFrequency(2)), 0.1)
            << "channel " << c;
    }
}

TEST_F(RealMediaScriptTest, ANameWithAQuoteConvertsAndOneWithALineBreakIsRefused) {
    const std::string source = testmedia::MediaPath("rm_rv10_ac3.rm");
    const fs::path quoted = home_.Scratch("say \"hi\".rm");
    const fs::path broken = home_.Scratch("two\nlines.rm");
    fs::copy_file(source, quoted);
    fs::copy_file(source, broken);
    const fs::path quotedFolder = home_.Scratch("quoted"), brokenFolder = home_.Scratch("broken");
    fs::create_directories(quotedFolder);
    fs::create_directories(brokenFolder);

    ::testing::internal::CaptureStderr();
    const Converted quotedRun = Convert(quoted.string(), quotedFolder);
    const Converted brokenRun = Convert(broken.string(), brokenFolder);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(quotedRun.completed) << messages;
    EXPECT_EQ(testmedia::ReadFacts(quotedRun.output).open_error, 0);
    EXPECT_FALSE(brokenRun.completed);
    // Nothing playable is written for it.
    if (fs::exists(brokenRun.output))
        EXPECT_NE(testmedia::ReadFacts(brokenRun.output, false).open_error, 0);
    EXPECT_NE(messages.find(broken.string() + ": the file name cannot be passed"),
              std::string::npos)
        << messages;
    EXPECT_FALSE(fs::exists(ScriptPath()));
}

}  // namespace
