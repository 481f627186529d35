#include "ffmpeg/transcode.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ffmpeg/audio.h"
#include "ffmpeg/av_ptr.h"
#include "ffmpeg/engine_state.h"
#include "ffmpeg/overlap.h"
#include "ffmpeg/packets.h"
#include "ffmpeg/run_report.h"
#include "ffmpeg/stream_info.h"
#include "ffmpeg/stream_setup.h"
#include "ffmpeg/video.h"

namespace engine {
namespace {

void InstallInterruptCheck(EngineRun& run) {
    if (run.settings.verbose < 0) return;
    for (InputFileEntry& input : run.InputFiles) {
        // Only reading is interrupted: a stopped run still drains into its output and writes
        // the trailer.
        if (input.container->url != nullptr && std::strcmp(input.container->url, "pipe:") == 0) {
            continue;
        }
        input.container->interrupt_callback = AVIOInterruptCB{EngineInterruptCheck, &run.report};
    }
}

// The furthest the time of a packet may jump from the time its stream's data predicted, in a
// container that has no discontinuities: ten minutes.
constexpr int64_t kMaxTimestampJump = 600LL * AV_TIME_BASE;

// The first packet of a stream whose time lies this far from where reading starts holds a
// damaged timestamp: followed, it would make the sync rule repeat the first picture for hours,
// or put the sound hours later. The stream starts where reading starts instead, and its later
// packets are held to the time its data predicts.
void BoundFirstTimestamp(const EngineRun& run, AVPacket* packet, InputStream& ist) {
    const AVMediaType kind = KindOf(ist);
    if (kind != AVMEDIA_TYPE_VIDEO && kind != AVMEDIA_TYPE_AUDIO) return;
    const int file = ist.owner_file;
    const int64_t start = run.InputFiles[file].start_position;
    if (start == AV_NOPTS_VALUE || file >= kMaxFiles) return;
    // Both in the run's time: the file's offset applied.
    const int64_t offset = run.InputTimestampOffsets[file];
    const int64_t dts = av_rescale_q(packet->dts, ist.stream->time_base, AV_TIME_BASE_Q);
    int64_t startInRun = 0, distance = 0;
    if (__builtin_add_overflow(start, offset, &startInRun)) return;
    if (__builtin_sub_overflow(dts, startInRun, &distance) || distance > kMaxTimestampJump ||
        distance < -kMaxTimestampJump) {
        packet->dts = packet->pts = AV_NOPTS_VALUE;
        ist.expected_pts = ist.current_pts = startInRun;
    }
}

// Applies the file's timestamp offset and scale, then follows a jump in the decoding times of
// a container that allows them by moving the file's offset.
void AdjustTimestamps(EngineRun& run, AVPacket* packet, InputStream& ist) {
    const AVRational timeBase = ist.stream->time_base;
    const int file = ist.owner_file;
    const int64_t offset = file < kMaxFiles ? run.InputTimestampOffsets[file] : 0;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts += av_rescale_q(offset, AV_TIME_BASE_Q, timeBase);
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts += av_rescale_q(offset, AV_TIME_BASE_Q, timeBase);

    const double scale = file < kMaxFiles && ist.stream_no < kMaxFileStreams
                             ? run.InputTimestampScales[file][ist.stream_no]
                             : 0;
    if (scale != 0) {
        if (packet->pts != AV_NOPTS_VALUE) packet->pts = static_cast<int64_t>(packet->pts * scale);
        if (packet->dts != AV_NOPTS_VALUE) packet->dts = static_cast<int64_t>(packet->dts * scale);
    }

    const AVFormatContext* container = run.InputFiles[file].container.get();
    if (packet->dts == AV_NOPTS_VALUE || run.settings.copy_ts) return;
    if (ist.expected_pts == AV_NOPTS_VALUE) {
        BoundFirstTimestamp(run, packet, ist);
        return;
    }
    const int64_t dts = av_rescale_q(packet->dts, timeBase, AV_TIME_BASE_Q);
    int64_t delta = 0;
    if (__builtin_sub_overflow(dts, ist.expected_pts, &delta)) delta = INT64_MAX;
    if (!(container->iformat->flags & AVFMT_TS_DISCONT)) {
        // A container without discontinuities whose sound or picture time jumps this far from
        // where the stream's data put it holds a damaged timestamp: followed, it would make the
        // sync rule repeat one picture for hours, or put the sound hours later, where the muxer
        // refuses it. The packet goes on at the predicted time instead.
        const AVMediaType kind = KindOf(ist);
        if ((kind == AVMEDIA_TYPE_VIDEO || kind == AVMEDIA_TYPE_AUDIO) &&
            (delta > kMaxTimestampJump || delta < -kMaxTimestampJump)) {
            packet->dts = packet->pts = AV_NOPTS_VALUE;
        }
        return;
    }
    if (std::llabs(delta) > run.settings.dts_delta_threshold * 1000000.0 ||
        dts + 1 < ist.current_pts) {
        if (file < kMaxFiles) run.InputTimestampOffsets[file] -= delta;
        packet->dts -= av_rescale_q(delta, AV_TIME_BASE_Q, timeBase);
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts -= av_rescale_q(delta, AV_TIME_BASE_Q, timeBase);
    }
}

int FrameLimitOf(const EngineSettings& settings, AVMediaType kind) {
    switch (kind) {
        case AVMEDIA_TYPE_VIDEO:
            return settings.max_video_frames;
        case AVMEDIA_TYPE_AUDIO:
            return settings.max_audio_frames;
        case AVMEDIA_TYPE_DATA:
            return settings.max_data_frames;
        default:
            return INT32_MAX;
    }
}

// The output time of a stream in seconds: video counts frames in encoder ticks, the other
// kinds use the last timestamp written (the loop writes those itself, also while the stages
// overlap).
double OutputSeconds(const OutputStream& ost) {
    if (KindOf(ost) == AVMEDIA_TYPE_VIDEO) return ost.next_out_pts * av_q2d(ost.encoder->time_base);
    const WritingClaim claim(ost);
    return ost.writing.last_written_pts * av_q2d(ost.stream->time_base);
}

// One pass of the read loop. Returns kOk to go on, 1 to leave the loop, or a failure.
constexpr int kLeaveLoop = 1;

int ReadAndProcess(EngineRun& run, AVPacket* packet) {
    RunTables& t = run.streams;
    double inputMinimum = 1e100, outputMinimum = 1e100;
    int chosen = -1;
    for (const OutputStream& ost : t.outputs) {
        const InputStream& ist = t.inputs[ost.source];
        const double outputTime = OutputSeconds(ost);
        const double inputTime = static_cast<double>(ist.current_pts);
        if (!t.files[ist.owner_file].at_eof) {
            if (inputTime < inputMinimum) {
                inputMinimum = inputTime;
                if (run.settings.input_sync) chosen = ist.owner_file;
            }
            if (outputTime < outputMinimum) {
                outputMinimum = outputTime;
                if (!run.settings.input_sync) chosen = ist.owner_file;
            }
        }
        if (ost.frames_out >= FrameLimitOf(run.settings, KindOf(ost))) return kLeaveLoop;
    }
    if (chosen < 0) return kLeaveLoop;
    if (outputMinimum >= run.settings.recording_time / 1000000.0) return kLeaveLoop;
    const AVIOContext* firstOutput = run.OutputFiles.front().container->pb;
    // The file's size counts what was written before this point.
    if (run.settings.limit_filesize != 0 && WaitForWrittenOutput(t.outputs) != kOk) return kFatal;
    if (run.settings.limit_filesize != 0 && firstOutput != nullptr &&
        run.settings.limit_filesize < avio_tell(const_cast<AVIOContext*>(firstOutput))) {
        return kLeaveLoop;
    }

    InputFile& file = t.files[chosen];
    AVFormatContext* container = run.InputFiles[chosen].container.get();
    const int read = av_read_frame(container, packet);
    if (read == AVERROR(EAGAIN)) return kOk;  // nothing yet: read again
    if (read < 0) {
        file.at_eof = 1;
        return run.settings.opt_shortest ? kLeaveLoop : kOk;
    }
    if (run.hooks != nullptr && run.hooks->packet_read) run.hooks->packet_read();
    if (run.settings.do_pkt_dump) {
        av_pkt_dump_log2(nullptr, AV_LOG_INFO, packet, run.settings.do_hex_dump,
                         container->streams[packet->stream_index]);
    }
    // Streams that appeared during the run, and streams no output takes, are read and dropped.
    if (packet->stream_index < file.stream_count &&
        !t.inputs[file.first_stream + packet->stream_index].ignored) {
        const int index = file.first_stream + packet->stream_index;
        InputStream& ist = t.inputs[index];
        AdjustTimestamps(run, packet, ist);
        const int processed = ProcessInputPacket(run, ist, index, packet);
        if (processed == kFatal) return kFatal;
        if (processed < 0) {
            av_packet_unref(packet);
            return run.settings.exit_on_error ? kFatal : kOk;
        }
    }
    av_packet_unref(packet);
    return ReportProgress(run.report, t.outputs);
}

// -re: holds the data back until the wall clock catches up with it.
void WaitForNativeRate(const EngineSettings& settings, const InputStream& ist) {
    if (!settings.rate_emu) return;
    const int64_t elapsed = av_gettime() - ist.wall_start_us;
    if (ist.current_pts > elapsed)
        av_usleep(static_cast<unsigned>((ist.current_pts - elapsed) / 1000 * 1000));
}

bool PastStartTime(const EngineSettings& settings, const InputStream& ist) {
    return settings.start_time == 0 || ist.current_pts >= settings.start_time;
}

// The copy clock: without decoding, the next data is expected one frame later.
void AdvanceCopyClock(InputStream& ist) {
    const AVCodecParameters* parameters = ist.stream->codecpar;
    if (KindOf(ist) == AVMEDIA_TYPE_AUDIO && parameters->sample_rate > 0) {
        ist.expected_pts += 1000000LL * parameters->frame_size / parameters->sample_rate;
    } else if (KindOf(ist) == AVMEDIA_TYPE_VIDEO) {
        const AVRational frame = FrameDurationOf(ist.stream);
        if (frame.num != 0 && frame.den != 0) ist.expected_pts += 1000000LL * frame.num / frame.den;
    }
}

// Pictures or samples: sends the packet (or the drain) once, then serves every decoded frame
// to the re-encoding outputs of this input.
int DecodeAndEmit(EngineRun& run, InputStream& ist, int ist_index, const AVPacket* packet) {
    const EngineSettings& settings = run.settings;
    // The stream keeps its decoded frame: the outputs only borrow it.
    if (ist.decoded == nullptr) ist.decoded.reset(av_frame_alloc());
    const FramePtr& decoded = ist.decoded;
    // The drain at the end of the stream is an empty packet.
    PacketPtr drain;
    if (packet == nullptr) drain.reset(av_packet_alloc());
    if (decoded == nullptr || (packet == nullptr && drain == nullptr)) return kFatal;
    const bool video = KindOf(ist) == AVMEDIA_TYPE_VIDEO;
    const AVPacket* send = packet != nullptr ? packet : drain.get();
    for (;;) {
        ist.current_pts = ist.expected_pts;
        const int got =
            video ? DecodeVideo(ist, send, decoded.get()) : DecodeAudio(ist, send, decoded.get());
        send = nullptr;
        if (got < 0) return kUndecodable;
        if (got == 0) return kOk;

        AVFrame* picture = decoded.get();
        AVFrame* privateBuffer = nullptr;
        if (video) {
            PrepareDecodedPicture(settings, ist, picture, privateBuffer);
        } else {
            ApplyVolume(decoded.get(), settings.audio_volume);
        }
        WaitForNativeRate(settings, ist);
        int result = kOk;
        if (PastStartTime(settings, ist)) {
            for (OutputStream& ost : run.streams.outputs) {
                if (ost.source != ist_index || !ost.needs_encoding) continue;
                if (video) {
                    int frameSize = 0;
                    result = EmitVideoFrame(ost.container, ost, ist, picture, &frameSize);
                    if (result >= 0)
                        result = WriteVideoStats(&run.report, settings.vstats_filename,
                                                 run.vstats_file, frameSize);
                } else {
                    result = EmitAudio(settings, ost.container, ost, ist, decoded.get());
                }
                if (result < 0) break;
            }
        }
        av_frame_free(&privateBuffer);
        av_frame_unref(decoded.get());
        if (result < 0) return kFatal;
    }
}

int DecodeAndEmitSubtitle(const EngineSettings& settings, InputStream& ist, int ist_index,
                          std::vector<OutputStream>& outputs, const AVPacket* packet) {
    AVSubtitle subtitle{};
    const int got = DecodeSubtitle(ist, packet, &subtitle);
    if (got < 0) return kUndecodable;
    if (got == 0) return kOk;
    std::unique_ptr<AVSubtitle, void (*)(AVSubtitle*)> release(&subtitle, avsubtitle_free);
    if (!PastStartTime(settings, ist)) return kOk;
    const int64_t pts = packet != nullptr ? packet->pts : AV_NOPTS_VALUE;
    for (OutputStream& ost : outputs) {
        if (ost.source != ist_index || !ost.needs_encoding) continue;
        if (EmitSubtitle(ost.container, ost, ist, &subtitle, pts) < 0) return kFatal;
    }
    return kOk;
}

int DrainEncoders(int ist_index, std::vector<OutputStream>& outputs) {
    for (OutputStream& ost : outputs) {
        if (ost.source != ist_index || !ost.needs_encoding) continue;
        const AVMediaType kind = KindOf(ost);
        if (kind == AVMEDIA_TYPE_AUDIO && ost.encoder->frame_size <= 1) continue;
        if (kind != AVMEDIA_TYPE_AUDIO && kind != AVMEDIA_TYPE_VIDEO) continue;
        if (kind == AVMEDIA_TYPE_VIDEO && ost.overlap != nullptr) {
            if (ost.overlap->QueueVideoDrain(ost.container, ost) != kOk) return kFatal;
            continue;
        }
        for (;;) {
            int written = 0;
            if (kind == AVMEDIA_TYPE_AUDIO) {
                written = DrainAudioEncoder(ost.container, ost);
            } else {
                const WritingClaim claim(ost);
                written = DrainVideoEncoder(ost.container, ost);
            }
            if (written < 0) return kFatal;
            if (written == 0) break;
        }
    }
    return kOk;
}

int FinishRun(EngineRun& run) {
    RunTables& t = run.streams;
    for (size_t i = 0; i < t.inputs.size(); ++i) {
        if (t.inputs[i].needs_decoding &&
            ProcessInputPacket(run, t.inputs[i], static_cast<int>(i), nullptr) == kFatal) {
            return kFatal;
        }
    }
    // What the writer still has queued is written before the trailers.
    if (FinishOverlap(t.outputs) != kOk) return kFatal;
    for (OutputStream& ost : t.outputs) {
        if (FlushBitstreamFilters(ost.container, ost) < 0) return kFatal;
    }
    bool trailersWritten = true;
    for (OutputFileEntry& output : run.OutputFiles) {
        const int written = av_write_trailer(output.container.get());
        if (written < 0) {
            ReportWriteError(&run.report, written, output.container->url,
                             "could not finish the file");
            trailersWritten = false;
        }
    }
    PostProgressEvent(run.report, t.outputs);
    // A trailer that cannot be written leaves an incomplete file: the run failed, and a failed
    // run has no final report. Otherwise only a stop request withholds it (a signal ends the
    // loop like the end of the input does).
    if (!trailersWritten) return kFatal;
    if (!run.report.StopTokenSet()) run.report.FinalReport();
    return kOk;
}

}  // namespace

int ProcessInputPacket(EngineRun& run, InputStream& ist, int ist_index, const AVPacket* packet) {
    const EngineSettings& settings = run.settings;
    std::vector<OutputStream>& outputs = run.streams.outputs;
    if (ist.expected_pts == AV_NOPTS_VALUE) ist.expected_pts = ist.current_pts;
    if (packet != nullptr && packet->dts != AV_NOPTS_VALUE) {
        ist.current_pts = ist.expected_pts =
            av_rescale_q(packet->dts, ist.stream->time_base, AV_TIME_BASE_Q);
    }

    // Copied outputs take the packet itself, once, whether or not the input is also decoded.
    ist.current_pts = ist.expected_pts;
    if (packet != nullptr) {
        if (!ist.needs_decoding) {
            AdvanceCopyClock(ist);
            WaitForNativeRate(settings, ist);
        }
        if (PastStartTime(settings, ist)) {
            for (OutputStream& ost : outputs) {
                if (ost.source != ist_index || ost.needs_encoding) continue;
                if (CopyPacket(settings, ost.container, ost, ist, packet) < 0) return kFatal;
            }
        }
    }
    if (!ist.needs_decoding) return kOk;

    int result = kOk;
    switch (KindOf(ist)) {
        case AVMEDIA_TYPE_VIDEO:
        case AVMEDIA_TYPE_AUDIO:
            result = DecodeAndEmit(run, ist, ist_index, packet);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            result = DecodeAndEmitSubtitle(settings, ist, ist_index, outputs, packet);
            break;
        default:
            return kUndecodable;
    }
    if (result != kOk || packet != nullptr) return result;
    return DrainEncoders(ist_index, outputs);
}

namespace {

// Whether every picture a re-encoded video stream emitted came from a picture the decoder
// flagged as damaged: the output then holds only what error concealment made up.
bool OnlyDamagedPictures(const OutputStream& ost) {
    return ost.needs_encoding && ost.frames_out > 0 && ost.intact_frames_out == 0;
}

// What the outputs hold, for the run's report: the video frames of the first video stream,
// and whether some output holds nothing (no packet at all, or a video stream without one or
// with only damaged pictures, which leaves a file without a picture from a source with video).
class WrittenReport {
public:
    explicit WrittenReport(EngineRun& run) : run_(run) {}
    WrittenReport(const WrittenReport&) = delete;
    WrittenReport& operator=(const WrittenReport&) = delete;
    ~WrittenReport() {
        bool videoSeen = false, emptyVideo = false;
        int64_t packets = 0;
        const std::vector<OutputStream>& outputs = run_.streams.outputs;
        // After the run's stages (the overlap's writer ended before this).
        for (const OutputStream& ost : outputs) {
            const WritingClaim claim(ost);
            const int64_t written = ost.writing.packets_written;
            packets += written;
            if (ost.encoder == nullptr || KindOf(ost) != AVMEDIA_TYPE_VIDEO) continue;
            if (!videoSeen) run_.report.video_frames_written = written;
            videoSeen = true;
            if (written == 0 || OnlyDamagedPictures(ost)) emptyVideo = true;
        }
        run_.report.output_holds_nothing = !outputs.empty() && (packets == 0 || emptyVideo);
    }

private:
    EngineRun& run_;
};

// Says why a run that wrote nothing (or no picture) did not convert anything, unless
// something more precise was said already.
void ReportEmptyOutput(RunReport& report, const RunTables& t) {
    int64_t packets = 0;
    for (const OutputStream& ost : t.outputs) {
        const WritingClaim claim(ost);
        packets += ost.writing.packets_written;
    }
    for (const OutputStream& ost : t.outputs) {
        const WritingClaim claim(ost);
        if (KindOf(ost) == AVMEDIA_TYPE_VIDEO && ost.writing.packets_written == 0 && packets > 0) {
            const InputStream& ist = t.inputs[ost.source];
            ReportRunError(&report,
                           "Input stream #%d.%d: no picture could be decoded; the output holds "
                           "no video",
                           ist.owner_file, ist.stream_no);
            return;
        }
        if (KindOf(ost) == AVMEDIA_TYPE_VIDEO && OnlyDamagedPictures(ost)) {
            const InputStream& ist = t.inputs[ost.source];
            ReportRunError(
                &report,
                "Input stream #%d.%d: every picture decoded was damaged; the output holds no "
                "real picture",
                ist.owner_file, ist.stream_no);
            return;
        }
    }
    if (packets == 0)
        ReportRunError(&report, "Nothing could be decoded from the input; the output is empty");
}

}  // namespace

int Transcode(EngineRun& run) {
    // A start before the beginning would make every picture late by that much: the sync rule
    // would repeat the first one for ever.
    if (run.settings.start_time < 0) {
        ReportRunError(&run.report,
                       "-ss: a start time before the beginning of the input is not a position");
        return kFatal;
    }
    RunTables& t = run.streams;
    const WrittenReport report(run);
    int result = SetUpStreams(run);
    if (result != kOk) return result;
    for (OutputFileEntry& output : run.OutputFiles) {
        const int written = avformat_write_header(output.container.get(), nullptr);
        if (written < 0) {
            ReportWriteError(&run.report, written, output.container->url,
                             "could not write its header");
            return kNoMemory;
        }
    }
    InstallInterruptCheck(run);
    // Ends on every way out, after the writer has done what was queued.
    const std::unique_ptr<StageOverlap> overlap = StageOverlap::Start(run);

    const PacketPtr packet(av_packet_alloc());
    if (packet == nullptr) return kNoMemory;
    while (!run.report.StopAsked()) {
        const int pass = ReadAndProcess(run, packet.get());
        if (pass == kLeaveLoop) break;
        if (pass < 0) return kFatal;
    }
    result = FinishRun(run);
    if (result == kOk && !run.report.StopAsked()) ReportEmptyOutput(run.report, t);
    return result;
}

}  // namespace engine
