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
#include "ffmpeg/run_report.h"
#include "ffmpeg/transcode.h"
#include "tests/engine/options_fixture.h"

namespace {

using optionstest::RunOptions;

// Stands in for whoever runs the engine: records the reports its sink is told of.
class ProgressRecorder : public ProgressSink {
public:
    // Both callbacks go through Record, so reports keeps the order in which the engine sent them,
    // and final says which of them came as the final report.
    void OnProgress(const ProgressReport& report) override { Record(report, false); }
    void OnFinalReport(const ProgressReport& report) override { Record(report, true); }
    std::vector<ProgressReport> reports;
    // Runs parallel to reports: entry i is true only when reports[i] arrived through
    // OnFinalReport.
    std::vector<bool> final;

private:
    void Record(const ProgressReport& report, bool isFinal) {
        reports.push_back(report);
        final.push_back(isFinal);
    }
};

// One output video stream in a time base of 1/1000, and what the engine reads of it.
struct VideoOutput {
    // Both entries built by Streams point at this one AVStream, so each reads the 1/1000 time
    // base. The encoder contexts are allocated without a codec, and only their codec_type is set,
    // which is what tells the video entry from the audio one.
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
        streams[1].encoder = encoder;
        streams[1].stream = stream;
        // The two claims live until the function returns, spanning every write to the streams'
        // writing fields below.
        const engine::WritingClaim audio(streams[0]), video(streams[1]);
        // No report should ever show this audio frame count of 999. Seeing 42 in a report proves
        // the engine skipped the audio entry and read the video one.
        streams[0].writing.frames_encoded = 999;
        streams[1].writing.last_written_pts = lastPts;
        streams[1].writing.frames_encoded = frames;
        return streams;
    }
    AVFormatContext* container;
    AVStream* stream;
    AVCodecContext* encoder;
    AVCodecContext* audioEncoder;
};

class EngineEntryTest : public testing::Test {
protected:
    // Routes the reports of any RunReport built on control_ to the recorder. Runs that build their
    // own RunControl leave the recorder empty.
    EngineEntryTest() { control_.progress = &dialog_; }

    ProgressRecorder dialog_;
    RunControl control_;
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
    // Task index 6 and the probe's total of 80 frames are expected to be copied into every report
    // this RunReport posts.
    engine::RunReport report(&control_, 6);
    report.probe.total_frames = 80;
    // Each call posts one non-final report, so the recorder gets one report per case in table
    // order. 3250 ms in the 1/1000 time base gives 3.25 s, while a time that is negative, under
    // 0.01 s, unset or as large as 10^13 ms shows as 0.01.
    for (const Case& c : cases) engine::PostProgressEvent(report, output.Streams(c.lastPtsMs, 42));
    ASSERT_EQ(dialog_.reports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_DOUBLE_EQ(dialog_.reports[i].progress_seconds, cases[i].seconds)
            << cases[i].lastPtsMs;
        EXPECT_EQ(dialog_.reports[i].current_frame, 42);
        EXPECT_EQ(dialog_.reports[i].task_index, 6);
        EXPECT_EQ(dialog_.reports[i].probe.total_frames, 80);
    }
    EXPECT_EQ(dialog_.final, std::vector<bool>(std::size(cases), false));
}

TEST_F(EngineEntryTest, NoVideoStreamOrNoSinkMeansNoReport) {
    VideoOutput output;
    std::vector<engine::OutputStream> audioOnly = output.Streams(1000, 5);
    // Dropping the last entry removes the only video stream, leaving an audio stream that must not
    // produce a report.
    audioOnly.pop_back();
    engine::RunReport report(&control_, 0);
    engine::PostProgressEvent(report, audioOnly);
    EXPECT_TRUE(dialog_.reports.empty());

    // Neither a RunControl without a progress sink nor a default RunReport without any control
    // posts anything. Only control_ is wired to the recorder, so its empty list is the evidence.
    RunControl silent;
    engine::RunReport unheard(&silent, 0);
    engine::PostProgressEvent(unheard, output.Streams(1000, 5));
    unheard.FinalReport();
    engine::RunReport alone;  // a stage driven without a run
    engine::PostProgressEvent(alone, output.Streams(1000, 5));
    EXPECT_TRUE(dialog_.reports.empty());
}

TEST_F(EngineEntryTest, TheFinalReportCountsTheProbesTotalAtTheLastTime) {
    VideoOutput output;
    engine::RunReport report(&control_, 0);
    report.probe.total_frames = 50;
    engine::PostProgressEvent(report, output.Streams(2500, 48));
    // The final report takes the frame count from the probe, 50 instead of the 48 encoded, and
    // keeps the 2.5 s of the last progress report (2500 ms at 1/1000).
    report.FinalReport();
    ASSERT_EQ(dialog_.reports.size(), 2u);
    EXPECT_EQ(dialog_.reports[1].current_frame, 50);
    EXPECT_DOUBLE_EQ(dialog_.reports[1].progress_seconds, 2.5);
    EXPECT_EQ(dialog_.final, (std::vector<bool>{false, true}));
}

TEST_F(EngineEntryTest, ARunStartsCleanAndLeavesNothingBehind) {
    // The first run's -v -5 changes the libraries' log level, which outlives the run, so the level
    // is saved here and put back right after.
    const int logLevel = av_log_get_level();
    const RunResult first = RunEngine(RunRequest::FromText("-s 640x480 -v -5 -qmin 7"), control_);
    av_log_set_level(logLevel);
    EXPECT_EQ(first.exit_status, -1);
    EXPECT_FALSE(first.opened_input);
    EXPECT_FALSE(first.probed);
    EXPECT_FALSE(first.finished_output);

    // The second run sees only its own options.
    const optionstest::RunOutcome second = RunOptions("-r 10", [](engine::EngineRun& run) {
        EXPECT_EQ(run.next_output.frame_width, 0);
        EXPECT_EQ(run.next_output.frame_height, 0);
        // Had the first run's -qmin 7 stayed in the codec defaults, the video defaults would show
        // it here.
        EXPECT_NE(run.CodecDefaults[AVMEDIA_TYPE_VIDEO]->qmin, 7);
        EXPECT_TRUE(run.SetOptionNames.empty());
    });
    EXPECT_FALSE(second.result.opened_input);
    EXPECT_TRUE(dialog_.reports.empty());  // parsing alone reports nothing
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
        // Each case starts from level 31, so the level read afterwards comes from that case alone.
        // The -qmin in the last case shows that other options leave the level set by -v.
        av_log_set_level(31);
        RunOptions(options);
        EXPECT_EQ(av_log_get_level(), level) << options;
    }
    av_log_set_level(before);
}

// The words of a request are taken whole; its text is read as typed; words win over text.
TEST_F(EngineEntryTest, ARequestIsReadAsWordsOrAsText) {
    struct Case {
        RunRequest request;
        int audioSync, videoSync;
    };
    const Case cases[] = {
        {RunRequest::FromText("-async 3 -vsync 2"), 3, 2},
        {RunRequest::FromWords({"-async", "3", "-vsync", "2"}), 3, 2},
        {RunRequest::FromText(""), 0, -1},
        {[] {
             // Words and text are both given here. The run must parse only the words, so -async is
             // 4 and the text's 5 is never read.
             RunRequest both = RunRequest::FromWords({"-async", "4"});
             both.text = "-async 5";
             return both;
         }(),
         4, -1},
    };
    for (const Case& c : cases) {
        int inspected = 0;
        // The hook is replaced for each case so it checks that case's expected values. Counting
        // its calls shows that RunEngine parsed exactly once per request.
        control_.hooks.after_parse = [&](int, engine::EngineRun& run) {
            ++inspected;
            EXPECT_EQ(run.settings.audio_sync_method, c.audioSync);
            EXPECT_EQ(run.settings.video_sync_method, c.videoSync);
        };
        RunEngine(c.request, control_);
        EXPECT_EQ(inspected, 1);
    }
}

}  // namespace
