// The option parser through RunEngine: settings after parsing (seen through the after-parse
// hook), messages and requested exit statuses, and the clean state after every run.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/opt.h>
}

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "ffmpeg/engine.h"
#include "ffmpeg/engine_state.h"
#include "ffmpeg/options.h"
#include "tests/engine/options_fixture.h"

namespace {

using optionstest::OptionInt;
using optionstest::RunOptions;
using optionstest::RunOutcome;

// The value of a row's setting, as text, or "" for handler rows.
std::string RowValue(const engine::EngineSettings& settings, const engine::OptionDef& row) {
    // Reads the row's setting out of the given settings through whichever member pointer the row
    // carries, checked in the order text, int, int64, float. Boolean rows store through
    // int_target, so they print as "0" or "1". Floats go through std::to_string and so always show
    // six decimals, e.g. 0.1 prints as "0.100000", which is why the float defaults below are
    // written that way.
    if (row.text_target) return settings.*(row.text_target);
    if (row.int_target) return std::to_string(settings.*(row.int_target));
    if (row.int64_target) return std::to_string(settings.*(row.int64_target));
    if (row.float_target) return std::to_string(settings.*(row.float_target));
    return "";
}

// Pins the whole option table to a fixed order of names, so adding, removing or moving a row must
// be mirrored in this list.
TEST(OptionTable, HasItsRowsInOrderAndEndsWithTheTerminatingRow) {
    const char* const names[] = {"L",
                                 "h",
                                 "version",
                                 "formats",
                                 "f",
                                 "i",
                                 "y",
                                 "map",
                                 "map_meta_data",
                                 "t",
                                 "fs",
                                 "ss",
                                 "itsoffset",
                                 "itsscale",
                                 "title",
                                 "timestamp",
                                 "author",
                                 "copyright",
                                 "comment",
                                 "genre",
                                 "album",
                                 "dframes",
                                 "benchmark",
                                 "dump",
                                 "hex",
                                 "re",
                                 "loop_input",
                                 "loop_output",
                                 "v",
                                 "target",
                                 "threads",
                                 "vsync",
                                 "async",
                                 "adrift_threshold",
                                 "vglobal",
                                 "copyts",
                                 "shortest",
                                 "dts_delta_threshold",
                                 "programid",
                                 "xerror",
                                 "copyinkf",
                                 "b",
                                 "vb",
                                 "vframes",
                                 "r",
                                 "s",
                                 "aspect",
                                 "pix_fmt",
                                 "croptop",
                                 "cropbottom",
                                 "cropleft",
                                 "cropright",
                                 "padtop",
                                 "padbottom",
                                 "padleft",
                                 "padright",
                                 "padcolor",
                                 "intra",
                                 "vn",
                                 "vdt",
                                 "qscale",
                                 "rc_override",
                                 "vcodec",
                                 "me_threshold",
                                 "sameq",
                                 "pass",
                                 "passlogfile",
                                 "deinterlace",
                                 "psnr",
                                 "vstats",
                                 "vstats_file",
                                 "intra_matrix",
                                 "inter_matrix",
                                 "top",
                                 "dc",
                                 "vtag",
                                 "newvideo",
                                 "qphist",
                                 "force_fps",
                                 "ab",
                                 "aframes",
                                 "aq",
                                 "ar",
                                 "ac",
                                 "an",
                                 "acodec",
                                 "atag",
                                 "vol",
                                 "newaudio",
                                 "alang",
                                 "sample_fmt",
                                 "sn",
                                 "scodec",
                                 "newsubtitle",
                                 "slang",
                                 "vc",
                                 "tvstd",
                                 "isync",
                                 "muxdelay",
                                 "muxpreload",
                                 "absf",
                                 "vbsf",
                                 "sbsf",
                                 "apre",
                                 "vpre",
                                 "spre",
                                 "default"};
    // The list must have exactly kOptionCount entries; the terminating row is not counted and is
    // checked separately below.
    ASSERT_EQ(std::size(names), static_cast<size_t>(engine::kOptionCount));
    for (int i = 0; i < engine::kOptionCount; ++i) {
        // ASSERT rather than EXPECT, because a null name before the end would make the string
        // comparison on the next line read through a null pointer.
        ASSERT_NE(engine::OptionTable[i].name, nullptr) << i;
        EXPECT_STREQ(engine::OptionTable[i].name, names[i]) << i;
        // FindOption must return the row's own address. This also forces names to be unique: if
        // two rows shared a name, one lookup would return the other row's address and fail here.
        EXPECT_EQ(engine::FindOption(names[i]), &engine::OptionTable[i]) << names[i];
    }
    // The table holds one extra row past kOptionCount whose name is null, and scans rely on it to
    // stop.
    EXPECT_EQ(engine::OptionTable[engine::kOptionCount].name, nullptr);
    // Lookup is case-sensitive, and a miss returns the terminating row rather than null. "qmin" is
    // not a row of its own, so generic codec options like it land on the terminator here.
    EXPECT_EQ(engine::FindOption("Version"), &engine::OptionTable[engine::kOptionCount]);
    EXPECT_EQ(engine::FindOption("qmin"), &engine::OptionTable[engine::kOptionCount]);
}

// Every setting row: its flags, kind and default, checked after a run that changed them all.
TEST(OptionTable, SettingRowsHaveTheirKindAndReturnToTheirDefaultAfterARun) {
    // Kind picks which target pointer the row must have. kBool and kInt both expect int_target.
    enum Kind { kBool, kInt, kInt64, kFloat, kText };
    struct Case {
        const char* name;
        int flags;
        Kind kind;
        const char* defaultValue;
        // For booleans the argument is left out when the option string is built, because they take
        // none.
        const char* changed;  // argument that changes it (ignored for booleans)
    };
    // Flags are compared as exact values, so any change to a row's flag bits must be copied here.
    const Case cases[] = {
        {"y", 0x0002, kBool, "0", ""},
        {"fs", 0x0801, kInt64, "0", "1000"},
        {"title", 0x0009, kText, "", "T"},
        {"author", 0x0009, kText, "", "A"},
        {"copyright", 0x0009, kText, "", "C"},
        {"comment", 0x0009, kText, "", "C"},
        {"genre", 0x0009, kText, "", "G"},
        {"album", 0x0009, kText, "", "A"},
        {"dframes", 0x0081, kInt, "2147483647", "5"},
        {"benchmark", 0x0006, kBool, "0", ""},
        {"dump", 0x0006, kBool, "0", ""},
        {"hex", 0x0006, kBool, "0", ""},
        {"re", 0x0006, kBool, "0", ""},
        {"loop_input", 0x0006, kBool, "0", ""},
        {"loop_output", 0x0085, kInt, "-1", "3"},
        {"vsync", 0x0085, kInt, "-1", "1"},
        {"async", 0x0085, kInt, "0", "1"},
        {"adrift_threshold", 0x0105, kFloat, "0.100000", "0.5"},
        {"vglobal", 0x0085, kInt, "0", "2"},
        {"copyts", 0x0006, kBool, "0", ""},
        {"shortest", 0x0006, kBool, "0", ""},
        {"dts_delta_threshold", 0x0105, kFloat, "10.000000", "0.25"},
        {"programid", 0x0085, kInt, "0", "7"},
        {"xerror", 0x0002, kBool, "0", ""},
        {"copyinkf", 0x0006, kBool, "0", ""},
        {"vframes", 0x0091, kInt, "2147483647", "100"},
        {"intra", 0x0016, kBool, "0", ""},
        {"vn", 0x0012, kBool, "0", ""},
        {"vdt", 0x0095, kInt, "0", "8"},
        {"sameq", 0x0012, kBool, "0", ""},
        {"passlogfile", 0x0019, kText, "", "log"},
        {"deinterlace", 0x0016, kBool, "0", ""},
        {"psnr", 0x0016, kBool, "0", ""},
        {"dc", 0x0095, kInt, "8", "10"},
        {"qphist", 0x0016, kBool, "0", ""},
        {"force_fps", 0x0016, kBool, "0", ""},
        {"aframes", 0x00A1, kInt, "2147483647", "9"},
        {"aq", 0x0121, kFloat, "-99999.000000", "0.5"},
        {"an", 0x0022, kBool, "0", ""},
        {"vol", 0x00A1, kInt, "256", "512"},
        {"alang", 0x0029, kText, "", "eng"},
        {"sn", 0x0202, kBool, "0", ""},
        {"slang", 0x0209, kText, "", "fre"},
        {"isync", 0x0046, kBool, "0", ""},
        {"muxdelay", 0x0105, kFloat, "0.700000", "0.1"},
        {"muxpreload", 0x0105, kFloat, "0.500000", "0.1"},
    };
    // Guards the count so that a case dropped from or added to the list is noticed.
    ASSERT_EQ(std::size(cases), 46u);

    // Collects every case into one option string, e.g. "-y -fs 1000 -title T ... -muxpreload 0.1
    // ". A single run therefore changes every setting at once, and the next run can show they all
    // came back.
    std::string options;
    for (const Case& c : cases) {
        const engine::OptionDef& row = *engine::FindOption(c.name);
        ASSERT_NE(row.name, nullptr) << c.name;
        EXPECT_EQ(row.flags, c.flags) << c.name;
        // A value-initialized EngineSettings stands for the state at process start. These defaults
        // must match the ones restored after a run, which are checked at the end of the test.
        EXPECT_EQ(RowValue(engine::EngineSettings{}, row), c.defaultValue)
            << c.name << " at process start";
        // The chained conditional maps each kind to the one member pointer it must use. Anything
        // else, including kBool, falls to int_target.
        const bool hasTarget = c.kind == kText    ? row.text_target != nullptr
                               : c.kind == kInt64 ? row.int64_target != nullptr
                               : c.kind == kFloat ? row.float_target != nullptr
                                                  : row.int_target != nullptr;
        EXPECT_TRUE(hasTarget) << c.name;
        options +=
            std::string("-") + c.name + (c.kind == kBool ? "" : std::string(" ") + c.changed) + " ";
    }

    // The hook sees the settings after parsing. Floats are compared as
    // std::to_string(std::stof(changed)), so "0.5" is expected as "0.500000" and "0.25" as
    // "0.250000", matching how RowValue prints them.
    const RunOutcome outcome = RunOptions(options, [&](engine::EngineRun& run) {
        for (const Case& c : cases) {
            const std::string expected = c.kind == kBool    ? "1"
                                         : c.kind == kFloat ? std::to_string(std::stof(c.changed))
                                                            : c.changed;
            EXPECT_EQ(RowValue(run.settings, *engine::FindOption(c.name)), expected)
                << c.name << " while parsed";
        }
    });
    // No message and an exit status of -1 means the long string parsed without any refusal and no
    // exit was requested.
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.exitStatus, -1);
    // The next run starts from the defaults again.
    RunOptions("", [&](engine::EngineRun& run) {
        for (const Case& c : cases) {
            EXPECT_EQ(RowValue(run.settings, *engine::FindOption(c.name)), c.defaultValue)
                << c.name << " after the run";
        }
    });
}

// Rows without a setting target act through handlers. Their flags decide which of the two handler
// pointers is set.
TEST(OptionTable, HandlerRowsHaveTheirFlags) {
    struct Case {
        const char* name;
        int flags;
    };
    const Case cases[] = {
        {"L", 0x1000},
        {"h", 0x1000},
        {"version", 0x1000},
        {"formats", 0x1000},
        {"f", 0x0001},
        {"i", 0x0001},
        {"map", 0x0005},
        {"map_meta_data", 0x0005},
        {"t", 0x0401},
        {"ss", 0x0401},
        {"itsoffset", 0x0401},
        {"itsscale", 0x0001},
        {"timestamp", 0x0401},
        {"v", 0x0401},
        {"target", 0x0001},
        {"threads", 0x0405},
        {"b", 0x0411},
        {"vb", 0x0411},
        {"r", 0x0411},
        {"s", 0x0011},
        {"aspect", 0x0011},
        {"pix_fmt", 0x0015},
        {"croptop", 0x0011},
        {"cropbottom", 0x0011},
        {"cropleft", 0x0011},
        {"cropright", 0x0011},
        {"padtop", 0x0011},
        {"padbottom", 0x0011},
        {"padleft", 0x0011},
        {"padright", 0x0011},
        {"padcolor", 0x0011},
        {"qscale", 0x0015},
        {"rc_override", 0x0015},
        {"vcodec", 0x0011},
        {"me_threshold", 0x0415},
        {"pass", 0x0011},
        {"vstats", 0x0014},
        {"vstats_file", 0x0015},
        {"intra_matrix", 0x0015},
        {"inter_matrix", 0x0015},
        {"top", 0x0015},
        {"vtag", 0x0015},
        {"newvideo", 0x0010},
        {"ab", 0x0421},
        {"ar", 0x0421},
        {"ac", 0x0421},
        {"acodec", 0x0021},
        {"atag", 0x0025},
        {"newaudio", 0x0020},
        {"sample_fmt", 0x0025},
        {"scodec", 0x0201},
        {"newsubtitle", 0x0200},
        {"vc", 0x0055},
        {"tvstd", 0x0055},
        {"absf", 0x0425},
        {"vbsf", 0x0415},
        {"sbsf", 0x0605},
        {"apre", 0x0425},
        {"vpre", 0x0415},
        {"spre", 0x0605},
        {"default", 0x0435},
    };
    // Guards the count of handler cases, as for the setting rows.
    ASSERT_EQ(std::size(cases), 61u);
    for (const Case& c : cases) {
        const engine::OptionDef& row = *engine::FindOption(c.name);
        EXPECT_EQ(row.flags, c.flags) << c.name;
        // A row whose flags contain kTwoArgumentHandler must have only the two-argument handler,
        // and every other row only the plain handler. Exactly one of the two pointers is non-null.
        const bool twoArguments = (c.flags & engine::kTwoArgumentHandler) != 0;
        EXPECT_EQ(row.two_argument_handler != nullptr, twoArguments) << c.name;
        EXPECT_EQ(row.handler != nullptr, !twoArguments) << c.name;
    }
}

// Failures that end the run: the exact message and the status the front-end exits with.
TEST(OptionErrors, PrintTheirMessageAndRequestTheirExitStatus) {
    // Each case pairs an option string with the exact text it must end the error output with and
    // the exit status it must request.
    struct Case {
        const char* options;
        const char* message;
        int status;
    };
    // Range messages print both limits with six decimals. "-dframes 2147483648" is one past the
    // int maximum, so it is refused even though it is a valid number. A handler that refuses its
    // argument, as "-r abc" does, is reported as an unrecognized option, prefixed by the whole
    // line.
    const Case cases[] = {
        {"-dframes 12x", "Expected number for dframes but found: 12x\n", 1},
        {"-v 11", "The value for v was 11 which is not within -10.000000 - 10.000000\n", 1},
        {"-threads 1.5", "Expected int64 for threads but found 1.5\n", 1},
        {"-vsync 2.5", "Expected int64 for vsync but found 2.5\n", 1},
        {"-ar -5", "The value for ar was -5 which is not within 0.000000 - 2147483647.000000\n", 1},
        {"-dframes 2147483648",
         "The value for dframes was 2147483648 which is not within -2147483648.000000 - "
         "2147483647.000000\n",
         1},
        {"-y -nosuch 3", "-y -nosuch 3: unrecognized option '-nosuch'\n", 1},
        {"-r abc", "-r abc: unrecognized option '-r'\n", 1},
        {"-vbsf nosuch_filter", "-vbsf nosuch_filter: unrecognized option '-vbsf'\n", 1},
        {"-qmin 3 -flags +nosuchflag", "Invalid value '+nosuchflag' for option 'flags'\n", 1},
        {"-t 1:xx", "Invalid duration specification for t: 1:xx\n", 1},
        {"-ss later", "Invalid duration specification for ss: later\n", 1},
        {"-itsoffset x", "Invalid duration specification for itsoffset: x\n", 1},
        {"-timestamp yesterday", "Invalid date specification for timestamp: yesterday\n", 1},
        // Values that would overflow where the engine multiplies, casts or adds them.
        {"-itsoffset 3000000000", "Invalid duration specification for itsoffset: 3000000000\n", 1},
        {"-ss -2562047788:00:00", "Invalid duration specification for ss: -2562047788:00:00\n", 1},
        {"-aq 1e30",
         "The value for aq was 1e30 which is not within -18199013.000000 - "
         "18199013.000000\n",
         1},
        {"-muxdelay 1e10",
         "The value for muxdelay was 1e10 which is not within -2147.483647 - "
         "2147.483647\n",
         1},
        {"-muxpreload -3000",
         "The value for muxpreload was -3000 which is not within "
         "-2147.483647 - 2147.483647\n",
         1},
        {"-vdt 2147483647",
         "The value for vdt was 2147483647 which is not within -16.000000 - "
         "48.000000\n",
         1},
        {"-L", "", 0},
        {"-h", "", 0},
        {"-formats", "", 0},
    };
    // No hook is passed; only the messages and the status are looked at.
    for (const Case& c : cases) {
        const RunOutcome outcome = RunOptions(c.options);
        // The library may add its own lines before ours.
        const std::string& errors = outcome.errors;
        // Compares only the last strlen(message) characters. For the "-L", "-h" and "-formats"
        // cases the message is empty, so the tail is always empty and only the status 0 and the
        // empty last error are tested. If the output is shorter than the message, the whole output
        // is compared and the check fails.
        const std::string tail = errors.size() >= std::strlen(c.message)
                                     ? errors.substr(errors.size() - std::strlen(c.message))
                                     : errors;
        EXPECT_EQ(tail, c.message) << c.options << "\nall errors: " << errors;
        EXPECT_EQ(outcome.exitStatus, c.status) << c.options;
        // The refusal is also the run's last error, for a caller that shows why it failed.
        const std::string message = c.message;
        // The run's last error is the message's first line without its newline, e.g. "-y -nosuch
        // 3: unrecognized option '-nosuch'". When the message is empty, find returns npos and the
        // expected error is "".
        EXPECT_EQ(outcome.result.error, message.substr(0, message.find('\n'))) << c.options;
    }
}

// The flag starts as true, so the check below passes only if the hook is still called after the
// failure and sees audio_sync_method other than 3. In other words, "-async 3" after the refused
// "-vsync 1.5" is never applied.
TEST(OptionErrors, TheRunStopsAtTheFailingOption) {
    bool laterOptionSeen = true;
    RunOptions("-vsync 1.5 -async 3", [&](engine::EngineRun& run) {
        laterOptionSeen = run.settings.audio_sync_method == 3;
    });
    EXPECT_FALSE(laterOptionSeen);
    // And the next run starts clean: no exit requested.
    EXPECT_EQ(RunOptions("-async 3").exitStatus, -1);
}

// "-version" requests status 0 even with another option after it.
TEST(OptionVersion, PrintsTheLibrariesInUseAndRequestsStatusZero) {
    const RunOutcome outcome = RunOptions("-version -vsync 2");
    EXPECT_EQ(outcome.exitStatus, 0);
    // The expected line puts the compile-time version from the headers next to the runtime one.
    // avcodec_version packs major, minor and micro into bits 16 and up, 8 to 15, and 0 to 7, and
    // %2d pads each part to two columns.
    char expected[128];
    const unsigned v = avcodec_version();
    std::snprintf(expected, sizeof expected, "libavcodec    %2d.%2d.%2d / %2d.%2d.%2d\n",
                  LIBAVCODEC_VERSION_MAJOR, LIBAVCODEC_VERSION_MINOR, LIBAVCODEC_VERSION_MICRO,
                  v >> 16, (v >> 8) & 255, v & 255);
    EXPECT_NE(outcome.output.find(expected), std::string::npos) << outcome.output;
    // rfind with position 0 is a starts-with test: the output must begin with the libavutil line.
    EXPECT_EQ(outcome.output.rfind("libavutil     ", 0), 0u) << outcome.output;
    EXPECT_NE(outcome.output.find("libavformat   "), std::string::npos);
}

// The worker's fixed line, as the libraries installed here must accept it.
TEST(WorkerLine, IsAcceptedAndSetsTheVideoEncoderOptions) {
    // The source path holds a space and does not exist. The hook must still run, and the parse
    // must request no exit.
    const std::string line =
        "-i /nonexistent/source file.avi -f avi -r 15.000000 -vcodec libxvid -vtag XVID -s 480x320 "
        "-aspect 4:3 -qmin 3 -qmax 5 -bufsize 4096 -mbd 2 -bf 2 -flags +4mv -trellis -aic -cmp 2 "
        "-subcmp 2 -g 300 -acodec libmp3lame -ac 2";
    bool inspected = false;
    const RunOutcome outcome = RunOptions(line, [&](engine::EngineRun& run) {
        inspected = true;
        // CodecDefaults holds one options object per media type. Generic options such as "-qmin"
        // are written into the video one here, and read back by name through OptionInt.
        void* video = run.CodecDefaults[AVMEDIA_TYPE_VIDEO].get();
        EXPECT_EQ(OptionInt(video, "qmin"), 3);
        EXPECT_EQ(OptionInt(video, "qmax"), 5);
        EXPECT_EQ(OptionInt(video, "bufsize"), 4096);
        EXPECT_EQ(OptionInt(video, "mbd"), 2);
        EXPECT_EQ(OptionInt(video, "bf"), 2);
        EXPECT_TRUE(run.CodecDefaults[AVMEDIA_TYPE_VIDEO]->flags & AV_CODEC_FLAG_4MV);
        // Under the split rules "-aic" is read as the argument of "-trellis", and the value stored
        // for trellis is 0.
        EXPECT_EQ(OptionInt(video, "trellis"), 0);
        EXPECT_EQ(OptionInt(video, "cmp"), 2);
        EXPECT_EQ(OptionInt(video, "subcmp"), 2);
        EXPECT_EQ(OptionInt(video, "g"), 300);
        // Video options stay off the audio defaults.
        EXPECT_NE(OptionInt(run.CodecDefaults[AVMEDIA_TYPE_AUDIO].get(), "qmin"), 3);

        // The forced format must be the very object av_guess_format returns for "avi", compared as
        // a pointer.
        EXPECT_EQ(run.settings.ForcedOutputFormat, av_guess_format("avi", nullptr, nullptr));
        // "15.000000" must be stored as the exact rational 15/1, not as a scaled fraction.
        EXPECT_EQ(run.next_output.frame_rate.num, 15);
        EXPECT_EQ(run.next_output.frame_rate.den, 1);
        EXPECT_EQ(run.settings.video_codec_name, "libxvid");
        EXPECT_EQ(run.settings.video_codec_tag, 0x44495658);
        EXPECT_EQ(run.next_output.frame_width, 480);
        EXPECT_EQ(run.next_output.frame_height, 320);
        // EXPECT_FLOAT_EQ allows a few units in the last place, since "4:3" is turned into a
        // float.
        EXPECT_FLOAT_EQ(run.next_output.frame_aspect_ratio, 4.0f / 3.0f);
        EXPECT_EQ(run.settings.audio_codec_name, "libmp3lame");
        EXPECT_EQ(run.next_output.audio_channels, 2);
    });
    EXPECT_TRUE(inspected);
    // Only refusals are ruled out here. Other messages, such as those about the missing source,
    // are allowed in the errors.
    EXPECT_EQ(outcome.exitStatus, -1) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("Invalid value"), std::string::npos) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("unrecognized"), std::string::npos) << outcome.errors;
}

// ApplyOptionsToContext copies the parsed defaults into a real codec context, keeping only options
// whose flags match the mask given. The video and audio masks differ, so the same parse must reach
// each context differently.
TEST(WorkerLine, TheOptionsSetReachANewVideoEncoderButNotAnAudioOne) {
    RunOptions(
        "-qmin 3 -flags +4mv -trellis -aic -g 300 -bufsize 4096", [](engine::EngineRun& run) {
            // Fresh contexts for an MPEG-4 and an MP2 encoder stand in for the contexts a
            // conversion would open.
            AVCodecContext* video = avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_MPEG4));
            AVCodecContext* audio = avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_MP2));
            // The audio context's own qmin and GOP size are saved first, so "unchanged" is judged
            // against the encoder's defaults, whatever they are.
            const int audioQmin = audio->qmin;
            const int audioGop = audio->gop_size;
            engine::ApplyOptionsToContext(run, video, run.CodecDefaults[AVMEDIA_TYPE_VIDEO].get(),
                                          AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
            engine::ApplyOptionsToContext(run, audio, run.CodecDefaults[AVMEDIA_TYPE_AUDIO].get(),
                                          AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
            // These are the AVCodecContext fields behind "-qmin", "-g" and "-bufsize".
            EXPECT_EQ(video->qmin, 3);
            EXPECT_EQ(video->gop_size, 300);
            EXPECT_EQ(video->rc_buffer_size, 4096);
            EXPECT_TRUE(video->flags & AV_CODEC_FLAG_4MV);
            // As in the previous test, "-aic" is the argument of "-trellis", and trellis ends up
            // 0.
            EXPECT_EQ(video->trellis, 0);
            EXPECT_EQ(audio->qmin, audioQmin);
            EXPECT_EQ(audio->gop_size, audioGop);
            EXPECT_EQ(audio->rc_buffer_size, 4096);  // "bufsize" is an audio option as well
            // The checks above use EXPECT, not ASSERT, so a failure does not return early and both
            // contexts are always freed here.
            avcodec_free_context(&video);
            avcodec_free_context(&audio);
        });
}

}  // namespace
