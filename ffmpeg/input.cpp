#include "ffmpeg/input.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "ffmpeg/av_ptr.h"
#include "ffmpeg/engine.h"
#include "ffmpeg/engine_state.h"
#include "ffmpeg/generic_options.h"
#include "ffmpeg/run_report.h"
#include "platform/frame_server_script.h"

namespace engine {
namespace {

struct ByteInputClose {
    void operator()(AVIOContext* input) const { avio_close(input); }
};

using UnopenedContainer = FormatContextPtr;
using OpenedContainer = InputContainerPtr;
using DecoderContext = CodecContextPtr;

// The forced decoder of one media type: none when the name is empty. False when the name
// names no decoder or one of another media type.
bool FindForcedDecoder(const std::string& name, AVMediaType type, const AVCodec** decoder) {
    *decoder = nullptr;
    if (name.empty()) return true;
    const AVCodec* found = avcodec_find_decoder_by_name(name.c_str());
    if (!found || found->type != type) return false;
    *decoder = found;
    return true;
}

// The opening parameters the demuxers used to take in one record are demuxer options now.
// Values that mean "unset" are left out, so a demuxer keeps its own default and a format
// without the option is not handed a zero it would reject.
AVDictionary* OpeningOptions(const EngineRun& run) {
    AVDictionary* options = nullptr;
    const EngineSettings& s = run.settings;
    const NextOutputValues& values = run.next_output;
    if (values.frame_rate.num > 0 && values.frame_rate.den > 0) {
        const std::string rate =
            std::to_string(values.frame_rate.num) + "/" + std::to_string(values.frame_rate.den);
        av_dict_set(&options, "framerate", rate.c_str(), 0);
    }
    av_dict_set_int(&options, "sample_rate", values.audio_sample_rate, 0);
    av_dict_set_int(&options, "channels", values.audio_channels, 0);
    const int64_t width = int64_t{values.frame_width} + s.pad_left + s.pad_right;
    const int64_t height = int64_t{values.frame_height} + s.pad_top + s.pad_bottom;
    if (width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        av_dict_set(&options, "video_size", size.c_str(), 0);
    }
    if (const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(values.frame_pix_fmt))) {
        av_dict_set(&options, "pixel_format", name, 0);
    }
    if (s.video_channel != 0) av_dict_set_int(&options, "channel", s.video_channel, 0);
    if (!s.tvstd.empty()) av_dict_set(&options, "standard", s.tvstd.c_str(), 0);
    // The old "loop the input" container field survives only as the image-sequence
    // demuxer's own option; the setting itself stays for whoever reads it.
    if (s.loop_input) av_dict_set(&options, "loop", "1", 0);
    return options;
}

// The frame rate a video stream states. Some containers state a time base there (FLV's 1000,
// some ASF files' 120) while their pictures come much further apart: when the stated rate is
// the inverse of the stream's time base, or more than twice the average rate, and the average
// is known, the average is the stream's rate. Twice the average stays: a field rate.
AVRational StatedFrameRateOf(const AVStream* stream) {
    const AVRational stated = stream->r_frame_rate;
    const AVRational average = stream->avg_frame_rate;
    if (stated.num <= 0 || stated.den <= 0 || average.num <= 0 || average.den <= 0) return stated;
    const bool timeBase = stream->time_base.num > 0 &&
                          av_cmp_q(stated, av_inv_q(stream->time_base)) == 0 &&
                          av_cmp_q(stated, average) != 0;
    const bool farAbove = av_q2d(stated) > 2.01 * av_q2d(average);
    return timeBase || farAbove ? average : stated;
}

// An ASF file states no average frame rate for a video whose pictures come unevenly, and the
// rate the library guesses from the gaps between them is then far above the real one (125 fps
// for pictures that come 5 a second), which would have every picture repeated. For each such
// stream the average over the packets of the first seconds is its rate; the reading then goes
// back to the start. Only where the input can go back (a file, not a pipe).
void MeasureMissingAverageRates(AVFormatContext* container) {
    if (std::strcmp(container->iformat->name, "asf") != 0 || container->pb == nullptr ||
        !(container->pb->seekable & AVIO_SEEKABLE_NORMAL))
        return;
    struct Span {
        bool measured = false;
        int64_t first = AV_NOPTS_VALUE, last = AV_NOPTS_VALUE, pictures = 0;
    };
    std::vector<Span> spans(container->nb_streams);
    bool any = false;
    for (unsigned i = 0; i < container->nb_streams; ++i) {
        const AVStream* stream = container->streams[i];
        spans[i].measured = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                            (stream->avg_frame_rate.num <= 0 || stream->avg_frame_rate.den <= 0) &&
                            stream->time_base.num > 0 && stream->time_base.den > 0;
        any = any || spans[i].measured;
    }
    if (!any) return;
    // As far as the library reads to learn the streams: a few seconds, a bounded number of
    // packets.
    constexpr int kMostPackets = 2000;
    constexpr double kSeconds = 5;
    PacketPtr packet(av_packet_alloc());
    if (!packet) return;
    int64_t firstPosition = -1;
    for (int read = 0; read < kMostPackets && av_read_frame(container, packet.get()) >= 0; ++read) {
        if (firstPosition < 0) firstPosition = packet->pos;
        const int index = packet->stream_index;
        const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        bool enough = false;
        if (index >= 0 && static_cast<unsigned>(index) < spans.size() && spans[index].measured &&
            time != AV_NOPTS_VALUE) {
            Span& span = spans[index];
            span.first = span.pictures == 0 ? time : std::min(span.first, time);
            span.last = span.pictures == 0 ? time : std::max(span.last, time);
            ++span.pictures;
            enough = (static_cast<double>(span.last) - static_cast<double>(span.first)) *
                         av_q2d(container->streams[index]->time_base) >=
                     kSeconds;
        }
        av_packet_unref(packet.get());
        if (enough) break;
    }
    for (unsigned i = 0; i < container->nb_streams; ++i) {
        const Span& span = spans[i];
        int64_t length = 0, ticks = 0;
        AVStream* stream = container->streams[i];
        if (!span.measured || span.pictures < 3 || span.last <= span.first ||
            __builtin_sub_overflow(span.last, span.first, &length) ||
            __builtin_mul_overflow(length, int64_t{stream->time_base.num}, &ticks))
            continue;
        // (pictures - 1) intervals over the span, in frames per second.
        AVRational rate{0, 1};
        av_reduce(&rate.num, &rate.den, (span.pictures - 1) * int64_t{stream->time_base.den}, ticks,
                  60000);
        if (rate.num > 0 && rate.den > 0) stream->avg_frame_rate = rate;
    }
    const int64_t start = container->start_time != AV_NOPTS_VALUE ? container->start_time : 0;
    if (av_seek_frame(container, -1, start, AVSEEK_FLAG_BACKWARD) < 0 && firstPosition >= 0)
        av_seek_frame(container, -1, firstPosition, AVSEEK_FLAG_BYTE);
}

// The frame rate of a video stream: its stated frame rate when both terms are set, else the
// inverse of its codec time base; 0 when neither gives a finite rate.
float StreamFrameRate(const AVStream* stream) {
    const AVRational real = StatedFrameRateOf(stream);
    if (real.num != 0 && real.den != 0) {
        return static_cast<float>(real.num) / static_cast<float>(real.den);
    }
    const AVRational timeBase = CodecTimeBaseOf(stream);
    if (timeBase.num == 0 || timeBase.den == 0) return 0;
    return 1.0f / (static_cast<float>(timeBase.num) / static_cast<float>(timeBase.den));
}

// The display aspect ratio of a picture: sample aspect ratio times width / height.
float DisplayAspectOf(const AVStream* stream, const AVCodecContext* decoder) {
    AVRational sample = stream->sample_aspect_ratio;
    if (sample.num == 0) sample = decoder->sample_aspect_ratio;
    if (sample.den == 0 || decoder->height == 0) return 0;
    const float ratio = static_cast<float>(sample.num) / static_cast<float>(sample.den);
    return ratio * static_cast<float>(decoder->width) / static_cast<float>(decoder->height);
}

// Formats that read their own files (image sequences, devices) are opened by name only;
// everything else is read through a byte input that the opening keeps.
bool ReadsThroughByteInput(const AVInputFormat* forced, const std::string& name) {
    if (forced) return !(forced->flags & AVFMT_NOFILE);
    AVProbeData byName{};
    byName.filename = name.c_str();
    const AVInputFormat* guess = av_probe_input_format(&byName, 0);
    return !(guess && (guess->flags & AVFMT_NOFILE));
}

// A name the file reader would open that is there but is no regular file: a FIFO or a device
// would block the reading (for ever, with a FIFO nobody writes to), a folder has no data.
// Names of other protocols ("pipe:", network addresses) and names that are not there pass.
bool IsNonRegularFile(const std::string& name) {
    const char* protocol = avio_find_protocol_name(name.c_str());
    if (protocol == nullptr || std::strcmp(protocol, "file") != 0) return false;
    const std::string path = name.rfind("file:", 0) == 0 ? name.substr(5) : name;
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && !S_ISREG(facts.st_mode);
}

// The byte input of a file whose opening failed on its data: did the reader get to its end?
// Then the file is cut short (or so damaged that the reader ran off its end).
bool ReaderReachedTheEnd(AVIOContext* input) {
    if (input->eof_reached) return true;
    const int64_t size = avio_size(input);
    return size >= 0 && avio_tell(input) >= size;
}

// The probe results of a source nobody could read: duration unknown (the no-value marker in
// seconds, shown as "N/A"), no picture, no sound.
void ClearProbeResults(ProbeValues& probe) {
    probe = ProbeValues{};
    probe.duration_seconds = static_cast<float>(AV_NOPTS_VALUE / 1000000.0);
}

bool TurnedSideways(const AVStream* stream) {
    const int rotation = DisplayRotationOf(stream);
    return rotation == 90 || rotation == 270;
}

void VisitStream(ProbeValues& probe, const AVFormatContext* container, const AVStream* stream,
                 bool leftChannelOnly) {
    if (!stream) return;
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
        probe.audio_channels = leftChannelOnly ? 1 : parameters->ch_layout.nb_channels;
    } else if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
        // The size as players show the picture.
        const bool sideways = TurnedSideways(stream);
        probe.frame_width = sideways ? parameters->height : parameters->width;
        probe.frame_height = sideways ? parameters->width : parameters->height;
        const float rate = StreamFrameRate(stream);
        if (rate != 0 && container->duration != AV_NOPTS_VALUE) {
            const double frames = static_cast<double>(container->duration) * rate / 1000000.0;
            const int32_t total = frames >= std::numeric_limits<int32_t>::max()
                                      ? std::numeric_limits<int32_t>::max()
                                  : frames <= std::numeric_limits<int32_t>::min()
                                      ? std::numeric_limits<int32_t>::min()
                                      : static_cast<int32_t>(frames);
            probe.frame_rate = rate;
            probe.total_frames = total;
        }
    }
}

// Builds the decoder context of one stream from its parameters and notes the stream's picture
// or sound in the source's properties (the last stream of a kind decides).
DecoderContext PrepareStream(EngineRun& run, AVStream* stream, const AVCodec* forcedVideo,
                             const AVCodec* forcedAudio, const AVCodec* forcedSubtitle,
                             bool leftChannelOnly, SourceProperties& source) {
    DecoderContext decoder(avcodec_alloc_context3(nullptr));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) {
        return nullptr;
    }
    decoder->pkt_timebase = stream->time_base;
    decoder->time_base = CodecTimeBaseOf(stream);
    const EngineSettings& s = run.settings;
    decoder->thread_count = s.thread_count;

    switch (decoder->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            ApplyOptionsToContext(run, decoder.get(), run.CodecDefaults[AVMEDIA_TYPE_AUDIO].get(),
                                  AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_DECODING_PARAM);
            source.has_audio = true;
            if (leftChannelOnly) {
                // The script hands on the left channel alone: a mono source from here on.
                source.audio_channels = 1;
                source.channel_layout = AV_CH_LAYOUT_MONO;
            } else {
                source.audio_channels = decoder->ch_layout.nb_channels;
                source.channel_layout = decoder->ch_layout.order == AV_CHANNEL_ORDER_NATIVE
                                            ? static_cast<int64_t>(decoder->ch_layout.u.mask)
                                            : 0;
            }
            source.audio_sample_rate = decoder->sample_rate;
            source.audio_sample_fmt = decoder->sample_fmt;
            run.InputCodecs.push_back(forcedAudio);
            if (s.audio_disable) stream->discard = AVDISCARD_ALL;
            break;
        case AVMEDIA_TYPE_VIDEO:
            ApplyOptionsToContext(run, decoder.get(), run.CodecDefaults[AVMEDIA_TYPE_VIDEO].get(),
                                  AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_DECODING_PARAM);
            source.has_video = true;
            source.frame_height = decoder->height;
            source.frame_width = decoder->width;
            source.frame_aspect_ratio = DisplayAspectOf(stream, decoder.get());
            // The pictures are turned as players show them before anything else sees them.
            if (TurnedSideways(stream)) {
                std::swap(source.frame_width, source.frame_height);
                if (source.frame_aspect_ratio > 0)
                    source.frame_aspect_ratio = 1 / source.frame_aspect_ratio;
            }
            source.frame_pix_fmt = decoder->pix_fmt;
            // Reduced-resolution decoding needed edge emulation once; today's decoders always
            // handle picture edges themselves, so nothing is added for it.
            // A motion-estimation threshold reuses the source's motion vectors: the decoder
            // exports them (the old motion-vector debug bit is gone).
            if (s.me_threshold) decoder->export_side_data |= AV_CODEC_EXPORT_DATA_MVS;
            source.frame_rate = StatedFrameRateOf(stream);
            run.InputCodecs.push_back(forcedVideo);
            if (s.video_disable) {
                stream->discard = AVDISCARD_ALL;
            } else if (s.video_discard) {
                stream->discard = static_cast<AVDiscard>(s.video_discard);
            }
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            run.InputCodecs.push_back(forcedSubtitle);
            if (s.subtitle_disable) stream->discard = AVDISCARD_ALL;
            break;
        default:  // data, attachment, unknown
            run.InputCodecs.push_back(nullptr);
            break;
    }
    return decoder;
}

}  // namespace

int OpenInputFile(EngineRun& run, const char* argument) {
    // A run's probe results describe the inputs it opens, never an earlier run's source.
    if (run.InputFiles.empty()) {
        ClearProbeResults(run.report.probe);
        run.report.probed = true;
    }

    std::string name = argument ? argument : "";
    if (name == "-") name = "pipe:";

    bool leftChannelOnly = false;
    if (IsNonRegularFile(name)) {
        ReportRunError(&run.report, "%s: not a regular file", QuotedName(name).c_str());
        return kFatal;
    }
    if (platform::IsFrameServerScriptPath(name)) {
        platform::FrameServerScript script;
        if (!platform::ReadFrameServerScript(name, &script)) {
            ReportOpenError(&run.report, AVERROR(EILSEQ), name.c_str());
            return kFatal;
        }
        name = script.source;
        leftChannelOnly = script.leftChannelOnly;
        if (IsNonRegularFile(name)) {
            ReportRunError(&run.report, "%s: not a regular file", QuotedName(name).c_str());
            return kFatal;
        }
    }

    // The tables of the run hold at most this many inputs.
    if (run.InputFiles.size() >= static_cast<size_t>(kMaxFiles)) {
        ReportRunError(&run.report, "%s: too many input files\n", QuotedName(name).c_str());
        return kFatal;
    }

    UnopenedContainer unopened(avformat_alloc_context());
    if (!unopened) {
        ReportOpenError(&run.report, AVERROR(ENOMEM), name.c_str());
        return kFatal;
    }

    const AVCodec *forcedVideo = nullptr, *forcedAudio = nullptr, *forcedSubtitle = nullptr;
    if (!FindForcedDecoder(run.settings.video_codec_name, AVMEDIA_TYPE_VIDEO, &forcedVideo) ||
        !FindForcedDecoder(run.settings.audio_codec_name, AVMEDIA_TYPE_AUDIO, &forcedAudio)) {
        return kFatal;
    }
    DictionaryPtr options(OpeningOptions(run));

    ApplyOptionsToContext(run, unopened.get(), run.FormatDefaults.get(),
                          AV_OPT_FLAG_DECODING_PARAM);

    if (!FindForcedDecoder(run.settings.subtitle_codec_name, AVMEDIA_TYPE_SUBTITLE,
                           &forcedSubtitle)) {
        return kFatal;
    }
    unopened->video_codec = forcedVideo;
    unopened->audio_codec = forcedAudio;
    unopened->subtitle_codec = forcedSubtitle;
    unopened->video_codec_id = forcedVideo ? forcedVideo->id : AV_CODEC_ID_NONE;
    if (run.settings.image_sequence_compat) unopened->video_codec_id = AV_CODEC_ID_PGMYUV;
    unopened->audio_codec_id = forcedAudio ? forcedAudio->id : AV_CODEC_ID_NONE;
    unopened->subtitle_codec_id = forcedSubtitle ? forcedSubtitle->id : AV_CODEC_ID_NONE;

    // The libraries report nearly every failure on the data as "invalid data". Opening the
    // byte input and finding the format here tells the three meanings apart: no format takes
    // the file, the file ends inside its header, or the header is damaged.
    const AVInputFormat* format = run.settings.ForcedInputFormat;
    std::unique_ptr<AVIOContext, ByteInputClose> byteInput;
    int probeScore = AVPROBE_SCORE_MAX;
    if (ReadsThroughByteInput(format, name)) {
        AVIOContext* opened = nullptr;
        const int error = avio_open2(&opened, name.c_str(), AVIO_FLAG_READ | unopened->avio_flags,
                                     &unopened->interrupt_callback, nullptr);
        if (error < 0) {
            ReportOpenError(&run.report, error, name.c_str());
            return kFatal;
        }
        byteInput.reset(opened);
        if (!format) {
            probeScore = av_probe_input_buffer2(
                byteInput.get(), &format, name.c_str(), nullptr,
                static_cast<unsigned>(std::max<int64_t>(unopened->skip_initial_bytes, 0)),
                static_cast<unsigned>(std::max(unopened->format_probesize, 0)));
            if (probeScore < 0 || !format) {
                // A read failure (a folder, a device error) is not a question of format.
                const int readError = byteInput->error;
                ReportOpenError(&run.report, readError < 0 && readError != AVERROR_EOF      ? readError
                                : probeScore == AVERROR_INVALIDDATA || !format ? AVERROR(EILSEQ)
                                                                               : probeScore,
                                name.c_str());
                return kFatal;
            }
        }
        unopened->pb = byteInput.get();
    }

    // The library frees the context itself when opening fails; the byte input stays ours.
    AVFormatContext* opening = unopened.release();
    AVDictionary* openingOptions = options.release();
    const int opened = avformat_open_input(&opening, name.c_str(), format, &openingOptions);
    options.reset(openingOptions);
    if (opened < 0) {
        int meaning = opened;
        if (opened == AVERROR_INVALIDDATA && byteInput) {
            // A format guessed from the name alone, or as a last resort, did not take it.
            if (probeScore < AVPROBE_SCORE_RETRY) {
                meaning = AVERROR(EILSEQ);
            } else if (ReaderReachedTheEnd(byteInput.get())) {
                meaning = AVERROR_EOF;
            }
        }
        ReportOpenError(&run.report, meaning, name.c_str());
        return kFatal;
    }
    if (byteInput) {
        // From here the container owns its byte input and closing the container closes it.
        byteInput.release();
        opening->flags &= ~AVFMT_FLAG_CUSTOM_IO;
    }
    OpenedContainer container(opening);

    if (run.settings.opt_programid) {
        for (unsigned i = 0; i < container->nb_programs; ++i) {
            if (container->programs[i]->id != run.settings.opt_programid) {
                container->programs[i]->discard = AVDISCARD_ALL;
            }
        }
    }

    if (avformat_find_stream_info(container.get(), nullptr) < 0 && run.settings.verbose >= 0) {
        ReportRunError(&run.report, "%s: could not find codec parameters", QuotedName(name).c_str());
        return kFatal;
    }
    MeasureMissingAverageRates(container.get());

    int64_t startPosition = run.settings.start_time;
    if (container->start_time != AV_NOPTS_VALUE &&
        __builtin_add_overflow(startPosition, container->start_time, &startPosition)) {
        ReportRunError(&run.report, "%s: the file's start time is out of range", QuotedName(name).c_str());
        return kFatal;
    }
    if (run.settings.start_time != 0) {
        // A failed seek leaves the input where it stands.
        av_seek_frame(container.get(), -1, startPosition, AVSEEK_FLAG_BACKWARD);
        run.settings.start_time = 0;
    }

    if (run.InputCodecs.size() + container->nb_streams > static_cast<size_t>(kMaxStreams)) {
        ReportRunError(&run.report, "%s: too many input streams\n", QuotedName(name).c_str());
        return kFatal;
    }

    InputFileEntry entry;
    entry.left_channel_only = leftChannelOnly;
    if (container->start_time != AV_NOPTS_VALUE || startPosition != 0)
        entry.start_position = startPosition;
    const size_t codecsBefore = run.InputCodecs.size();
    for (unsigned i = 0; i < container->nb_streams; ++i) {
        DecoderContext decoder = PrepareStream(run, container->streams[i], forcedVideo, forcedAudio,
                                               forcedSubtitle, leftChannelOnly, entry.properties);
        if (!decoder) {
            run.InputCodecs.resize(codecsBefore);
            ReportOpenError(&run.report, AVERROR(ENOMEM), name.c_str());
            return kFatal;
        }
        entry.decoders.push_back(std::move(decoder));
    }

    const size_t index = run.InputFiles.size();
    run.InputTimestampOffsets[index] =
        run.settings.input_ts_offset - (run.settings.copy_ts ? 0 : startPosition);
    entry.container = std::move(container);
    // An output set up after this input takes its picture and sound, unless the option string
    // says otherwise after it.
    run.next_output.TakeFrom(entry.properties);
    run.InputFiles.push_back(std::move(entry));

    if (run.settings.verbose >= 0) {
        PublishProbeResults(run.report.probe, run.InputFiles.back().container.get(),
                            leftChannelOnly);
    }

    run.settings.ForcedInputFormat = nullptr;
    run.settings.ForcedOutputFormat = nullptr;
    run.settings.video_channel = 0;
    run.settings.video_codec_name.clear();
    run.settings.audio_codec_name.clear();
    run.settings.subtitle_codec_name.clear();
    return kOk;
}

namespace {

// The streams a probe describes: every one, except video streams without pictures beside
// one that has them (the empty rates of a multi-bitrate file say nothing of the programme).
std::vector<bool> StreamsToDescribe(const AVFormatContext* container) {
    std::vector<bool> holds(container->nb_streams, true);
    bool someVideoHolds = false;
    for (unsigned i = 0; i < container->nb_streams; ++i) {
        if (container->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        holds[i] = VideoStreamHoldsPictures(container, i, nullptr);
        someVideoHolds = someVideoHolds || holds[i];
    }
    if (!someVideoHolds) holds.assign(container->nb_streams, true);
    return holds;
}

}  // namespace

void PublishProbeResults(ProbeValues& probe, const AVFormatContext* container,
                         bool leftChannelOnly) {
    const std::vector<bool> described = StreamsToDescribe(container);
    const auto visit = [&](unsigned index) {
        VisitStream(
            probe, container,
            index < container->nb_streams && described[index] ? container->streams[index] : nullptr,
            leftChannelOnly);
    };
    probe.duration_seconds = static_cast<float>(container->duration / 1000000.0);
    if (container->nb_programs > 0) {
        // A stream that two programs list is visited twice; the last visit decides.
        for (unsigned p = 0; p < container->nb_programs; ++p) {
            const AVProgram* program = container->programs[p];
            const AVDictionaryEntry* title = av_dict_get(program->metadata, "name", nullptr, 0);
            av_log(nullptr, 1, "  Program %d %s\n", program->id, title ? title->value : "");
            for (unsigned k = 0; k < program->nb_stream_indexes; ++k) {
                visit(program->stream_index[k]);
            }
        }
    } else {
        for (unsigned i = 0; i < container->nb_streams; ++i) visit(i);
    }
}

}  // namespace engine
