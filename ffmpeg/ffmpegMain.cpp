// Entry of the conversion engine: one run from its option string to its release, the run
// object's defaults objects, the progress events and the signal and interrupt hooks.
#include <cmath>
#include <memory>
#include <utility>

#include "ffmpeg/engine.h"
#include "ffmpeg/engine_state.h"
#include "ffmpeg/options.h"
#include "ffmpeg/transcode.h"
#include "platform/signal_handlers.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

EngineRunStateRecord EngineRunState;
std::atomic<int32_t> StopRequested{1};
std::atomic<int32_t> ReceivedSignal{0};
std::atomic<int32_t> FinalFrameCount{0};
std::atomic<EngineProgressSink*> ActiveProgressSink{nullptr};

namespace engine {

std::function<void(int, EngineRun&)> AfterParseHook;
std::function<void()> PacketReadHook;

namespace {

// What the last run left for its caller.
int LastExitStatus = -1;
bool LastRunOpenedInput = false;

// The scaler flags every run starts with: bicubic.
constexpr int kDefaultScalerFlags = SWS_BICUBIC;

// Publishes the run's report as ReportRunError's destination while the run lasts.
class ScopedActiveReport {
public:
    explicit ScopedActiveReport(RunReport& report) { ActiveRunReport = &report; }
    ~ScopedActiveReport() { ActiveRunReport = nullptr; }
    ScopedActiveReport(const ScopedActiveReport&) = delete;
    ScopedActiveReport& operator=(const ScopedActiveReport&) = delete;
};

}  // namespace

EngineRun::EngineRun() {
    for (int type = 0; type < 5; ++type) {
        CodecDefaults[type].reset(avcodec_alloc_context3(nullptr));
        if (CodecDefaults[type] != nullptr) {
            CodecDefaults[type]->codec_type = static_cast<AVMediaType>(type);
        }
    }
    FormatDefaults.reset(avformat_alloc_context());
    ScalerDefaults.reset(sws_alloc_context());
    if (SwsContext* scaler = ScalerDefaults.get()) {
        av_opt_set_int(scaler, "srcw", 16, 0);
        av_opt_set_int(scaler, "srch", 16, 0);
        av_opt_set_int(scaler, "dstw", 16, 0);
        av_opt_set_int(scaler, "dsth", 16, 0);
        av_opt_set_int(scaler, "src_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(scaler, "sws_flags", kDefaultScalerFlags, 0);
    }
}

void NextOutputValues::TakeFrom(const SourceProperties& source) {
    if (source.has_video) {
        frame_rate = source.frame_rate;
        frame_width = source.frame_width;
        frame_height = source.frame_height;
        frame_aspect_ratio = source.frame_aspect_ratio;
        frame_pix_fmt = source.frame_pix_fmt;
    }
    if (source.has_audio) {
        audio_sample_rate = source.audio_sample_rate;
        audio_sample_rate_given = false;
        audio_channels = source.audio_channels;
        channel_layout = source.channel_layout;
        audio_sample_fmt = source.audio_sample_fmt;
    }
}

void RequestExit(EngineRun& run, int status) {
    if (run.exit.requested) return;
    run.exit.requested = true;
    run.exit.status = status;
}

void PostProgressEvent(const std::vector<OutputStream>& outputs) {
    const OutputStream* video = nullptr;
    for (const OutputStream& ost : outputs) {
        const AVMediaType type = ost.encoder != nullptr  ? ost.encoder->codec_type
                                 : ost.stream != nullptr ? ost.stream->codecpar->codec_type
                                                         : AVMEDIA_TYPE_UNKNOWN;
        if (type == AVMEDIA_TYPE_VIDEO) {
            video = &ost;
            break;
        }
    }
    if (video == nullptr) return;
    EngineRunState.CurrentFrame = video->frames_encoded;
    double seconds = 0;
    if (video->stream != nullptr && video->stream->time_base.den != 0) {
        seconds = static_cast<double>(video->last_written_pts) * video->stream->time_base.num /
                  video->stream->time_base.den;
    }
    if (!(seconds > 0 && seconds < 1e10)) seconds = 0;  // also not-a-number
    if (seconds < 0.01) seconds = 0.01;
    EngineRunState.ProgressSeconds = seconds;
    if (EngineProgressSink* sink = ActiveProgressSink.load()) sink->OnProgress(EngineRunState);
}

void PostFinalReport() {
    if (StopRequested.load() != 0) return;
    EngineRunState.CurrentFrame = FinalFrameCount.load();
    if (EngineProgressSink* sink = ActiveProgressSink.load()) sink->OnFinalReport(EngineRunState);
}

void OnEngineSignal(int signal) { ReceivedSignal = signal; }

int EngineInterruptCheck(void*) {
    return StopRequested.load() != 0 || ReceivedSignal.load() != 0 ? 1 : 0;
}

}  // namespace engine

namespace {

extern "C" void HandleEngineSignal(int signal) { engine::OnEngineSignal(signal); }

// One run: `parse` applies the options (and creates the output), then the transcode.
int32_t RunOnce(const std::function<int(engine::EngineRun&)>& parse, int32_t taskIndex) {
    using namespace engine;
    // A signal of an earlier run does not end this one.
    ReceivedSignal = 0;
    // The interrupt and termination signals end a run at any moment of it (the probe, the
    // option parse, the loop) the way Stop does; whatever handled them before gets them back
    // afterwards.
    const platform::ScopedStopSignals signalHandlers(HandleEngineSignal);
    StopRequested = 0;
    FinalFrameCount = 0;
    EngineRunState.CurrentTaskIndex = taskIndex;

    LastTranscodeResult = kNotTranscoded;
    LastRun = RunReport{};

    auto run = std::make_unique<EngineRun>();
    {
        const ScopedActiveReport reporting(run->report);
        const int parseResult = parse(*run);
        if (AfterParseHook) AfterParseHook(parseResult, *run);
        if (!run->exit.requested && parseResult != kFatal && !run->OutputFiles.empty() &&
            !run->InputFiles.empty() && ReceivedSignal == 0) {
            LastTranscodeResult = Transcode(*run);
        }
    }
    LastRunOpenedInput = !run->InputFiles.empty();
    LastRun = std::move(run->report);
    LastExitStatus = run->exit.requested ? run->exit.status : -1;
    // Everything the run made goes with it. The libraries' log level that -v or "debug" set
    // stays after the run.
    run.reset();
    return 0;
}

}  // namespace

int32_t RunEngine(int32_t length, const char* const* optionText, const char* outputPath,
                  int32_t taskIndex) {
    return RunOnce(
        [&](engine::EngineRun& run) {
            return engine::ParseOptions(run, length, optionText, outputPath);
        },
        taskIndex);
}

int32_t RunEngineArgs(const std::vector<std::string>& words, const char* outputPath,
                      int32_t taskIndex) {
    return RunOnce(
        [&](engine::EngineRun& run) { return engine::ParseOptionWords(run, words, outputPath); },
        taskIndex);
}

int EngineRequestedExitStatus() { return engine::LastExitStatus; }

bool EngineLastRunOpenedInput() { return engine::LastRunOpenedInput; }
