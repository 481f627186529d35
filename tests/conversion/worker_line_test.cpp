// Whole conversions as the worker runs them: the probe of the task, its command line, the
// engine run and the script clean-up, over every kind of test media; and the frame-rate, sync
// and volume options on top of that line.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jobs/conversion.h"
#include "jobs/engine_run_state.h"
#include "jobs/part_file.h"
#include "jobs/probe.h"
#include "jobs/realmedia_script.h"
#include "tests/conversion/program_run.h"
#include "tests/media/test_media.h"
#include "tests/support/recorded_run.h"
#include "tests/support/temp_home.h"

namespace {

std::string FileNameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Converts a test medium as the worker does: the dialog's probe fills the task, then the shared
// runner converts it with the profile's words (plus `extra` options). Progress events go to
// `recorder` when one is given.
void Convert(const std::string& name, const std::string& output, const std::string& extra = "",
             engine_test::ProgressRecorder* recorder = nullptr) {
    const std::string source = testmedia::MediaPath(name);
    CPartFile task(FileNameOf(source), source);
    ProbeTask(task);
    conversiontest::ConvertAsProgram(task, output, extra, recorder);
}

float Peak(const std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

// A home of its own: RealMedia sources go through a script in the user's data folder.
using Sound = std::vector<std::vector<float>>;  // channel by channel

class WorkerLineTest : public ::testing::Test {
protected:
    // The sound of source `name` converted on the worker's line as it is and with `extra`
    // options added; each must come out with two channels.
    std::pair<Sound, Sound> SoundWithoutAndWith(const std::string& name, const std::string& extra) {
        const std::string plain = dir_.File("plain.avi"), changed = dir_.File("changed.avi");
        Convert(name, plain);
        Convert(name, changed, extra);
        std::pair<Sound, Sound> sound{testmedia::DecodeAudio(plain),
                                      testmedia::DecodeAudio(changed)};
        EXPECT_EQ(sound.first.size(), 2u);
        EXPECT_EQ(sound.second.size(), 2u);
        return sound;
    }

    testsupport::TempHome home_;
    testmedia::TempDir dir_;
};

// Seconds from the start of the file to the first picture of the source: the output's first
// frame stands for that stretch too, so the picture may run that much longer.
double VideoLead(const testmedia::FileFacts& source) {
    const testmedia::StreamFacts* video = source.First(AVMEDIA_TYPE_VIDEO);
    if (video == nullptr || video->start_time == AV_NOPTS_VALUE ||
        source.start_time == AV_NOPTS_VALUE) {
        return 0;
    }
    return std::max(0.0, video->start_time * av_q2d(video->time_base) -
                             source.start_time / static_cast<double>(AV_TIME_BASE));
}

TEST_F(WorkerLineTest, EveryKindOfSourceBecomesTheFixedAviProfile) {
    for (const testmedia::MediaInfo& info : testmedia::AllMedia()) {
        if (info.kind != testmedia::Kind::Media) continue;
        SCOPED_TRACE(info.name);
        const std::string output = dir_.File(info.name + ".avi");
        engine_test::ProgressRecorder progress;
        Convert(info.name, output, "", &progress);
        const testmedia::FileFacts facts = testmedia::ReadFacts(output);
        ASSERT_EQ(facts.open_error, 0);
        EXPECT_EQ(facts.format, "avi");
        EXPECT_EQ(facts.read_errors, 0);
        ASSERT_EQ(facts.streams.size(), (info.has_video ? 1u : 0u) + (info.has_audio ? 1u : 0u));

        // The run ends with one final report that marks the task done.
        ASSERT_FALSE(progress.events.empty());
        const engine_test::ProgressRecord& last = progress.events.back();
        EXPECT_EQ(last.current_frame, last.total_frames);
        for (size_t k = 1; k < progress.events.size(); ++k)
            EXPECT_GE(progress.events[k].current_frame, progress.events[k - 1].current_frame);

        if (info.has_video) {
            const testmedia::StreamFacts* video = facts.First(AVMEDIA_TYPE_VIDEO);
            ASSERT_NE(video, nullptr);
            EXPECT_EQ(video->codec_id, AV_CODEC_ID_MPEG4);
            EXPECT_EQ(video->codec_tag, MKTAG('X', 'V', 'I', 'D'));
            // Sizes that fit keep their own, rounded down to even numbers; others become
            // 480x320. Every picture shows at 4:3 (480x320 with sample aspect 8/9).
            const bool fits = info.width <= 480 && info.height <= 320;
            EXPECT_EQ(video->width, fits ? info.width & ~1 : 480);
            EXPECT_EQ(video->height, fits ? info.height & ~1 : 320);
            if (!fits) {
                EXPECT_EQ(av_cmp_q(video->sample_aspect_ratio, AVRational{8, 9}), 0);
            }
            EXPECT_EQ(av_cmp_q(av_mul_q(video->sample_aspect_ratio,
                                        AVRational{video->width, video->height}),
                               AVRational{4, 3}),
                      0);
            const double sourceFps = av_q2d(info.frame_rate);
            const double outputFps = std::min(sourceFps, 15.0);
            const double frame = 1 / outputFps;
            EXPECT_NEAR(1 / av_q2d(video->time_base), outputFps, 1e-6);
            EXPECT_EQ(video->decode_errors, 0);
            // One index slot per frame, each with a picture of its own: the pictures the
            // encoder holds back are given up at the end, not left as empty slots.
            EXPECT_EQ(video->decoded_frames, video->duration);
            // The picture starts at 0 with the source's first picture and lasts as long as the
            // source, within one frame, the source's own lead and the 1.1 frames the sync rule
            // lets the output run ahead before it drops a picture.
            EXPECT_EQ(video->first_pts, 0);
            const std::vector<int> numbers = testmedia::DecodeFrameNumbers(output);
            ASSERT_FALSE(numbers.empty());
            EXPECT_LE(numbers.front() / sourceFps, frame + 1e-6) << numbers.front();
            const double lead = VideoLead(testmedia::ReadFacts(testmedia::MediaPath(info.name)));
            const double videoSeconds = video->duration * av_q2d(video->time_base);
            EXPECT_GE(videoSeconds, info.VideoSeconds() - frame - 1e-6) << video->duration;
            EXPECT_LE(videoSeconds, info.VideoSeconds() + lead + 2.1 * frame + 1e-6)
                << video->duration;
            // The final report stands out unless the output has as many frames as the source.
            if (sourceFps > 15) {
                EXPECT_EQ(progress.CountAtTotal(), 1u);
            }
        } else {
            // Without a video output only the final report is posted.
            EXPECT_EQ(progress.events.size(), 1u);
        }

        if (!info.has_audio) continue;
        const testmedia::StreamFacts* audio = facts.First(AVMEDIA_TYPE_AUDIO);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->codec_id, AV_CODEC_ID_MP3);
        EXPECT_EQ(audio->channels, 2);
        // The MP3 encoder takes 8000 to 48000 Hz; other rates take the nearest it lists.
        EXPECT_EQ(audio->sample_rate, std::min(info.sample_rate, 48000));
        EXPECT_EQ(audio->decode_errors, 0);
        // Sound beside the picture from the start, as long as the source's sound: without
        // -async a late start is not filled. The source's and our MP3 encoder's priming
        // samples and the last frame's padding come on top.
        EXPECT_EQ(audio->first_pts, 0);
        const double audioSeconds =
            static_cast<double>(audio->decoded_samples) / audio->sample_rate;
        EXPECT_GE(audioSeconds, info.AudioSeconds() - 0.01);
        EXPECT_LE(audioSeconds, info.AudioSeconds() + 0.15);
    }
}

TEST_F(WorkerLineTest, TheAviIndexHoldsOneSlotPerEmittedFrame) {
    const struct {
        const char* source;
        int64_t frames;
    } cases[] = {{"avi_mpeg4_mp3_25fps_60frames.avi", 37},
                 {"avi_mpeg4_mp3_30fps_60frames.avi", 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string output = dir_.File("out.avi");
        Convert(c.source, output);
        EXPECT_EQ(testmedia::VideoFramesInIndex(output), c.frames);
    }
}

TEST_F(WorkerLineTest, VframesAndVsyncZeroShapeTheFrameCount) {
    const struct {
        const char* source;
        const char* options;
        int64_t frames;
    } cases[] = {
        {"avi_mpeg4_mp3_long_20s.avi", " -vframes 100", 100},
        // One frame per picture, each at the tick of its input time.
        {"avi_mpeg4_mp3_12.5fps_320x240.avi", " -vsync 0", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string output = dir_.File("out.avi");
        Convert(c.source, output, c.options);
        EXPECT_EQ(testmedia::VideoFramesInIndex(output), c.frames);
    }
}

TEST_F(WorkerLineTest, AsyncFillsALateAudioStartWithSilence) {
    const testmedia::MediaInfo& info = testmedia::Info("mpg_mpeg1_mp2_audio_late.mpg");
    const auto [plainAudio, syncedAudio] = SoundWithoutAndWith(info.name, " -async 1");
    ASSERT_TRUE(plainAudio.size() == 2u && syncedAudio.size() == 2u);
    const double rate = info.sample_rate;
    // Without -async the sound starts at once; with it, after 0.5 seconds of silence.
    EXPECT_NEAR(syncedAudio[0].size() - plainAudio[0].size(), info.audio_start * rate, 0.05 * rate);
    const std::vector<float> start(syncedAudio[0].begin() + 2000,
                                   syncedAudio[0].begin() + static_cast<int>(0.45 * rate));
    EXPECT_LT(Peak(start), 0.01f);
    EXPECT_GT(Peak(plainAudio[0]), 0.2f);
}

TEST_F(WorkerLineTest, VolumeDoublesTheSoundAndMonoBecomesStereo) {
    const testmedia::MediaInfo& info = testmedia::Info("avi_mpeg4_mp3_mono_22050.avi");
    const auto [plainAudio, loudAudio] = SoundWithoutAndWith(info.name, " -vol 512");
    ASSERT_TRUE(plainAudio.size() == 2u && loudAudio.size() == 2u);
    for (int c = 0; c < 2; ++c) {
        // Both channels carry the mono tone at its own level (0.3 of full scale).
        EXPECT_NEAR(Peak(plainAudio[c]), 0.3, 0.03);
        EXPECT_GT(testmedia::ToneStrength(plainAudio[c], 22050, info.tone_hz[0]), 0.8);
        EXPECT_NEAR(Peak(loudAudio[c]), 0.6, 0.06);
    }
}

}  // namespace
