// Entry of the conversion engine and the state of one run: the per-run defaults objects, the
// end-of-run release, the progress events and the signal and interrupt hooks.
#include <cmath>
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

EngineSettings Settings;
EngineRun Run;
ExitRequest PendingExit;
std::function<void(int)> AfterParseHook;
std::function<void()> PacketReadHook;

namespace {

// What the last run left for its caller.
int LastExitStatus = -1;
bool LastRunOpenedInput = false;

// The scaler flags every run starts with: bicubic.
constexpr int kDefaultScalerFlags = SWS_BICUBIC;

// The defaults objects the generic option writes into: one codec context per media type, one
// container context, one scaler context that only holds scaler options such as "sws_flags".
void CreateDefaultsObjects() {
    for (int type = 0; type < 5; ++type) {
        Run.CodecDefaults[type].reset(avcodec_alloc_context3(nullptr));
        if (Run.CodecDefaults[type] != nullptr) {
            Run.CodecDefaults[type]->codec_type = static_cast<AVMediaType>(type);
        }
    }
    Run.FormatDefaults.reset(avformat_alloc_context());
    Run.ScalerDefaults.reset(sws_alloc_context());
    if (SwsContext* scaler = Run.ScalerDefaults.get()) {
        av_opt_set_int(scaler, "srcw", 16, 0);
        av_opt_set_int(scaler, "srch", 16, 0);
        av_opt_set_int(scaler, "dstw", 16, 0);
        av_opt_set_int(scaler, "dsth", 16, 0);
        av_opt_set_int(scaler, "src_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(scaler, "sws_flags", kDefaultScalerFlags, 0);
    }
}

}  // namespace

void RequestExit(int status) {
    if (PendingExit.requested) return;
    PendingExit.requested = true;
    PendingExit.status = status;
}

void ResetSettings() {
    Settings = EngineSettings{};
    Run = EngineRun{};
}

void EngineCleanup() {
    // The stream records first, as they point into the codec contexts; then the outputs (each
    // file's encoders before its container), the inputs, and with the rest of the run the
    // defaults objects and the statistics file.
    Run.streams = RunTables{};
    Run.OutputFiles.clear();
    Run.InputFiles.clear();
    ResetSettings();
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
int32_t RunOnce(const std::function<int()>& parse, int32_t taskIndex) {
    using namespace engine;
    // A signal of an earlier run does not end this one.
    ReceivedSignal = 0;
    // The interrupt and termination signals end a run at any moment of it (the probe, the
    // option parse, the loop) the way Stop does; whatever handled them before gets them back
    // afterwards.
    const platform::ScopedStopSignals signalHandlers(HandleEngineSignal);
    StopRequested = 0;
    FinalFrameCount = 0;
    PendingExit = ExitRequest{};
    EngineRunState.CurrentTaskIndex = taskIndex;

    LastTranscodeResult = kNotTranscoded;
    LastRun = RunReport{};

    CreateDefaultsObjects();
    const int parseResult = parse();
    if (AfterParseHook) AfterParseHook(parseResult);
    if (!PendingExit.requested && parseResult != kFatal && !Run.OutputFiles.empty() &&
        !Run.InputFiles.empty() && ReceivedSignal == 0) {
        LastTranscodeResult = Transcode(Run);
    }
    LastRunOpenedInput = !Run.InputFiles.empty();
    LastRun = std::move(Run.report);
    LastExitStatus = PendingExit.requested ? PendingExit.status : -1;
    // The libraries' log level that -v or "debug" set stays after the run.
    EngineCleanup();
    return 0;
}

}  // namespace

int32_t RunEngine(int32_t length, const char* const* optionText, const char* outputPath,
                  int32_t taskIndex) {
    return RunOnce([&] { return engine::ParseOptions(length, optionText, outputPath); }, taskIndex);
}

int32_t RunEngineArgs(const std::vector<std::string>& words, const char* outputPath,
                      int32_t taskIndex) {
    return RunOnce([&] { return engine::ParseOptionWords(words, outputPath); }, taskIndex);
}

int EngineRequestedExitStatus() { return engine::LastExitStatus; }

bool EngineLastRunOpenedInput() { return engine::LastRunOpenedInput; }
