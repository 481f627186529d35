// The probe of a task: the values of the file it reads, and unknown values for a file it
// cannot open, whatever an earlier probe found.
#include "jobs/probe.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "jobs/conversion_runner.h"
#include "jobs/part_file.h"
#include "tests/media/test_media.h"
#include "tests/support/temp_home.h"

namespace {

TEST(ProbeTaskTest, ASourceThatCannotBeOpenedLeavesUnknownValues) {
    testsupport::TempHome home;
    testmedia::TempDir dir;
    const std::string good = testmedia::MediaPath("avi_mpeg4_mp3.avi");
    ASSERT_EQ(::mkfifo(dir.File("pipe.avi").c_str(), 0600), 0);
    std::filesystem::copy_file(testmedia::MediaPath("not_media.avi"), dir.File("broken.avi"));
    std::filesystem::copy_file(testmedia::MediaPath("rm_rv10_ac3.rm"), dir.File("two\nlines.rm"));
    const std::string failing[] = {
        dir.File("missing.avi"), dir.File("broken.avi"), dir.File("pipe.avi"),
        dir.File("two\nlines.rm"),  // no RealMedia script can carry the name
    };
    for (const std::string& source : failing) {
        SCOPED_TRACE(source);
        // The same task probed again after its file went bad, and a new task after a good probe.
        CPartFile again("again", good);
        ASSERT_TRUE(ProbeTask(again));
        ASSERT_EQ(again.FrameWidth, 160);
        again.FilePath = source;
        CPartFile fresh("fresh", source);
        for (CPartFile* task : {&again, &fresh}) {
            ::testing::internal::CaptureStderr();
            EXPECT_FALSE(ProbeTask(*task));
            ::testing::internal::GetCapturedStderr();
            EXPECT_LT(task->DurationSeconds, 0);
            EXPECT_EQ(task->FrameWidth, 0);
            EXPECT_EQ(task->FrameHeight, 0);
            EXPECT_EQ(task->FrameRate, 0);
            EXPECT_EQ(task->TotalFrames, 0);
            EXPECT_EQ(task->AudioChannels, 0);
        }
    }
}

// An ASF whose pictures come unevenly (two 8 ms apart, then a gap: 5 a second) states no
// average rate, and the library's guess is 125 fps. The rate comes from the packets' times:
// the probe counts about the pictures there are, and the conversion neither repeats each one
// about three times at 15 fps nor loses the start that the measuring read.
TEST(ProbeTaskTest, AnAsfWithoutAnAverageRateTakesItsRateFromItsPackets) {
    testsupport::TempHome home;
    testmedia::TempDir dir;
    testmedia::SourceRecipe recipe;
    recipe.container = "asf";
    recipe.video_encoder = "wmv2";
    recipe.video_frames = 60;
    for (int64_t i = 0, at = 0; i < recipe.video_frames; ++i) {
        recipe.picture_times_ms.push_back(at);
        at += i % 2 == 0 ? 8 : 392;
    }
    const std::string source = dir.File("uneven.asf");
    testmedia::WriteSource(recipe, source);
    const testmedia::FileFacts facts = testmedia::ReadFacts(source, false);
    ASSERT_EQ(facts.streams.size(), 1u);
    ASSERT_EQ(facts.streams[0].avg_frame_rate.num, 0) << "the file states an average rate";

    CPartFile task("uneven.asf", source);
    ASSERT_TRUE(ProbeTask(task));
    EXPECT_GT(task.FrameRate, 4.5);
    EXPECT_LT(task.FrameRate, 5.5);
    EXPECT_GT(task.TotalFrames, 50);
    EXPECT_LT(task.TotalFrames, 70);

    const ConversionOutcome outcome = RunConversion(task, dir.File("uneven.avi"), nullptr);
    ASSERT_EQ(outcome.result, ConversionResult::Converted) << outcome.message;
    EXPECT_GT(outcome.framesWritten, 50);
    EXPECT_LT(outcome.framesWritten, 75);
    const std::vector<int> numbers = testmedia::DecodeFrameNumbers(dir.File("uneven.avi"));
    ASSERT_FALSE(numbers.empty());
    EXPECT_LE(numbers.front(), 1) << "the start was lost";
    EXPECT_GE(*std::max_element(numbers.begin(), numbers.end()), 58) << "the end was lost";
}

}  // namespace
