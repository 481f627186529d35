// How a run ends: early failures before any header, a stop request or a signal in the middle,
// a normal end with its final report, a container that refuses packets, and runs that follow
// each other.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "ffmpeg/engine.h"
#include "tests/media/test_media.h"
#include "tests/support/recorded_run.h"

namespace engine_test {
namespace {

using testmedia::FileFacts;
using testmedia::ReadFacts;

constexpr const char* kCopy = " -vcodec copy -acodec copy";

class TranscodeRunTest : public ::testing::Test {
protected:
    std::string Source() const { return testmedia::MediaPath("avi_mpeg4_mp3_long_20s.avi"); }
    int64_t VideoPackets(const std::string& path) const {
        const FileFacts facts = ReadFacts(path, false);
        const testmedia::StreamFacts* video = facts.First(AVMEDIA_TYPE_VIDEO);
        return video != nullptr ? video->packets : -1;
    }
    testmedia::TempDir dir_;
    ProgressRecorder recorder_;
};

TEST_F(TranscodeRunTest, FailureBeforeTheHeadersLeavesAnEmptyFileAndNoReport) {
    struct Case {
        const char* name;
        const char* options;
    } cases[] = {
        {"three -map for two output streams", " -map 0:0 -map 0:1 -map 0:1"},
        {"-map of another kind", " -map 0:1 -map 0:0"},
        {"-map of a missing stream", " -map 0:0 -map 0:7"},
        {"audio copy with a volume", " -vol 512"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = dir_.File("failed.avi");
        RunResult result = RunConversion("-i " + Source() + kCopy + c.options, output, &recorder_);
        EXPECT_FALSE(result.completed);
        EXPECT_EQ(FileSize(output), 0);
        EXPECT_TRUE(recorder_.events.empty());
    }
}

TEST_F(TranscodeRunTest, TwoPassLogFiles) {
    const std::string prefix = dir_.File("passlog");
    const std::string encode = "-i " + testmedia::MediaPath("avi_mpeg4_mp3.avi") +
                               " -an -vcodec mpeg4 -passlogfile " + prefix;
    // Pass 1 creates the log of output stream 0.
    EXPECT_TRUE(RunConversion(encode + " -pass 1", dir_.File("pass1.avi")).completed);
    // The engine writes no statistics into it.
    EXPECT_EQ(FileSize(prefix + "-0.log"), 0);
    // Pass 2 without its log stops before the header.
    std::remove((prefix + "-0.log").c_str());
    const std::string output = dir_.File("pass2.avi");
    EXPECT_FALSE(RunConversion(encode + " -pass 2", output).completed);
    EXPECT_EQ(FileSize(output), 0);
}

TEST_F(TranscodeRunTest, NormalEndPostsOneFinalReportLast) {
    const std::string output = dir_.File("twenty_frames.avi");
    RunResult result = RunConversion("-i " + Source() + kCopy + " -vframes 20", output, &recorder_);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(VideoPackets(output), 20);
    ASSERT_GE(recorder_.events.size(), 3u);
    // The total of the probe: duration (the longer audio included) × frame rate.
    EXPECT_GE(recorder_.events.back().total_frames, 500);
    EXPECT_EQ(recorder_.CountAtTotal(), 1u);
    EXPECT_EQ(recorder_.events.back().current_frame, recorder_.events.back().total_frames);
    // Before it, the last progress event after the trailer: the frames copied.
    EXPECT_EQ(recorder_.events[recorder_.events.size() - 2].current_frame, 20);
}

// Ends the run from inside, after 100 progress events, and checks that the file is whole and
// whether the final report came: a stop request withholds it, a signal does not.
class StopInTheMiddleTest : public TranscodeRunTest {
protected:
    // `stop` is called with the run's control.
    void RunStopped(const std::function<void(RunControl&)>& stop, bool finalReport) {
        const std::string output = dir_.File("stopped.avi");
        RunControl control;
        recorder_.on_event = [&stop, &control](size_t count) {
            if (count == 100) stop(control);
        };
        const RunResult result =
            RunConversion("-i " + Source() + kCopy, output, &recorder_, &control);
        EXPECT_TRUE(result.stopped);
        EXPECT_TRUE(result.finished_output);
        EXPECT_FALSE(result.completed);
        EXPECT_EQ(recorder_.CountAtTotal(), finalReport ? 1u : 0u);
        const FileFacts out = ReadFacts(output);
        ASSERT_EQ(out.open_error, 0);
        EXPECT_EQ(out.read_errors, 0);
        const testmedia::StreamFacts* video = out.First(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(video, nullptr);
        EXPECT_GT(video->packets, 0);
        EXPECT_LT(video->packets, 450);
        EXPECT_EQ(video->decode_errors, 0);
        EXPECT_EQ(video->decoded_frames, video->packets);
        // The last progress event, after the trailer, counts the frames written; the final
        // report, when it comes, follows it and is the last event.
        ASSERT_GE(recorder_.events.size(), 2u);
        const size_t last = recorder_.events.size() - (finalReport ? 2 : 1);
        EXPECT_EQ(recorder_.events[last].current_frame, video->packets);
        if (finalReport) {
            EXPECT_EQ(recorder_.events.back().current_frame, recorder_.events.back().total_frames);
        }
    }
};

TEST_F(StopInTheMiddleTest, StopRequestGivesACompleteFileAndNoFinalReport) {
    RunStopped([](RunControl& control) { control.stop.RequestStop(); }, false);
    // What the next run does is not affected.
    recorder_.on_event = nullptr;
    recorder_.events.clear();
    const std::string output = dir_.File("after_stop.avi");
    RunResult result = RunConversion("-i " + Source() + kCopy, output, &recorder_);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(VideoPackets(output), 500);
}

TEST_F(StopInTheMiddleTest, InterruptSignalEndsTheLoopWithTheFinalReportAndIsForgotten) {
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    RunStopped([](RunControl&) { std::raise(SIGINT); }, true);
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);

    recorder_.on_event = nullptr;
    recorder_.events.clear();
    const std::string output = dir_.File("after_signal.avi");
    RunResult result = RunConversion("-i " + Source() + kCopy, output, &recorder_);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(VideoPackets(output), 500);
    EXPECT_EQ(recorder_.CountAtTotal(), 1u);
}

TEST_F(TranscodeRunTest, AudioOnlyOutputPostsOnlyTheFinalReport) {
    const std::string output = dir_.File("audio_only.avi");
    RunResult result = RunConversion("-i " + Source() + " -vn -acodec copy", output, &recorder_);
    EXPECT_TRUE(result.completed);
    const FileFacts out = ReadFacts(output, false);
    ASSERT_EQ(out.streams.size(), 1u);
    EXPECT_EQ(out.streams[0].type, AVMEDIA_TYPE_AUDIO);
    ASSERT_EQ(recorder_.events.size(), 1u);
    EXPECT_EQ(recorder_.CountAtTotal(), 1u);
}

TEST_F(TranscodeRunTest, RefusedWriteEndsTheRunWithoutFinalReport) {
    if (!std::ifstream("/dev/full")) GTEST_SKIP() << "no full device";
    testing::internal::CaptureStderr();
    const RunResult result =
        RunConversion("-i " + Source() + kCopy + " -f avi", "/dev/full", &recorder_);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("/dev/full: could not write a packet: the disk is full"),
              std::string::npos)
        << messages;
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.error.rfind("/dev/full: could not write a packet: the disk is full", 0), 0u)
        << result.error;
    EXPECT_EQ(recorder_.CountAtTotal(), 0u);
}

// The source's rate becomes the MP3 encoder's nearest listed rate; a rate the option string
// gives after the input is the encoder's to take or refuse, and a refused one ends the run
// before the header.
TEST_F(TranscodeRunTest, AGivenSampleRateIsTheEncodersToRefuse) {
    const std::string source = testmedia::MediaPath("avi_mpeg4_pcm_96000.avi");
    struct Case {
        std::string options;
        int rate;  // of the output audio; 0: the run fails
    };
    const Case cases[] = {
        {"-i " + source, 48000},
        {"-ar 32000 -i " + source, 48000},  // the input's rate replaces it
        {"-i " + source + " -ar 32000", 32000},
        {"-i " + source + " -ar 96000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string output = dir_.File("rate.avi");
        const RunResult result =
            RunConversion(c.options + " -vcodec copy -acodec libmp3lame", output);
        EXPECT_EQ(result.completed, c.rate != 0);
        if (c.rate == 0) {
            EXPECT_EQ(FileSize(output), 0);
            continue;
        }
        const FileFacts facts = ReadFacts(output, false);
        const testmedia::StreamFacts* audio = facts.First(AVMEDIA_TYPE_AUDIO);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->sample_rate, c.rate);
    }
}

// A file that may not grow past a few hundred bytes: the packets stay in the write buffer
// until the trailer flushes them, so the trailer is what fails. The run fails and posts no
// final report, but the last progress event after the trailers still comes.
TEST_F(TranscodeRunTest, AFailedTrailerFailsTheRunAfterTheLastProgressEvent) {
    const std::string options = "-i " + Source() + kCopy + " -vframes 5";
    // The same run with room: its events, the final report included.
    ASSERT_TRUE(RunConversion(options, dir_.File("whole.avi"), &recorder_).completed);
    const size_t wholeRunEvents = recorder_.events.size();
    recorder_.events.clear();

    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 300;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string output = dir_.File("cut_short.avi");
    testing::internal::CaptureStderr();
    const RunResult result = RunConversion(options, output, &recorder_);
    testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(result.completed);
    EXPECT_EQ(recorder_.CountAtTotal(), 0u);
    // Every event of the whole run but the final report.
    EXPECT_EQ(recorder_.events.size(), wholeRunEvents - 1);
    ASSERT_FALSE(recorder_.events.empty());
    EXPECT_EQ(recorder_.events.back().current_frame, 5);
    EXPECT_LE(FileSize(output), 300);
}

TEST_F(TranscodeRunTest, SecondRunSeesOnlyItsOwnOptions) {
    const std::string first = dir_.File("first.avi");
    RunConversion("-i " + Source() + " -vn -acodec copy -t 1", first);
    const FileFacts firstFacts = ReadFacts(first, false);
    ASSERT_EQ(firstFacts.streams.size(), 1u);
    EXPECT_LT(firstFacts.duration / 1e6, 1.5);

    const std::string second = dir_.File("second.avi");
    RunConversion("-i " + Source() + kCopy, second);
    const FileFacts secondFacts = ReadFacts(second, false);
    ASSERT_EQ(secondFacts.streams.size(), 2u);
    EXPECT_EQ(VideoPackets(second), 500);
    EXPECT_GT(secondFacts.duration / 1e6, 19.5);
}

}  // namespace
}  // namespace engine_test
