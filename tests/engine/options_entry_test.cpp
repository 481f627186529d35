// The engine entry: progress reports and the final report through the progress sink, the run
// state a run starts with, and runs that follow each other.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <memory>
#include <vector>

#include "ffmpeg/engine.h"
#include "ffmpeg/engine_state.h"
#include "ffmpeg/transcode.h"
#include "tests/engine/options_fixture.h"

namespace {

using optionstest::RunOptions;

// Stands in for whoever runs the engine: records the reports its sink is told of.
class ProgressRecorder : public EngineProgressSink {
public:
    void OnProgress(EngineRunStateRecord& state) override { Record(state, false); }
    void OnFinalReport(EngineRunStateRecord& state) override { Record(state, true); }
    std::vector<const EngineRunStateRecord*> states;
    std::vector<int> frames;
    std::vector<bool> final;

private:
    void Record(EngineRunStateRecord& state, bool isFinal) {
        states.push_back(&state);
        frames.push_back(state.CurrentFrame);
        final.push_back(isFinal);
    }
};

// One output video stream in a time base of 1/1000, and what the engine reads of it.
struct VideoOutput {
    VideoOutput() {
        container = avformat_alloc_context();
        stream = avformat_new_stream(container, nullptr);
        stream->time_base = AVRational{1, 1000};
        encoder = avcodec_alloc_context3(nullptr);
        encoder->codec_type = AVMEDIA_TYPE_VIDEO;
        audioEncoder = avcodec_alloc_context3(nullptr);
        audioEncoder->codec_type = AVMEDIA_TYPE_AUDIO;
    }
    ~VideoOutput() {
        avcodec_free_context(&encoder);
        avcodec_free_context(&audioEncoder);
        avformat_free_context(container);
    }
    // An audio stream first, then the video stream.
    std::vector<engine::OutputStream> Streams(int64_t lastPts, int frames) {
        std::vector<engine::OutputStream> streams(2);
        streams[0].encoder = audioEncoder;
        streams[0].stream = stream;
        streams[0].frames_encoded = 999;
        streams[1].encoder = encoder;
        streams[1].stream = stream;
        streams[1].last_written_pts = lastPts;
        streams[1].frames_encoded = frames;
        return streams;
    }
    AVFormatContext* container;
    AVStream* stream;
    AVCodecContext* encoder;
    AVCodecContext* audioEncoder;
};

class EngineEntryTest : public testing::Test {
protected:
    void SetUp() override {
        ActiveProgressSink = &dialog_;
        StopRequested = 0;
    }
    void TearDown() override {
        ActiveProgressSink = nullptr;
        StopRequested = 1;
    }

    ProgressRecorder dialog_;
};

TEST_F(EngineEntryTest, ProgressReportsTheFirstVideoStreamAndItsTime) {
    struct Case {
        int64_t lastPtsMs;
        double seconds;
    };
    const Case cases[] = {
        {3250, 3.25},
        {5, 0.01},
        {0, 0.01},
        {-40, 0.01},
        {10000000000000LL, 0.01},
        {9999999999999LL, 9999999999.999},
        {AV_NOPTS_VALUE, 0.01},
    };
    VideoOutput output;
    for (const Case& c : cases) {
        engine::PostProgressEvent(output.Streams(c.lastPtsMs, 42));
        EXPECT_DOUBLE_EQ(EngineRunState.ProgressSeconds, c.seconds) << c.lastPtsMs;
        EXPECT_EQ(EngineRunState.CurrentFrame, 42);
    }
    ASSERT_EQ(dialog_.states.size(), std::size(cases));
    EXPECT_EQ(dialog_.states[0], &EngineRunState);
    EXPECT_EQ(dialog_.final, std::vector<bool>(std::size(cases), false));
}

TEST_F(EngineEntryTest, NoVideoStreamOrNoWorkerMeansNoEvent) {
    VideoOutput output;
    std::vector<engine::OutputStream> audioOnly = output.Streams(1000, 5);
    audioOnly.pop_back();
    EngineRunState.CurrentFrame = 7;
    engine::PostProgressEvent(audioOnly);
    EXPECT_EQ(EngineRunState.CurrentFrame, 7);

    ActiveProgressSink = nullptr;
    engine::PostProgressEvent(output.Streams(1000, 5));
    EXPECT_EQ(EngineRunState.CurrentFrame, 5);  // still published, nobody is told
    engine::PostFinalReport();
    EXPECT_TRUE(dialog_.states.empty());
}

TEST_F(EngineEntryTest, FinalReportOnlyAfterARunThatWasNotStopped) {
    FinalFrameCount = 50;
    EngineRunState.CurrentFrame = 48;
    StopRequested = 1;
    engine::PostFinalReport();
    EXPECT_EQ(EngineRunState.CurrentFrame, 48);
    StopRequested = 0;
    engine::PostFinalReport();
    EXPECT_EQ(EngineRunState.CurrentFrame, 50);
    EXPECT_EQ(dialog_.frames, std::vector<int>{50});
    EXPECT_EQ(dialog_.final, std::vector<bool>{true});
}

TEST_F(EngineEntryTest, ARunStartsCleanAndLeavesNothingBehind) {
    StopRequested = 1;
    FinalFrameCount = 9;
    const int logLevel = av_log_get_level();
    const char* text = "-s 640x480 -v -5 -qmin 7";
    RunEngine(static_cast<int32_t>(strlen(text)), &text, nullptr, 4);
    EXPECT_EQ(StopRequested, 0);
    EXPECT_EQ(FinalFrameCount, 0);
    EXPECT_EQ(EngineRunState.CurrentTaskIndex, 4);
    EXPECT_EQ(engine::ActiveRunReport.load(), nullptr);  // nothing points into the run any more
    av_log_set_level(logLevel);

    // The second run sees only its own options.
    RunOptions("-r 10", [](engine::EngineRun& run) {
        EXPECT_EQ(run.next_output.frame_width, 0);
        EXPECT_EQ(run.next_output.frame_height, 0);
        EXPECT_NE(run.CodecDefaults[AVMEDIA_TYPE_VIDEO]->qmin, 7);
        EXPECT_TRUE(run.SetOptionNames.empty());
    });
    EXPECT_FALSE(EngineLastRunOpenedInput());
    EXPECT_TRUE(dialog_.states.empty());  // parsing alone reports nothing
}

// The libraries' log level that -v or a non-zero "debug" option sets stays after the run.
TEST_F(EngineEntryTest, TheLogLevelARunSetsStays) {
    const int before = av_log_get_level();
    const std::pair<const char*, int> cases[] = {
        {"-v 5", 5},         {"-v -10", -10},  {"-debug 1", 2},
        {"-fdebug ts", 2},   {"-debug 0", 31},  // a zero "debug" leaves it
        {"-v 7 -qmin 3", 7},
    };
    for (const auto& [options, level] : cases) {
        av_log_set_level(31);
        RunOptions(options);
        EXPECT_EQ(av_log_get_level(), level) << options;
    }
    av_log_set_level(before);
}

// Only part of the text is read when the length says so, and a length of 0 reads nothing.
TEST_F(EngineEntryTest, ReadsOnlyTheGivenLength) {
    const char* text = "-async 3 -vsync 2";
    bool inspected = false;
    engine::AfterParseHook = [&](int, engine::EngineRun& run) {
        inspected = true;
        EXPECT_EQ(run.settings.audio_sync_method, 3);
        EXPECT_EQ(run.settings.video_sync_method, -1);
    };
    RunEngine(8, &text, nullptr, 0);
    engine::AfterParseHook = [&](int, engine::EngineRun& run) {
        EXPECT_EQ(run.settings.audio_sync_method, 0);
    };
    RunEngine(0, &text, nullptr, 0);
    engine::AfterParseHook = nullptr;
    EXPECT_TRUE(inspected);
}

}  // namespace
