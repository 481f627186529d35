/*
 * Tests how a source path becomes the engine's input. ResolveEngineInput writes a uniquely named
 * script for .rm and .rmvb sources in the data folder, with plugins loaded from the program
 * folder, and records the script in the global EngineInputPath. Any other source is passed on
 * unchanged. RemoveAviSynthScript deletes the script and clears EngineInputPath. Names that no
 * script can carry are refused with an error. Later tests drive RealMedia files through ProbeTask,
 * PrepareConversion and the engine, and check that every run leaves the script folder empty.
 */
#include "jobs/realmedia_script.h"

#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "jobs/conversion.h"
#include "jobs/engine_run_state.h"
#include "jobs/part_file.h"
#include "jobs/probe.h"
#include "platform/folders.h"
#include "platform/frame_server_script.h"
#include "platform/printable_text.h"
#include "tests/media/test_media.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// The four plugin loads every script starts with, under the program folder that SetUp sets.
const std::string kPluginLines =
    "LoadPlugin(\"/opt/reel/plugins/DirectShowSource.dll\")\n"
    "LoadPlugin(\"/opt/reel/plugins/VSFilter.dll\")\n"
    "LoadPlugin(\"/opt/reel/plugins/AutoCrop.dll\")\n"
    "LoadPlugin(\"/opt/reel/plugins/SimpleResize.dll\")\n";

class RealMediaScriptTest : public ::testing::Test {
protected:
    // The program folder is fixed so the plugin paths in kPluginLines are known.
    void SetUp() override {
        platform::OverrideProgramFolder("/opt/reel");
        // EngineInputPath is global state, so it is cleared before and after each test, and a
        // value left by one test cannot pass in the next.
        EngineInputPath.clear();
    }
    void TearDown() override { EngineInputPath.clear(); }

    // The script folder when XDG_DATA_HOME is not set by the test.
    fs::path ScriptFolder() const { return home_.home() / ".local/share/TALVOCONVERT"; }
    // The files in the script folder.
    std::set<std::string> FilesLeft() const {
        std::set<std::string> names;
        // The error code keeps a missing folder from throwing; it simply yields an empty set.
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(ScriptFolder(), ignored))
            names.insert(entry.path().filename().string());
        return names;
    }

    testsupport::TempHome home_;
};

// Only a final extension of exactly .rm or .rmvb in lower case counts. A name that is only the
// extension counts, as with /videos/.rm. A folder called videos.rm, a later .avi, or upper-case
// letters do not.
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

// The script text for each left-channel value: only 1 appends GetLeftChannel(), and 2 is treated
// like 0.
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
    std::set<std::string> names;
    for (const auto& c : cases) {
        // Seeded so the check below shows a successful resolve clears the error.
        std::string error = "not cleared";
        const std::string input = ResolveEngineInput("/v/my clip.rmvb", c.leftChannel, &error);
        EXPECT_EQ(error, "") << c.what;
        EXPECT_EQ(fs::path(input).parent_path(), ScriptFolder()) << c.what;
        EXPECT_EQ(AviSynthScriptFolder(), ScriptFolder().string()) << c.what;
        EXPECT_TRUE(platform::IsFrameServerScriptPath(input)) << c.what;
        EXPECT_EQ(EngineInputPath, input) << c.what;
        EXPECT_EQ(ReadWholeFile(input), c.script) << c.what;
        // Exactly one script exists while a run holds it.
        EXPECT_EQ(FilesLeft(), std::set<std::string>{fs::path(input).filename().string()});
        names.insert(input);

        // The frame-server stand-in takes what was written.
        platform::FrameServerScript script;
        // Reading the written script back must give the source and the left-channel choice it was
        // made with.
        ASSERT_TRUE(platform::ReadFrameServerScript(input, &script)) << c.what;
        EXPECT_EQ(script.source, "/v/my clip.rmvb");
        EXPECT_EQ(script.leftChannelOnly, c.leftChannel == 1) << c.what;

        // Removing deletes the file and clears EngineInputPath together.
        RemoveAviSynthScript();
        EXPECT_FALSE(fs::exists(input)) << c.what;
        EXPECT_EQ(EngineInputPath, "") << c.what;
    }
    // Every run had a name of its own.
    EXPECT_EQ(names.size(), 3u);
    // The folder stays; removing again is no error.
    EXPECT_TRUE(fs::is_directory(ScriptFolder()));
    RemoveAviSynthScript();
}

// A file already at the next name (another process's script) is never written over or read:
// the run takes a name no file has.
TEST_F(RealMediaScriptTest, AScriptOfAnotherRunIsNeverTaken) {
    fs::create_directories(ScriptFolder());
    const std::string other = kPluginLines + "DirectShowSource(\"/v/other.rm\",convertfps=true)\n";
    // The names this process would take next, each held by another run's script.
    const std::string first = ResolveEngineInput("/v/mine.rm", 0);
    RemoveAviSynthScript();
    const std::string stem = fs::path(first).stem().string();
    // The counter is read after the last '-' in the stem; for a stem ending in -7, for example,
    // the five names ending in -8 through -12 are then filled with another run's script.
    const int counter = std::stoi(stem.substr(stem.rfind('-') + 1));
    const std::string prefix = stem.substr(0, stem.rfind('-') + 1);
    for (int n = counter + 1; n <= counter + 5; ++n)
        WriteWholeFile(ScriptFolder() / (prefix + std::to_string(n) + ".avs"), other);

    // This resolve must pass over all five occupied names and write its own source into a free
    // one.
    const std::string input = ResolveEngineInput("/v/mine.rm", 0);
    EXPECT_EQ(ReadWholeFile(input),
              kPluginLines + "DirectShowSource(\"/v/mine.rm\",convertfps=true)\n");
    RemoveAviSynthScript();
    // The other scripts are as they were.
    EXPECT_EQ(FilesLeft().size(), 5u);
    for (const std::string& name : FilesLeft())
        EXPECT_EQ(ReadWholeFile(ScriptFolder() / name), other) << name;
}

TEST_F(RealMediaScriptTest, AnotherSourceIsGivenToTheEngineItselfAndWritesNoScript) {
    // None of these is a RealMedia name by the exact-extension rule, so each is returned as given
    // and the left-channel request is ignored. The script folder is never even created.
    for (const char* source : {"/v/movie.wmv", "/v/movie.RMVB", "/v/rm"}) {
        EXPECT_EQ(ResolveEngineInput(source, 1), source);
        EXPECT_EQ(EngineInputPath, source);
        EXPECT_FALSE(fs::exists(ScriptFolder())) << source;
        RemoveAviSynthScript();
        EXPECT_EQ(EngineInputPath, "");
    }
}

TEST_F(RealMediaScriptTest, FollowsTheDataFolderVariable) {
    ::setenv("XDG_DATA_HOME", home_.Scratch("data").c_str(), 1);
    // With XDG_DATA_HOME set, the script goes under that folder instead of the home default.
    const std::string input = ResolveEngineInput("/v/c.rm", 0);
    EXPECT_EQ(fs::path(input).parent_path(), home_.Scratch("data") / "TALVOCONVERT");
    EXPECT_TRUE(fs::is_regular_file(input));
    RemoveAviSynthScript();
    EXPECT_FALSE(fs::exists(input));
}

// Very long program-folder, source and data-folder paths must appear whole in the script and read
// back intact.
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
    // The source is wrapped in three double quotes on each side instead of one.
    EXPECT_EQ(ReadWholeFile(input),
              kPluginLines + "DirectShowSource(\"\"\"" + quoted + "\"\"\",convertfps=true)\n");
    platform::FrameServerScript read;
    ASSERT_TRUE(platform::ReadFrameServerScript(input, &read));
    EXPECT_EQ(read.source, quoted);
    RemoveAviSynthScript();
}

TEST_F(RealMediaScriptTest, ANameNoScriptCanHoldIsRefusedAndLeavesNoScript) {
    // Each of these holds a line break, a carriage return or three double quotes in a row, which
    // the script's string form cannot carry.
    const std::string refused[] = {
        "/v/two\nlines.rm",
        "/v/carriage\rreturn.rm",
        "/v/three\"\"\"quotes.rmvb",
        "/v/a\",convertfps=true)\nGetLeftChannel()\nDirectShowSource(\"b.rm",
    };
    for (const std::string& source : refused) {
        EXPECT_FALSE(FitsAviSynthScript(source));
        // A script of an earlier version's single name, left behind, must not stand in for it.
        WriteWholeFile(ScriptFolder() / "convert.avs",
                       kPluginLines + "DirectShowSource(\"old.rm\",convertfps=true)\n");
        ::testing::internal::CaptureStderr();
        std::string error;
        const std::string input = ResolveEngineInput(source, 1, &error);
        const std::string message = ::testing::internal::GetCapturedStderr();
        // The name's line breaks are written out on the terminal; the error keeps its bytes.
        EXPECT_NE(error.find(source), std::string::npos) << error;
        EXPECT_NE(message.find(platform::PrintableText(source)), std::string::npos) << message;
        EXPECT_NE(message.find("cannot be passed"), std::string::npos) << message;
        // What is printed is exactly the printable form of the error plus a newline.
        EXPECT_EQ(platform::PrintableText(error) + "\n", message);
        EXPECT_EQ(input, "");
        EXPECT_EQ(EngineInputPath, "");
        // A refused name writes no script, so only the leftover remains.
        EXPECT_EQ(FilesLeft(), std::set<std::string>{"convert.avs"}) << source;
        RemoveAviSynthScript();
        EXPECT_EQ(EngineInputPath, "");
    }
    // Double quotes, even two in a row, still fit; only three in a row are refused.
    EXPECT_TRUE(FitsAviSynthScript("/v/say \"hi\", \"\"twice.rm"));
}

TEST_F(RealMediaScriptTest, AScriptThatCannotBeWrittenNamesNoInput) {
    // The data folder lies under a plain file: neither folder nor script can be made.
    WriteWholeFile(home_.Scratch("file"), "x");
    ::setenv("XDG_DATA_HOME", (home_.Scratch("file") / "data").c_str(), 1);
    ::testing::internal::CaptureStderr();
    std::string error;
    // The data folder sits under a plain file, so making the folder fails.
    const std::string input = ResolveEngineInput("/v/c.rm", 0, &error);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(input, "");
    // The error starts with the script path being written, which is the convert- prefix in the
    // data folder, and it also carries the system's reason.
    EXPECT_EQ(error.rfind("could not write the RealMedia script " +
                              (home_.Scratch("file") / "data/TALVOCONVERT/convert-").string(),
                          0),
              0u)
        << error;
    EXPECT_NE(error.find(": Not a directory"), std::string::npos) << error;
    // Removing after a failed write is no error and leaves EngineInputPath empty.
    RemoveAviSynthScript();
    EXPECT_EQ(EngineInputPath, "");
}

TEST_F(RealMediaScriptTest, AProbeLeavesNoScriptBehind) {
    // A probe of a missing file still removes any script it wrote, for both RealMedia extensions.
    // The .wmv, which writes none, shows the same.
    for (const char* source : {"/v/missing.rm", "/v/missing.rmvb", "/v/missing.wmv"}) {
        CPartFile task("missing", source);
        ::testing::internal::CaptureStderr();
        ProbeTask(task);
        ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(FilesLeft().empty()) << source;
        EXPECT_EQ(EngineInputPath, "") << source;
    }
}

// ---- RealMedia sources through the engine ----

struct ProbeValues {
    // The values one probe leaves on its task, plus whether ProbeTask reported success.
    bool opened = false;
    int width = 0, height = 0, channels = 0, frames = 0;
    float duration = 0, rate = 0;
};

ProbeValues Probe(const std::string& path) {
    CPartFile task("probe", path);
    ProbeValues values;
    values.opened = ProbeTask(task);
    values.width = task.FrameWidth;
    values.height = task.FrameHeight;
    values.channels = task.AudioChannels;
    // TotalFrames is narrowed to int for comparison.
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

// Each RealMedia file is probed twice: under its own name, through a script, and as a .bin copy
// that the engine opens directly. The two probes must agree exactly.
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
        // These sources are checked against 25 frames a second, within 0.01.
        EXPECT_NEAR(scripted.rate, 25.0, 0.01) << name;
        // The probed duration must be within 0.3 seconds of the media's known length.
        EXPECT_NEAR(scripted.duration, info.Duration(), 0.3) << name;
        ExpectSameValues(scripted, directValues, name);
        EXPECT_TRUE(FilesLeft().empty()) << name;
        EXPECT_EQ(EngineInputPath, "") << name;
    }
}

TEST_F(RealMediaScriptTest, ANameWithAQuoteProbesAndOneWithALineBreakShowsUnknownValues) {
    const std::string source = testmedia::MediaPath("rm_rv10_ac3.rm");
    const fs::path plain = home_.Scratch("plain.rm");
    // Double quotes that fit the script form.
    const fs::path quoted = home_.Scratch("say \"hi\", \"\"twice.rm");
    // A line break that no script can carry.
    const fs::path broken = home_.Scratch("two\nlines.rm");
    for (const fs::path& copy : {plain, quoted, broken}) fs::copy_file(source, copy);

    ::testing::internal::CaptureStderr();
    const ProbeValues plainValues = Probe(plain.string());
    const ProbeValues quotedValues = Probe(quoted.string());
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(plainValues.opened);
    ExpectSameValues(quotedValues, plainValues, "double quotes");

    // Even a script of an earlier source left behind is not read in its place.
    WriteWholeFile(ScriptFolder() / "convert.avs",
                   kPluginLines + "DirectShowSource(\"" + plain.string() + "\",convertfps=true)\n");
    ::testing::internal::CaptureStderr();
    // The leftover script names the plain copy, so using it here would make the broken name look
    // valid.
    const ProbeValues brokenValues = Probe(broken.string());
    const std::string messages = ::testing::internal::GetCapturedStderr();

    // The values of a source that cannot be opened at all.
    ::testing::internal::CaptureStderr();
    // A missing .wmv gives the values of a source that cannot be opened; the line-break name must
    // match them.
    const ProbeValues unknown = Probe(home_.Scratch("missing.wmv").string());
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(unknown.opened);
    ExpectSameValues(brokenValues, unknown, "line break");
    EXPECT_NE(messages.find(platform::PrintableText(broken.string()) +
                            ": the file name cannot be passed"),
              std::string::npos)
        << messages;
    // The refused probe wrote nothing, and the leftover script was neither read nor removed.
    EXPECT_EQ(FilesLeft(), std::set<std::string>{"convert.avs"});
    EXPECT_EQ(EngineInputPath, "");
}

struct Converted {
    bool completed = false;
    std::string output;
};

// Probes and converts `source` the way the worker does, into `folder`.
Converted Convert(const std::string& source, const fs::path& folder) {
    CPartFile task("convert", source);
    ProbeTask(task);
    Converted converted;
    converted.output = (folder / "out.avi").string();
    const ConversionRun run = PrepareConversion(task, converted.output);
    const char* text = run.commandLine.c_str();
    RunEngine(static_cast<int32_t>(run.commandLine.size()), &text, run.outputPath.c_str(), 0);
    converted.completed = EngineLastRunCompleted();
    RemoveAviSynthScript();
    return converted;
}

// Every RealMedia source must come out as MPEG-4 video at 15 frames a second in its own picture
// size, with two-channel MP3 audio at the source's sample rate, in an AVI file.
TEST_F(RealMediaScriptTest, RealMediaFilesConvertToTheFixedProfile) {
    for (const char* name : {"rm_rv10_ac3.rm", "rmvb_rv20_ac3.rmvb"}) {
        const testmedia::MediaInfo& info = testmedia::Info(name);
        const fs::path folder = home_.Scratch(name);
        fs::create_directories(folder);
        ::testing::internal::CaptureStderr();
        const Converted converted = Convert(testmedia::MediaPath(name), folder);
        const std::string messages = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(converted.completed) << name << "\n" << messages;
        EXPECT_TRUE(FilesLeft().empty()) << name;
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

// The left-channel script is used for the six-channel source, so both output channels carry
// channel 0's tone.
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
        // More than 0.5 of channel 0's tone must be present, and less than 0.1 of tones 1 and 2.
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
    if (fs::exists(brokenRun.output)) {
        EXPECT_NE(testmedia::ReadFacts(brokenRun.output, false).open_error, 0);
    }
    EXPECT_NE(messages.find(platform::PrintableText(broken.string()) +
                            ": the file name cannot be passed"),
              std::string::npos)
        << messages;
    // Neither run leaves a script, whether it converted or was refused.
    EXPECT_TRUE(FilesLeft().empty());
}

// Two runs at once in two processes, each of its own RealMedia source: both have written their
// script before either engine reads one, and each converts its own source (its picture size,
// its playing time). No script is left behind.
TEST_F(RealMediaScriptTest, TwoRunsAtOnceEachReadTheirOwnSource) {
    testmedia::SourceRecipe recipe;
    recipe.container = "rm";
    recipe.video_encoder = "rv10";
    recipe.width = 320;
    recipe.height = 240;
    // 100 frames at 25 frames a second gives the 4 seconds expected below.
    recipe.video_frames = 100;  // 4 s at 25 frames a second
    recipe.audio_encoder = "ac3";
    recipe.sample_rate = 44100;
    const std::string large = home_.Scratch("large.rm").string();
    testmedia::WriteSource(recipe, large);
    struct Case {
        std::string source;
        int width;
        double seconds;
        fs::path output;
    };
    const Case cases[] = {
        {testmedia::MediaPath("rm_rv10_ac3.rm"), 176, 2.0, home_.Scratch("small.avi")},
        {large, 320, 4.0, home_.Scratch("large.avi")},
    };
    // Two pipes form a barrier: each child writes one byte to ready after preparing, then waits
    // for a byte on go.
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (const Case& c : cases) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CPartFile task("task", c.source);
            ProbeTask(task);
            const ConversionRun run = PrepareConversion(task, c.output.string());
            char byte = 'r';
            // A child exits with code 2 if its script could not be written or the barrier fails,
            // and 1 if the engine did not complete.
            if (!run.scriptError.empty() || ::write(ready[1], &byte, 1) != 1 ||
                ::read(go[0], &byte, 1) != 1)
                ::_exit(2);
            // The prepared word list is handed to the engine, not a single command-line string.
            RunEngineArgs(run.words, run.outputPath.c_str(), 0);
            const bool completed = EngineLastRunCompleted();
            RemoveAviSynthScript();
            ::_exit(completed ? 0 : 1);
        }
        children.push_back(child);
    }
    // Both scripts are written before either run goes on.
    char bytes[2];
    // One byte from each child means both scripts exist, so the folder must hold two at once.
    ASSERT_EQ(::read(ready[0], bytes, 1), 1);
    ASSERT_EQ(::read(ready[0], bytes + 1, 1), 1);
    EXPECT_EQ(FilesLeft().size(), 2u);
    // Two bytes, one for each waiting child.
    ASSERT_EQ(::write(go[1], "gg", 2), 2);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const testmedia::FileFacts facts = testmedia::ReadFacts(c.output.string(), false);
        ASSERT_EQ(facts.open_error, 0);
        ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
        EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->width, c.width);
        // facts.duration divided by 1e6 is compared with the source's length in seconds, within
        // 0.3, so each output shows its own source: 2 seconds for the small file and 4 for the
        // large one.
        EXPECT_NEAR(facts.duration / 1e6, c.seconds, 0.3);
    }
    EXPECT_TRUE(FilesLeft().empty());
}

}  // namespace
