// What reaches the file of a whole conversion, checked against what the source holds: every
// emitted picture in its own slot up to the last one, mixes that never clip, pictures turned
// as players show them, the source's quantiser for -sameq, and the frame rate of sources whose
// container states a time base instead.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <string>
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

class OutputFidelityTest : public ::testing::Test {
protected:
    // Probes `source` as the dialog does and converts it with the profile's words (plus
    // `extra`) into `output` through the shared runner, as the program does; returns the probed
    // task.
    CPartFile Convert(const std::string& source, const std::string& output,
                      const std::string& extra = "") {
        CPartFile task("source", source);
        ProbeTask(task);
        conversiontest::ConvertAsProgram(task, output, extra);
        return task;
    }

    testsupport::TempHome home_;
    testmedia::TempDir dir_;
};

float Peak(const std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

int64_t VideoSlots(const std::string& path) {
    const testmedia::FileFacts facts = testmedia::ReadFacts(path, false);
    const testmedia::StreamFacts* video = facts.First(AVMEDIA_TYPE_VIDEO);
    return video ? video->packets : -1;
}

// ---- The last pictures ----

TEST_F(OutputFidelityTest, EveryEmittedPictureUpToTheLastHasItsOwnSlot) {
    const struct {
        const char* source;
        int64_t slots;  // one per frame the output rate keeps (15 fps at most)
        int step;       // the widest step between kept source pictures
    } cases[] = {
        {"avi_mpeg4_mp3_25fps_60frames.avi", 37, 2},  {"avi_mpeg4_mp3_30fps_60frames.avi", 31, 2},
        {"avi_mpeg4_mp3_12.5fps_320x240.avi", 30, 1}, {"avi_mpeg4_mp3_5fps.avi", 15, 1},
        {"mpg_mpeg2_mp2_720x576.mpg", 16, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const testmedia::MediaInfo& info = testmedia::Info(c.source);
        const std::string output = dir_.File("out.avi");
        Convert(testmedia::MediaPath(c.source), output);
        EXPECT_EQ(VideoSlots(output), c.slots);
        // Every slot holds a picture of its own: as many pictures decode as there are slots,
        // each readable, in the source's order, none skipped beyond the rate's drops, and the
        // last one is the source's last that the rate keeps.
        const std::vector<int> numbers = testmedia::DecodeFrameNumbers(output);
        ASSERT_EQ(static_cast<int64_t>(numbers.size()), c.slots);
        EXPECT_EQ(numbers.front(), 0);
        for (size_t k = 1; k < numbers.size(); ++k) {
            EXPECT_GT(numbers[k], numbers[k - 1]) << "slot " << k;
            EXPECT_LE(numbers[k] - numbers[k - 1], c.step) << "slot " << k;
        }
        EXPECT_GE(numbers.back(), info.video_frames - c.step);
    }
}

// ---- Mixing channels down ----

TEST_F(OutputFidelityTest, LoudMixesDownNeverClipAndKeepEveryChannel) {
    const struct {
        const char* what;
        const char* encoder;
        int rate, channels;
        const char* extra;
        int outputChannels;
    } cases[] = {
        {"5.1 into stereo", "ac3", 48000, 6, "", 2},
        {"stereo into mono", "libmp3lame", 44100, 2, " -ac 1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testmedia::SourceRecipe recipe;
        recipe.audio_encoder = c.encoder;
        recipe.sample_rate = c.rate;
        recipe.channels = c.channels;
        recipe.tone_amplitude = 0.9;
        recipe.audio_seconds = 1;
        const std::string source = dir_.File("loud.avi"), output = dir_.File("out.avi");
        testmedia::WriteSource(recipe, source);
        // The source itself is loud but clean.
        const auto input = testmedia::DecodeAudio(source);
        ASSERT_EQ(input.size(), static_cast<size_t>(c.channels));
        for (const auto& channel : input) {
            EXPECT_GT(Peak(channel), 0.85f);
            EXPECT_LT(Peak(channel), 0.99f);
        }

        Convert(source, output, c.extra);
        const auto mixed = testmedia::DecodeAudio(output);
        ASSERT_EQ(mixed.size(), static_cast<size_t>(c.outputChannels));
        for (const auto& channel : mixed) EXPECT_LT(Peak(channel), 0.99f);
        // Each source channel's tone is in the mix (one left out gives about 0).
        for (int k = 0; k < c.channels; ++k) {
            double strongest = 0;
            for (const auto& channel : mixed) {
                strongest = std::max(strongest, testmedia::ToneStrength(
                                                    channel, c.rate, testmedia::ToneFrequency(k)));
            }
            EXPECT_GT(strongest, 0.03) << "source channel " << k;
        }
    }
}

}  // namespace

namespace {

// ---- Frame rates from the container's guesses ----

TEST_F(OutputFidelityTest, ATimeBaseStatedAsFrameRateGivesWayToTheAverageRate) {
    // 69 pictures over about 8 seconds at uneven times, as a camera that drops pictures
    // writes them: the container states its time base of 1000 as the rate.
    testmedia::SourceRecipe recipe;
    recipe.container = "flv";
    recipe.video_encoder = "flv";
    recipe.video_frames = 69;
    int64_t time = 0;
    for (int i = 0; i < recipe.video_frames; ++i) {
        recipe.picture_times_ms.push_back(time);
        time += 80 + (i * 37) % 70;
    }
    const double seconds = time / 1000.0;
    const std::string source = dir_.File("uneven.flv"), output = dir_.File("out.avi");
    testmedia::WriteSource(recipe, source);

    const CPartFile task = Convert(source, output);
    EXPECT_NEAR(task.FrameRate, recipe.video_frames / seconds, 0.5);
    EXPECT_NEAR(task.TotalFrames, recipe.video_frames, 2);
    // The output keeps the source's rate (below 15), so about one slot per picture.
    EXPECT_NEAR(static_cast<double>(VideoSlots(output)), recipe.video_frames, 3);
}

}  // namespace

namespace {

// ---- Pictures stored turned ----

TEST_F(OutputFidelityTest, TurnedPicturesComeOutAsPlayersShowThem) {
    for (int rotation : {90, 180, 270}) {
        SCOPED_TRACE(rotation);
        testmedia::SourceRecipe recipe;
        recipe.container = "mp4";
        recipe.video_encoder = "mpeg4";
        recipe.width = 160;
        recipe.height = 120;
        recipe.video_frames = 10;
        recipe.rotation = rotation;
        const std::string source = dir_.File("phone.mp4"), output = dir_.File("out.avi");
        testmedia::WriteSource(recipe, source);
        // Stored turned: the pictures as stored do not read as their numbers.
        const std::vector<int> stored = testmedia::DecodeFrameNumbers(source);
        int readable = 0;
        for (size_t k = 0; k < stored.size(); ++k) readable += stored[k] == static_cast<int>(k);
        EXPECT_LT(readable, 3);

        // The probe shows the size as players show it, and the size rule takes it.
        const CPartFile task = Convert(source, output);
        EXPECT_EQ(task.FrameWidth, 160);
        EXPECT_EQ(task.FrameHeight, 120);
        const testmedia::FileFacts facts = testmedia::ReadFacts(output, false);
        const testmedia::StreamFacts* video = facts.First(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->width, 160);
        EXPECT_EQ(video->height, 120);
        // Upright: every picture reads its number.
        const std::vector<int> numbers = testmedia::DecodeFrameNumbers(output);
        ASSERT_FALSE(numbers.empty());
        for (size_t k = 0; k < numbers.size(); ++k) EXPECT_GE(numbers[k], 0) << "picture " << k;
        EXPECT_EQ(numbers.back(), recipe.video_frames - 1);
    }
}

// ---- -sameq ----

TEST_F(OutputFidelityTest, SameQualityCodesAtTheSourcesQuantiser) {
    const struct {
        const char* container;
        const char* encoder;
        bool sameCodec;  // the output's size can be held against the source's
    } cases[] = {{"avi", "mpeg4", true}, {"mp4", "libx264", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoder);
        testmedia::SourceRecipe recipe;
        recipe.container = c.container;
        recipe.video_encoder = c.encoder;
        recipe.width = 320;
        recipe.height = 240;
        recipe.video_frames = 25;
        recipe.quantiser = 16;
        const std::string source = dir_.File(std::string("coarse.") + c.container);
        testmedia::WriteSource(recipe, source);
        const std::string same = dir_.File("same.avi"), fine = dir_.File("fine.avi");
        const std::string line = "-i " + source + " -an -vcodec mpeg4 -bf 0 ";
        engine_test::RunConversion(line + "-sameq", same);
        engine_test::RunConversion(line + "-qscale 2", fine);
        const double sourceSize = static_cast<double>(engine_test::FileSize(source));
        const double sameSize = static_cast<double>(engine_test::FileSize(same));
        const double fineSize = static_cast<double>(engine_test::FileSize(fine));
        ASSERT_GT(sameSize, 0);
        ASSERT_GT(fineSize, 0);
        EXPECT_GT(fineSize, 2 * sameSize);
        if (c.sameCodec) {
            EXPECT_GT(sameSize, 0.7 * sourceSize);
            EXPECT_LT(sameSize, 1.4 * sourceSize);
        }
    }
}

}  // namespace
