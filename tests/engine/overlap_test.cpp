// The overlapped stages of a conversion (ffmpeg/overlap.h) against the same run without them
// ("-threads 1"): the same file byte for byte, the same progress reports in the same order, the
// same ending, on every kind of source and for every way a run ends (its end, -t, -vframes,
// -fs, a stop half way, a failure in the writer's stage or in the decoder's).
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ffmpeg/engine.h"
#include "tests/media/test_media.h"
#include "tests/support/recorded_run.h"
#include "tests/support/temp_home.h"

namespace engine_test {
namespace {

constexpr const char* kProfile = kSmallPictureProfile;
using testsupport::ReadWholeFile;

struct Outcome {
    std::string bytes;
    bool completed = false;
    bool finished = false;
    std::string error;
    int64_t frames = 0;
    std::vector<ProgressRecord> events;
    bool overlapped = false;  // the run did overlap its stages
};

void ExpectSame(const Outcome& overlapped, const Outcome& alone) {
    EXPECT_TRUE(overlapped.bytes == alone.bytes) << "the files differ: " << overlapped.bytes.size()
                                                 << " and " << alone.bytes.size() << " bytes";
    EXPECT_EQ(overlapped.completed, alone.completed);
    EXPECT_EQ(overlapped.finished, alone.finished);
    EXPECT_EQ(overlapped.error, alone.error);
    EXPECT_EQ(overlapped.frames, alone.frames);
    ASSERT_EQ(overlapped.events.size(), alone.events.size());
    for (size_t i = 0; i < alone.events.size(); ++i) {
        SCOPED_TRACE("progress report " + std::to_string(i));
        EXPECT_EQ(overlapped.events[i].current_frame, alone.events[i].current_frame);
        EXPECT_EQ(overlapped.events[i].total_frames, alone.events[i].total_frames);
        EXPECT_EQ(overlapped.events[i].seconds, alone.events[i].seconds);
    }
}

class OverlapTest : public ::testing::Test {
protected:
    // Probes `source`, then converts it with `options` into `output` (a file of dir_ unless it
    // is a path), with the stages overlapped or not; `hooks` are the run's.
    Outcome Convert(const std::string& source, const std::string& options, bool overlapped,
                    const std::string& output = "", const RunHooks& hooks = {},
                    const StopToken& stop = {}) {
        const std::string path =
            output.empty() ? dir_.File(overlapped ? "overlapped.avi" : "alone.avi") : output;
        ProgressRecorder recorder;
        RunControl control;
        control.hooks = hooks;
        control.stop = stop;
        const RunResult result =
            RunConversion("-i " + source + options + (overlapped ? "" : " -threads 1"), path,
                          &recorder, &control);
        Outcome outcome;
        if (output.empty()) outcome.bytes = ReadWholeFile(path);  // a device is not read back
        outcome.completed = result.completed;
        outcome.finished = result.finished_output;
        outcome.error = result.error;
        outcome.frames = result.frames_written;
        outcome.events = recorder.events;
        outcome.overlapped = result.stages_overlapped;
        EXPECT_EQ(outcome.overlapped, overlapped);
        return outcome;
    }

    void ExpectSameBothWays(const std::string& source, const std::string& options) {
        const Outcome alone = Convert(source, options, false);
        const Outcome overlapped = Convert(source, options, true);
        ExpectSame(overlapped, alone);
    }

    testmedia::TempDir dir_;
};

// Every kind of source and every limit of the loop: the overlapped run writes the same file.
TEST_F(OverlapTest, OutputIsTheSameByteForByte) {
    struct Case {
        const char* medium;
        const char* options;
        bool completes;
    } cases[] = {
        {"avi_mpeg4_mp3.avi", "", true},
        {"avi_mpeg4_mp3_5fps.avi", "", true},  // each picture repeated to make 15 fps
        {"mp4_h264_aac.mp4", "", true},        // B-frames
        {"avi_mpeg4_video_only.avi", "", true},
        {"asf_wmav2_audio_only.asf", "", true},
        {"avi_mpeg4_ac3_5.1.avi", "", true},  // six channels mixed to two
        {"mpg_mpeg2_mp2_720x576.mpg", " -deinterlace -croptop 16 -padtop 8 -padbottom 8", true},
        {"avi_mpeg4_mp3_long_20s.avi", " -t 7", true},
        {"avi_mpeg4_mp3_long_20s.avi", " -vframes 40", true},
        {"avi_mpeg4_mp3_long_20s.avi", " -fs 60000", true},  // the file's size ends the run
        {"avi_mpeg4_mp3_long_20s.avi", " -vsync 0 -async 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.medium) + c.options);
        const std::string source = testmedia::MediaPath(c.medium);
        const Outcome alone = Convert(source, kProfile + std::string(c.options), false);
        EXPECT_EQ(alone.completed, c.completes) << alone.error;
        EXPECT_GT(alone.bytes.size(), 1000u);
        const Outcome overlapped = Convert(source, kProfile + std::string(c.options), true);
        ExpectSame(overlapped, alone);
    }
}

// A stop asked half way, at the same place of the loop both times: a complete file with the
// same bytes, the same reports and no final report.
TEST_F(OverlapTest, StopHalfWayLeavesTheSameCompleteFile) {
    const std::string source = testmedia::MediaPath("avi_mpeg4_mp3_long_20s.avi");
    std::vector<Outcome> outcomes;
    for (bool overlapped : {false, true}) {
        int packets = 0;
        RunHooks hooks;
        StopToken stop;
        hooks.packet_read = [&packets, stop] {
            if (++packets == 400) stop.RequestStop();
        };
        outcomes.push_back(Convert(source, kProfile, overlapped, "", hooks, stop));
    }
    const Outcome& alone = outcomes[0];
    EXPECT_FALSE(alone.completed);
    EXPECT_TRUE(alone.finished);
    EXPECT_GT(alone.frames, 50);
    EXPECT_LT(alone.frames, 250);
    ExpectSame(outcomes[1], alone);
}

// A failure in the writer's stage (the disk is full) and one in the decoder's (damaged data
// with -xerror) end the run as they end it without overlap: the same message, the same reports
// up to the failure, the same bytes written before it, no final report.
TEST_F(OverlapTest, AFailureInEitherStageEndsTheRunAsWithoutOverlap) {
    const std::string longSource = testmedia::MediaPath("avi_mpeg4_mp3_long_20s.avi");
    {
        SCOPED_TRACE("decoder");
        // A source with a run of junk bytes half way through its data, which its sound
        // decoder refuses.
        std::string bytes = ReadWholeFile(testmedia::MediaPath("mp4_h264_aac.mp4"));
        ASSERT_GT(bytes.size(), 20000u);
        for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 3000; ++i)
            bytes[i] = static_cast<char>((i * 37) ^ 0x5a);
        const std::string damaged = dir_.File("damaged.mp4");
        std::ofstream(damaged, std::ios::binary) << bytes;
        const Outcome alone = Convert(damaged, kProfile + std::string(" -xerror"), false);
        EXPECT_FALSE(alone.finished);
        EXPECT_GT(alone.bytes.size(), 10000u);
        const Outcome overlapped = Convert(damaged, kProfile + std::string(" -xerror"), true);
        ExpectSame(overlapped, alone);
    }
    if (std::ifstream("/dev/full")) {
        SCOPED_TRACE("writer");
        const Outcome alone = Convert(longSource, kProfile, false, "/dev/full");
        EXPECT_FALSE(alone.finished);
        EXPECT_EQ(alone.error.rfind("/dev/full: could not write a packet: the disk is full", 0), 0u)
            << alone.error;
        EXPECT_FALSE(alone.events.empty());
        const Outcome overlapped = Convert(longSource, kProfile, true, "/dev/full");
        ExpectSame(overlapped, alone);
    }
}

}  // namespace
}  // namespace engine_test
