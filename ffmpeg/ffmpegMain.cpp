// Entry of the conversion engine: one run from its request to its result, the run object's
// defaults objects, the progress reports and the signal and interrupt hooks.
#include <cmath>
#include <memory>
#include <utility>

#include "ffmpeg/engine.h"
#include "ffmpeg/engine_state.h"
#include "ffmpeg/options.h"
#include "ffmpeg/run_report.h"
#include "ffmpeg/transcode.h"
#include "platform/signal_handlers.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

std::atomic<uint64_t> EngineSignalsReceived{0};

namespace engine {

namespace {

// The scaler flags every run starts with: bicubic.
constexpr int kDefaultScalerFlags = SWS_BICUBIC;

// The transcode result of a run that did not reach the loop.
constexpr int kNotTranscoded = 1;

}  // namespace

EngineRun::EngineRun(RunControl* control, int32_t taskIndex)
    : report(control, taskIndex), hooks(control != nullptr ? &control->hooks : nullptr) {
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

void PostProgressEvent(RunReport& report, const std::vector<OutputStream>& outputs) {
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
    // The writer thread makes the report while the stages overlap, the loop's thread otherwise.
    const WritingClaim claim(*video);
    double seconds = 0;
    if (video->stream != nullptr && video->stream->time_base.den != 0) {
        seconds = static_cast<double>(video->writing.last_written_pts) *
                  video->stream->time_base.num / video->stream->time_base.den;
    }
    if (!(seconds > 0 && seconds < 1e10)) seconds = 0;  // also not-a-number
    if (seconds < 0.01) seconds = 0.01;
    report.Progress(video->writing.frames_encoded, seconds);
}

int EngineInterruptCheck(void* opaque) {
    return static_cast<const RunReport*>(opaque)->StopAsked() ? 1 : 0;
}

}  // namespace engine

namespace {

// Counts the signal and keeps its number (see EngineSignalsReceived).
extern "C" void HandleEngineSignal(int signal) {
    uint64_t seen = EngineSignalsReceived.load();
    while (!EngineSignalsReceived.compare_exchange_weak(
        seen, ((seen >> 8) + 1) << 8 | (static_cast<uint64_t>(signal) & 0xff))) {
    }
}

}  // namespace

RunResult RunEngine(const RunRequest& request, RunControl& control) {
    using namespace engine;
    // The interrupt and termination signals end a run at any moment of it (the probe, the
    // option parse, the loop) the way Stop does; whatever handled them before gets them back
    // when the last run in progress ends.
    const platform::SharedStopSignals signalHandlers(HandleEngineSignal);
    RunResult result;
    auto run = std::make_unique<EngineRun>(&control, request.task_index);
    const char* output = request.output_path ? request.output_path->c_str() : nullptr;
    const int parseResult = request.words.empty() && !request.text.empty()
                                ? ParseOptionText(*run, request.text, output)
                                : ParseOptionWords(*run, request.words, output);
    if (control.hooks.after_parse) control.hooks.after_parse(parseResult, *run);
    int transcoded = kNotTranscoded;
    if (!run->exit.requested && parseResult != kFatal && !run->OutputFiles.empty() &&
        !run->InputFiles.empty() && run->report.SignalReceived() == 0) {
        transcoded = Transcode(*run);
    }
    const RunReport& report = run->report;
    result.exit_status = run->exit.requested ? run->exit.status : -1;
    result.signal = report.SignalReceived();
    result.stopped = report.StopAsked();
    result.finished_output = transcoded == kOk;
    result.completed = transcoded == kOk && !result.stopped && !report.output_holds_nothing;
    result.opened_input = !run->InputFiles.empty();
    result.probed = report.probed;
    result.probe = report.probe;
    result.error = report.LastError();
    result.frames_written = report.video_frames_written;
    result.stages_overlapped = report.stages_overlapped;
    // Everything the run made goes with it, before the signals are given back. The libraries'
    // log level that -v or "debug" set stays after the run.
    run.reset();
    return result;
}
