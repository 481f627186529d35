// Runs on several threads of one process: each run is its own value in and out, so two runs at
// once write the same bytes, make the same reports and end the same way as each run alone, a
// stop reaches only the run whose control it is made on, an encoder opened beside a run leaves
// its bytes alone, and the signal handlers the runs install are given back when the last one
// ends.
#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "ffmpeg/av_ptr.h"
#include "ffmpeg/encoder_calls.h"
#include "ffmpeg/engine.h"
#include "tests/media/test_media.h"
#include "tests/support/recorded_run.h"
#include "tests/support/temp_home.h"

namespace engine_test {
namespace {

constexpr const char* kProfile = kSmallPictureProfile;
using testsupport::ReadWholeFile;

// One conversion and everything it gave back.
struct Job {
    Job(std::string jobSource, std::string jobExtra, int stopAfter = 0)
        : source(std::move(jobSource)), extra(std::move(jobExtra)), stopAfterPackets(stopAfter) {}

    std::string source;
    std::string extra;         // options after the profile
    int stopAfterPackets = 0;  // > 0: the run's own stop is asked after that many packets read

    std::string output;
    RunResult result;
    std::vector<ProgressRecord> events;
    std::string bytes;

    void Run() {
        ProgressRecorder recorder;
        RunControl control;
        int packets = 0;
        if (stopAfterPackets > 0) {
            const StopToken stop = control.stop;
            control.hooks.packet_read = [&packets, stop, this] {
                if (++packets == stopAfterPackets) stop.RequestStop();
            };
        }
        result = RunConversion("-i " + source + kProfile + extra, output, &recorder, &control);
        events = recorder.events;
        bytes = ReadWholeFile(output);
    }
};

void ExpectSame(const Job& together, const Job& alone) {
    EXPECT_TRUE(together.bytes == alone.bytes) << "the files differ: " << together.bytes.size()
                                               << " and " << alone.bytes.size() << " bytes";
    EXPECT_GT(alone.bytes.size(), 1000u);
    EXPECT_EQ(together.result.completed, alone.result.completed);
    EXPECT_EQ(together.result.stopped, alone.result.stopped);
    EXPECT_EQ(together.result.finished_output, alone.result.finished_output);
    EXPECT_EQ(together.result.frames_written, alone.result.frames_written);
    EXPECT_EQ(together.result.error, alone.result.error);
    EXPECT_EQ(together.result.probe.total_frames, alone.result.probe.total_frames);
    EXPECT_EQ(together.result.probe.frame_width, alone.result.probe.frame_width);
    EXPECT_EQ(together.result.probe.audio_channels, alone.result.probe.audio_channels);
    ASSERT_EQ(together.events.size(), alone.events.size());
    for (size_t i = 0; i < alone.events.size(); ++i) {
        SCOPED_TRACE("progress report " + std::to_string(i));
        EXPECT_EQ(together.events[i].current_frame, alone.events[i].current_frame);
        EXPECT_EQ(together.events[i].total_frames, alone.events[i].total_frames);
        EXPECT_EQ(together.events[i].seconds, alone.events[i].seconds);
        EXPECT_EQ(together.events[i].final, alone.events[i].final);
    }
}

class ConcurrentRunsTest : public ::testing::Test {
protected:
    // Runs `jobs` one after another, then all at once on threads of their own, and expects the
    // same of each both times.
    std::vector<Job> RunAloneThenTogether(std::vector<Job> jobs) {
        std::vector<Job> alone = jobs;
        for (size_t i = 0; i < jobs.size(); ++i) {
            alone[i].output = dir_.File("alone" + std::to_string(i) + ".avi");
            jobs[i].output = dir_.File("together" + std::to_string(i) + ".avi");
            alone[i].Run();
        }
        std::vector<std::thread> threads;
        for (Job& job : jobs) threads.emplace_back([&job] { job.Run(); });
        for (std::thread& thread : threads) thread.join();
        for (size_t i = 0; i < jobs.size(); ++i) {
            SCOPED_TRACE(jobs[i].source + jobs[i].extra);
            ExpectSame(jobs[i], alone[i]);
        }
        return jobs;
    }

    testmedia::TempDir dir_;
};

// Two different sources (one with its stages overlapped, one on a single thread) and two runs
// of the same source at once.
TEST_F(ConcurrentRunsTest, TwoRunsAtOnceWriteWhatEachWritesAlone) {
    const std::string mpeg4 = testmedia::MediaPath("avi_mpeg4_mp3.avi");
    const std::string h264 = testmedia::MediaPath("mp4_h264_aac.mp4");
    const std::vector<Job> different =
        RunAloneThenTogether({Job{mpeg4, ""}, Job{h264, " -threads 1"}});
    EXPECT_TRUE(different[0].result.completed) << different[0].result.error;
    EXPECT_TRUE(different[0].result.stages_overlapped);
    EXPECT_TRUE(different[1].result.completed) << different[1].result.error;
    EXPECT_FALSE(different[1].result.stages_overlapped);
    EXPECT_NE(different[0].result.probe.total_frames, 0);

    const std::vector<Job> same = RunAloneThenTogether({Job{h264, ""}, Job{h264, ""}});
    EXPECT_TRUE(same[0].bytes == same[1].bytes);
}

// A stop made on one run's control ends that run alone, with its complete file; the other run
// beside it converts to the end.
TEST_F(ConcurrentRunsTest, AStopEndsOnlyItsOwnRun) {
    const std::string source = testmedia::MediaPath("avi_mpeg4_mp3_long_20s.avi");
    const std::vector<Job> jobs = RunAloneThenTogether(
        {Job{source, " -t 4", 60}, Job{testmedia::MediaPath("avi_mpeg4_mp3.avi"), ""}});
    EXPECT_TRUE(jobs[0].result.stopped);
    EXPECT_TRUE(jobs[0].result.finished_output);
    EXPECT_FALSE(jobs[0].result.completed);
    EXPECT_FALSE(jobs[1].result.stopped);
    EXPECT_TRUE(jobs[1].result.completed) << jobs[1].result.error;
}

// Opening an XviD encoder sets tables its library shares with every encoder of it in the
// process: encoders opened again and again beside a run that codes with one leave that run's
// file as it is alone.
TEST_F(ConcurrentRunsTest, OpeningEncodersBesideARunLeavesItsFileAlone) {
    const AVCodec* xvid = avcodec_find_encoder_by_name("libxvid");
    ASSERT_NE(xvid, nullptr);
    Job job{testmedia::MediaPath("avi_mpeg4_mp3_long_20s.avi"), " -an"};
    Job alone = job;
    alone.output = dir_.File("alone.avi");
    alone.Run();

    std::atomic<bool> ended{false};
    int opened = 0;  // the opener's
    std::thread opener([&] {
        while (!ended.load()) {
            const engine::CodecContextPtr encoder(avcodec_alloc_context3(xvid));
            ASSERT_NE(encoder, nullptr);
            encoder->width = 160;
            encoder->height = 112;
            encoder->time_base = AVRational{1, 15};
            encoder->pix_fmt = AV_PIX_FMT_YUV420P;
            ASSERT_GE(engine::OpenEncoder(encoder.get(), xvid), 0);
            ++opened;
        }
    });
    job.output = dir_.File("beside.avi");
    job.Run();
    ended.store(true);
    opener.join();
    RecordProperty("encoders_opened", opened);
    ExpectSame(job, alone);
}

// The runs handle SIGINT and SIGTERM while any of them lasts; when the last one ends, the
// handlers that were there before are back.
TEST_F(ConcurrentRunsTest, TheSignalHandlersAreGivenBackAfterTheLastRun) {
    struct sigaction before {};
    sigaction(SIGTERM, nullptr, &before);
    RunAloneThenTogether({Job{testmedia::MediaPath("avi_mpeg4_mp3.avi"), ""},
                          Job{testmedia::MediaPath("avi_mpeg4_video_only.avi"), ""}});
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace engine_test
