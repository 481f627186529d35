// The probe of a task: the values of the file it reads, and unknown values for a file it
// cannot open, whatever an earlier probe found.
#include "jobs/probe.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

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
        ASSERT_TRUE(ProbeTask(again, 0));
        ASSERT_EQ(again.FrameWidth, 160);
        again.FilePath = source;
        CPartFile fresh("fresh", source);
        for (CPartFile* task : {&again, &fresh}) {
            ::testing::internal::CaptureStderr();
            EXPECT_FALSE(ProbeTask(*task, 0));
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

}  // namespace
