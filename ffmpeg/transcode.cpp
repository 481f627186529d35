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
#include "ffmpeg/input.h"
#include "ffmpeg/packets.h"
#include "ffmpeg/video.h"

namespace engine {
namespace {

// Everything one Transcode call builds; released on every way out, a failed run included.
// The codec contexts themselves belong to Run and are freed by EngineCleanup.
struct RunTables {
    std::vector<InputFile> files;
    std::vector<InputStream> inputs;
    std::vector<OutputStream> outputs;

    RunTables() = default;
    RunTables(const RunTables&) = delete;
    RunTables& operator=(const RunTables&) = delete;
    ~RunTables() {
        for (InputStream& ist : inputs) {
            sws_freeContext(ist.turn_converter);
            ist.turn_converter = nullptr;
        }
        for (OutputStream& ost : outputs) {
            if (ost.pass_log != nullptr) std::fclose(ost.pass_log);
            ost.pass_log = nullptr;
            av_frame_free(&ost.work_picture);
            av_frame_free(&ost.last_picture);
            sws_freeContext(ost.scaler);
            ost.scaler = nullptr;
            swr_free(&ost.resampler);
            if (ost.sample_fifo != nullptr) av_audio_fifo_free(ost.sample_fifo);
            ost.sample_fifo = nullptr;
            CloseBitstreamFilters(ost);
            // Nothing frees the statistics input with the encoder context.
            if (ost.encoder != nullptr) av_freep(&ost.encoder->stats_in);
        }
    }
};

AVMediaType KindOf(const InputStream& ist) { return ist.stream->codecpar->codec_type; }
AVMediaType KindOf(const OutputStream& ost) { return ost.encoder->codec_type; }

AVFormatContext* ContainerOf(const OutputStream& ost) {
    return Run.OutputFiles[ost.owner_file].container;
}

bool ValidRate(AVRational q) { return q.num > 0 && q.den > 0; }

// The duration of one frame, where the decoders of old kept their codec time base.
AVRational FrameDurationOf(const AVStream* stream) {
    if (ValidRate(stream->avg_frame_rate)) return av_inv_q(stream->avg_frame_rate);
    if (ValidRate(stream->r_frame_rate)) return av_inv_q(stream->r_frame_rate);
    return stream->time_base;
}

// The time base of a copied stream: the input's, unless it is finer than a millisecond and
// the codec's own (one frame, one sample) is coarser.
AVRational CopyTimeBase(const InputStream& ist) {
    const AVRational streamBase = ist.stream->time_base;
    AVRational codecBase = streamBase;
    if (KindOf(ist) == AVMEDIA_TYPE_VIDEO) codecBase = FrameDurationOf(ist.stream);
    if (KindOf(ist) == AVMEDIA_TYPE_AUDIO && ist.stream->codecpar->sample_rate > 0) {
        codecBase = AVRational{1, ist.stream->codecpar->sample_rate};
    }
    if (ValidRate(codecBase) && av_q2d(codecBase) > av_q2d(streamBase) &&
        av_q2d(streamBase) < 1.0 / 1000) {
        return codecBase;
    }
    return streamBase;
}

// A copied stream keeps the input's codec tag unless the output container would not take it.
bool KeepsInputTag(const AVOutputFormat* format, const AVCodecParameters* input) {
    if (format->codec_tag == nullptr) return true;
    if (av_codec_get_id(format->codec_tag, input->codec_tag) == input->codec_id) return true;
    return av_codec_get_tag(format->codec_tag, input->codec_id) == 0;
}

int BuildTables(RunTables& t) {
    for (size_t f = 0; f < Run.InputFiles.size(); ++f) {
        const InputFileEntry& entry = Run.InputFiles[f];
        InputFile file;
        file.first_stream = static_cast<int>(t.inputs.size());
        file.stream_count = static_cast<int>(entry.container->nb_streams);
        t.files.push_back(file);
        for (int k = 0; k < file.stream_count; ++k) {
            InputStream ist;
            ist.owner_file = static_cast<int>(f);
            ist.stream_no = k;
            ist.stream = entry.container->streams[k];
            ist.decoder = k < static_cast<int>(entry.decoders.size()) ? entry.decoders[k] : nullptr;
            ist.rotation = DisplayRotationOf(ist.stream);
            if (Settings.rate_emu) ist.wall_start_us = av_gettime();
            t.inputs.push_back(ist);
        }
    }

    size_t streamCount = 0;
    for (const OutputFileEntry& output : Run.OutputFiles) {
        if (output.container->nb_streams == 0) return kFatal;
        if (output.encoders.size() != output.container->nb_streams) return kFatal;
        streamCount += output.container->nb_streams;
    }

    if (!Run.StreamMaps.empty()) {
        if (Run.StreamMaps.size() != streamCount) return kFatal;
        const auto valid = [&t](int file, int stream) {
            return file >= 0 && file < static_cast<int>(t.files.size()) && stream >= 0 &&
                   stream < t.files[file].stream_count;
        };
        for (const StreamMap& map : Run.StreamMaps) {
            if (!valid(map.file_index, map.stream_index) ||
                !valid(map.sync_file_index, map.sync_stream_index)) {
                return kFatal;
            }
        }
    }

    for (size_t f = 0; f < Run.OutputFiles.size(); ++f) {
        const OutputFileEntry& output = Run.OutputFiles[f];
        for (unsigned s = 0; s < output.container->nb_streams; ++s) {
            OutputStream ost;
            ost.owner_file = static_cast<int>(f);
            ost.stream_no = static_cast<int>(s);
            ost.stream = output.container->streams[s];
            ost.encoder = output.encoders[s];
            t.outputs.push_back(ost);
        }
    }
    return kOk;
}

// The first input stream of `kind` that is not taken yet, among the streams of the programs
// chosen with -programid; -1 when none.
int FindProgramStream(const RunTables& t, AVMediaType kind) {
    for (size_t f = 0; f < t.files.size(); ++f) {
        const AVFormatContext* container = Run.InputFiles[f].container;
        for (unsigned p = 0; p < container->nb_programs; ++p) {
            const AVProgram* program = container->programs[p];
            if (program->id != Settings.opt_programid) continue;
            for (unsigned j = 0; j < program->nb_stream_indexes; ++j) {
                const int index =
                    t.files[f].first_stream + static_cast<int>(program->stream_index[j]);
                if (index >= static_cast<int>(t.inputs.size())) continue;
                const InputStream& ist = t.inputs[index];
                if (ist.ignored && KindOf(ist) == kind) return index;
            }
        }
    }
    return -1;
}

bool HoldsPictures(const InputStream& ist, size_t index, const char** why = nullptr) {
    const AVCodec* forced = index < Run.InputCodecs.size() ? Run.InputCodecs[index] : nullptr;
    return VideoStreamHoldsPictures(Run.InputFiles[ist.owner_file].container,
                                    static_cast<unsigned>(ist.stream_no), forced, why);
}

int MapStreams(RunTables& t) {
    for (size_t n = 0; n < t.outputs.size(); ++n) {
        OutputStream& ost = t.outputs[n];
        const AVMediaType kind = KindOf(ost);
        int source = -1;
        int sync = -1;
        if (!Run.StreamMaps.empty()) {
            const StreamMap& map = Run.StreamMaps[n];
            source = t.files[map.file_index].first_stream + map.stream_index;
            sync = t.files[map.sync_file_index].first_stream + map.sync_stream_index;
            if (KindOf(t.inputs[source]) != kind) return kFatal;
        } else if (Settings.opt_programid != 0) {
            source = FindProgramStream(t, kind);
            if (source < 0) return kFatal;
        } else {
            // A video stream that holds no picture (the unused rates of a multi-bitrate file,
            // a codec no decoder knows) is taken only when no other one is left.
            for (size_t i = 0; i < t.inputs.size() && source < 0; ++i) {
                if (t.inputs[i].ignored && KindOf(t.inputs[i]) == kind &&
                    (kind != AVMEDIA_TYPE_VIDEO || HoldsPictures(t.inputs[i], i)))
                    source = static_cast<int>(i);
            }
            for (size_t i = 0; i < t.inputs.size() && source < 0; ++i) {
                if (t.inputs[i].ignored && KindOf(t.inputs[i]) == kind)
                    source = static_cast<int>(i);
            }
            // Every stream of that kind is taken: share the last one.
            for (size_t i = t.inputs.size(); i-- > 0 && source < 0;) {
                if (KindOf(t.inputs[i]) == kind) source = static_cast<int>(i);
            }
            if (source < 0) return kFatal;
        }
        if (sync < 0) sync = source;
        ost.source = source;
        ost.sync_source = &t.inputs[sync];
        t.inputs[source].ignored = 0;
    }
    return kOk;
}

int PrepareCopy(OutputStream& ost, const InputStream& ist) {
    AVCodecContext* encoder = ost.encoder;
    const AVCodecParameters* input = ist.stream->codecpar;
    AVCodecParameters* output = ost.stream->codecpar;
    const uint32_t forcedTag = encoder->codec_tag;
    const AVRational aspect = encoder->sample_aspect_ratio;
    const AVMediaType kind = KindOf(ost);

    if (kind == AVMEDIA_TYPE_AUDIO && Settings.audio_volume != 256) return kFatal;
    // A copy of the parameters (the extradata included): the output owns its own.
    if (avcodec_parameters_copy(output, input) < 0) return kNoMemory;
    output->codec_tag = forcedTag != 0                                    ? forcedTag
                        : KeepsInputTag(ContainerOf(ost)->oformat, input) ? input->codec_tag
                                                                          : 0;
    const AVRational timeBase = CopyTimeBase(ist);
    ost.stream->time_base = timeBase;
    if (kind == AVMEDIA_TYPE_AUDIO) {
        if (output->block_align == 1 && output->codec_id == AV_CODEC_ID_MP3)
            output->block_align = 0;
        if (output->codec_id == AV_CODEC_ID_AC3) output->block_align = 0;
    } else if (kind == AVMEDIA_TYPE_VIDEO) {
        output->sample_aspect_ratio = ost.stream->sample_aspect_ratio = aspect;
        ost.stream->avg_frame_rate = ist.stream->avg_frame_rate;
        ost.stream->r_frame_rate = ist.stream->r_frame_rate;
    }
    // The encoder context mirrors what is copied: the loop reads its kind and time base.
    if (avcodec_parameters_to_context(encoder, output) < 0) return kNoMemory;
    encoder->time_base = timeBase;
    return kOk;
}

// A picture size the libraries take: both sides positive and the whole picture addressable.
bool UsableSize(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX &&
           av_image_check_size(static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                               nullptr) >= 0;
}

// Everything the scaler and the picture buffers are given comes from the file or from the
// options; each value is checked here, where a bad one still fails only this run.
int CheckVideoValues(const OutputStream& ost, const InputStream& ist, int ist_index) {
    const AVCodecContext* decoder = ist.decoder;
    const AVCodecContext* encoder = ost.encoder;
    const EngineSettings& s = Settings;
    const char* why = nullptr;
    if (!HoldsPictures(ist, static_cast<size_t>(ist_index), &why)) {
        ReportRunError("Input stream #%d.%d: the video cannot be converted: %s", ist.owner_file,
                       ist.stream_no, why);
        return kFatal;
    }
    const int64_t cropWidth = int64_t{s.crop_left} + s.crop_right;
    const int64_t cropHeight = int64_t{s.crop_top} + s.crop_bottom;
    if (s.crop_left < 0 || s.crop_right < 0 || s.crop_top < 0 || s.crop_bottom < 0 ||
        !UsableSize(decoder->width - cropWidth, decoder->height - cropHeight)) {
        ReportRunError("Input stream #%d.%d: the crop bands leave no picture of %dx%d",
                       ist.owner_file, ist.stream_no, decoder->width, decoder->height);
        return kFatal;
    }
    const int64_t padWidth = int64_t{s.pad_left} + s.pad_right;
    const int64_t padHeight = int64_t{s.pad_top} + s.pad_bottom;
    if (!UsableSize(encoder->width, encoder->height) || s.pad_left < 0 || s.pad_right < 0 ||
        s.pad_top < 0 || s.pad_bottom < 0 ||
        !UsableSize(encoder->width - padWidth, encoder->height - padHeight)) {
        ReportRunError("Output stream #%d.%d: the picture size %dx%d is out of range",
                       ost.owner_file, ost.stream_no, encoder->width, encoder->height);
        return kFatal;
    }
    if (av_pix_fmt_desc_get(encoder->pix_fmt) == nullptr) {
        ReportRunError("Output stream #%d.%d: no pixel format the encoder takes", ost.owner_file,
                       ost.stream_no);
        return kFatal;
    }
    if (encoder->time_base.num <= 0 || encoder->time_base.den <= 0) {
        ReportRunError("Output stream #%d.%d: the frame rate %d/%d is out of range", ost.owner_file,
                       ost.stream_no, encoder->time_base.den, encoder->time_base.num);
        return kFatal;
    }
    return kOk;
}

int PrepareVideoEncoding(OutputStream& ost, InputStream& ist, int ist_index) {
    const AVCodecContext* decoder = ist.decoder;
    AVCodecContext* encoder = ost.encoder;
    const EngineSettings& s = Settings;
    if (CheckVideoValues(ost, ist, ist_index) != kOk) return kFatal;
    ost.crop = s.crop_top || s.crop_bottom || s.crop_left || s.crop_right;
    ost.pad = s.pad_top || s.pad_bottom || s.pad_left || s.pad_right;
    ost.rescale = encoder->width !=
                      decoder->width - (s.crop_left + s.crop_right) + (s.pad_left + s.pad_right) ||
                  encoder->height !=
                      decoder->height - (s.crop_top + s.crop_bottom) + (s.pad_top + s.pad_bottom) ||
                  encoder->pix_fmt != decoder->pix_fmt;
    if (ost.crop) {
        ost.crop_top = s.crop_top;
        ost.crop_left = s.crop_left;
    }
    if (ost.pad) {
        ost.pad_top = s.pad_top;
        ost.pad_bottom = s.pad_bottom;
        ost.pad_left = s.pad_left;
        ost.pad_right = s.pad_right;
    }
    if (ost.pad || ost.rescale) {
        const int failure = ost.rescale ? kFatal : kNoMemory;
        ost.work_picture = av_frame_alloc();
        if (ost.work_picture == nullptr) return failure;
        ost.work_picture->format = encoder->pix_fmt;
        ost.work_picture->width = encoder->width;
        ost.work_picture->height = encoder->height;
        if (av_frame_get_buffer(ost.work_picture, 0) < 0) return failure;
    }
    if (ost.rescale) {
        int64_t flags = SWS_BICUBIC;
        if (Run.ScalerDefaults != nullptr) {
            av_opt_get_int(Run.ScalerDefaults, "sws_flags", 0, &flags);
        }
        ost.scaler = sws_getContext(decoder->width - (s.crop_left + s.crop_right),
                                    decoder->height - (s.crop_top + s.crop_bottom),
                                    decoder->pix_fmt, encoder->width - (s.pad_left + s.pad_right),
                                    encoder->height - (s.pad_top + s.pad_bottom), encoder->pix_fmt,
                                    static_cast<int>(flags), nullptr, nullptr, nullptr);
        if (ost.scaler == nullptr) return kFatal;
        ost.scale_src_height = decoder->height - (s.crop_top + s.crop_bottom);
    }
    return kOk;
}

int PrepareAudioEncoding(OutputStream& ost, InputStream& ist) {
    const AVCodecContext* encoder = ost.encoder;
    // The file's values and the stated ones reach the resampler, the sample FIFO and the
    // encoder's time base; each is checked here, where a bad one still fails only this run.
    const AVCodecContext* decoder = ist.decoder;
    if (const char* why = AudioValuesProblem(decoder->sample_rate, decoder->ch_layout.nb_channels,
                                             decoder->sample_fmt, false)) {
        ReportRunError(
            "Input stream #%d.%d: the sound cannot be converted: %s (%d Hz, %d "
            "channels)",
            ist.owner_file, ist.stream_no, why, decoder->sample_rate,
            decoder->ch_layout.nb_channels);
        return kFatal;
    }
    if (const char* why = AudioValuesProblem(encoder->sample_rate, encoder->ch_layout.nb_channels,
                                             encoder->sample_fmt, false)) {
        ReportRunError(
            "Output stream #%d.%d: the sound cannot be written: %s (%d Hz, %d "
            "channels)",
            ost.owner_file, ost.stream_no, why, encoder->sample_rate,
            encoder->ch_layout.nb_channels);
        return kFatal;
    }
    // Samples wait here in the encoder's format until they make up a whole encoder frame. An
    // encoder without a format cannot open; the codec step reports that.
    if (encoder->sample_fmt != AV_SAMPLE_FMT_NONE && encoder->ch_layout.nb_channels > 0) {
        ost.sample_fifo =
            av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, 1024);
        if (ost.sample_fifo == nullptr) return kNoMemory;
    }
    ost.convert_pair = -6;
    ost.resample_audio =
        encoder->sample_rate != ist.decoder->sample_rate || Settings.audio_sync_method > 1;
    // Decoders deliver their own channel layout now; the audio path's resampler mixes it to
    // the output's channel count.
    return kOk;
}

// Two-pass log "<prefix>-<output stream index>.log": pass 1 creates it empty, pass 2 hands its
// content to the encoder.
int PreparePassLog(OutputStream& ost, int index) {
    AVCodecContext* encoder = ost.encoder;
    if (!(encoder->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) return kOk;
    const std::string prefix =
        Settings.pass_logfilename_prefix.empty() ? "ffmpeg2pass" : Settings.pass_logfilename_prefix;
    const std::string name = prefix + "-" + std::to_string(index) + ".log";
    if (encoder->flags & AV_CODEC_FLAG_PASS1) {
        ost.pass_log = std::fopen(name.c_str(), "w");
        return ost.pass_log != nullptr ? kOk : kFatal;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(name.c_str(), "r"), std::fclose);
    if (file == nullptr) return kFatal;
    std::string content;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) content.append(chunk, got);
    auto* buffer = static_cast<char*>(av_malloc(content.size() + 1));
    if (buffer == nullptr) return kFatal;
    std::memcpy(buffer, content.data(), content.size());
    buffer[content.size()] = '\0';
    av_freep(&encoder->stats_in);
    encoder->stats_in = buffer;
    return kOk;
}

int PrepareStreams(RunTables& t) {
    for (size_t n = 0; n < t.outputs.size(); ++n) {
        OutputStream& ost = t.outputs[n];
        InputStream& ist = t.inputs[ost.source];
        AVDictionary*& metadata = ost.stream->metadata;
        const AVDictionaryEntry* language =
            av_dict_get(ist.stream->metadata, "language", nullptr, 0);
        if (av_dict_get(metadata, "language", nullptr, 0) == nullptr && language != nullptr) {
            av_dict_set(&metadata, "language", std::string(language->value).substr(0, 3).c_str(),
                        0);
        }
        ost.stream->disposition = ist.stream->disposition;

        const bool copy = Run.OutputFiles[ost.owner_file].stream_copy[ost.stream_no] != 0;
        int result = kOk;
        if (copy) {
            result = PrepareCopy(ost, ist);
        } else {
            if (ist.decoder == nullptr) return kFatal;
            switch (KindOf(ost)) {
                case AVMEDIA_TYPE_AUDIO:
                    result = PrepareAudioEncoding(ost, ist);
                    break;
                case AVMEDIA_TYPE_VIDEO:
                    result = PrepareVideoEncoding(ost, ist, ost.source);
                    break;
                case AVMEDIA_TYPE_SUBTITLE:
                    break;
                default:
                    return kFatal;
            }
            ost.needs_encoding = 1;
            ist.needs_decoding = 1;
            if (result == kOk) result = PreparePassLog(ost, static_cast<int>(n));
        }
        if (result != kOk) return result;
    }
    return kOk;
}

int OpenCodecs(RunTables& t) {
    for (size_t i = 0; i < t.inputs.size(); ++i) {
        InputStream& ist = t.inputs[i];
        if (!ist.needs_decoding) continue;
        const AVCodec* codec = i < Run.InputCodecs.size() ? Run.InputCodecs[i] : nullptr;
        if (codec == nullptr) codec = avcodec_find_decoder(ist.decoder->codec_id);
        if (codec == nullptr) {
            ReportRunError("Input stream #%d.%d: no decoder for its codec", ist.owner_file,
                           ist.stream_no);
            return kFatal;
        }
        ist.decoder->pkt_timebase = ist.stream->time_base;
        // -sameq codes each picture at the source's quantiser, which decoders export on request.
        if (Settings.same_quality && KindOf(ist) == AVMEDIA_TYPE_VIDEO)
            ist.decoder->export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
        if (avcodec_open2(ist.decoder, codec, nullptr) < 0) {
            ReportRunError("Error while opening decoder for input stream #%d.%d", ist.owner_file,
                           ist.stream_no);
            return kFatal;
        }
    }
    for (size_t n = 0; n < t.outputs.size(); ++n) {
        OutputStream& ost = t.outputs[n];
        if (!ost.needs_encoding) continue;
        AVCodecContext* encoder = ost.encoder;
        const AVCodec* codec = n < Run.OutputCodecs.size() ? Run.OutputCodecs[n] : nullptr;
        if (codec == nullptr) codec = avcodec_find_encoder(encoder->codec_id);
        if (codec == nullptr) {
            ReportRunError("Output stream #%d.%d: no encoder for its codec", ost.owner_file,
                           ost.stream_no);
            return kFatal;
        }
        if (KindOf(ost) == AVMEDIA_TYPE_SUBTITLE) {
            encoder->time_base = AV_TIME_BASE_Q;
            // Text subtitle encoders start from the decoder's style header.
            const AVCodecContext* decoder = t.inputs[ost.source].decoder;
            if (decoder->subtitle_header != nullptr && encoder->subtitle_header == nullptr) {
                encoder->subtitle_header =
                    static_cast<uint8_t*>(av_mallocz(decoder->subtitle_header_size + 1));
                if (encoder->subtitle_header == nullptr) return kFatal;
                std::memcpy(encoder->subtitle_header, decoder->subtitle_header,
                            decoder->subtitle_header_size);
                encoder->subtitle_header_size = decoder->subtitle_header_size;
            }
        }
        if (avcodec_open2(encoder, codec, nullptr) < 0) {
            ReportRunError(
                "Error while opening encoder for output stream #%d.%d - maybe "
                "incorrect parameters such as bit_rate, rate, width or height",
                ost.owner_file, ost.stream_no);
            return kFatal;
        }
        // The stream's parameters come from the open encoder (its extradata included).
        if (avcodec_parameters_from_context(ost.stream->codecpar, encoder) < 0) return kFatal;
        ost.stream->time_base = encoder->time_base;
    }
    for (InputStream& ist : t.inputs) {
        ist.current_pts = 0;
        ist.expected_pts = AV_NOPTS_VALUE;
        ist.at_start = 1;
    }
    return kOk;
}

int CopyMetadata() {
    static const char* const kKeys[] = {"title", "author", "artist", "copyright", "comment",
                                        "album", "date",   "year",   "track",     "genre"};
    for (const MetadataMap& map : Run.MetadataMaps) {
        if (map.out_file < 0 || map.out_file >= static_cast<int>(Run.OutputFiles.size()) ||
            map.in_file < 0 || map.in_file >= static_cast<int>(Run.InputFiles.size())) {
            return kNoMemory;
        }
        AVFormatContext* output = Run.OutputFiles[map.out_file].container;
        const AVFormatContext* input = Run.InputFiles[map.in_file].container;
        for (const char* key : kKeys) {
            const AVDictionaryEntry* entry = av_dict_get(input->metadata, key, nullptr, 0);
            if (entry != nullptr) av_dict_set(&output->metadata, key, entry->value, 0);
        }
    }
    return kOk;
}

int OpenFilterChains(RunTables& t) {
    for (OutputStream& ost : t.outputs) {
        if (ost.owner_file >= kMaxFiles || ost.stream_no >= kMaxFileStreams) continue;
        const std::vector<std::string>& names = Run.BitstreamFilters[ost.owner_file][ost.stream_no];
        if (!names.empty() && OpenBitstreamFilters(ost, names) < 0) return kFatal;
    }
    return kOk;
}

void InstallInterruptCheck() {
    if (Settings.verbose < 0) return;
    for (InputFileEntry& input : Run.InputFiles) {
        // Only reading is interrupted: a stopped run still drains into its output and writes
        // the trailer.
        if (input.container->url != nullptr && std::strcmp(input.container->url, "pipe:") == 0) {
            continue;
        }
        input.container->interrupt_callback = AVIOInterruptCB{EngineInterruptCheck, nullptr};
    }
}

// The furthest the time of a packet may jump from the time its stream's data predicted, in a
// container that has no discontinuities: ten minutes.
constexpr int64_t kMaxTimestampJump = 600LL * AV_TIME_BASE;

// Applies the file's timestamp offset and scale, then follows a jump in the decoding times of
// a container that allows them by moving the file's offset.
void AdjustTimestamps(AVPacket* packet, InputStream& ist) {
    const AVRational timeBase = ist.stream->time_base;
    const int file = ist.owner_file;
    const int64_t offset = file < kMaxFiles ? Run.InputTimestampOffsets[file] : 0;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts += av_rescale_q(offset, AV_TIME_BASE_Q, timeBase);
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts += av_rescale_q(offset, AV_TIME_BASE_Q, timeBase);

    const double scale = file < kMaxFiles && ist.stream_no < kMaxFileStreams
                             ? Run.InputTimestampScales[file][ist.stream_no]
                             : 0;
    if (scale != 0) {
        if (packet->pts != AV_NOPTS_VALUE) packet->pts = static_cast<int64_t>(packet->pts * scale);
        if (packet->dts != AV_NOPTS_VALUE) packet->dts = static_cast<int64_t>(packet->dts * scale);
    }

    const AVFormatContext* container = Run.InputFiles[file].container;
    if (packet->dts == AV_NOPTS_VALUE || ist.expected_pts == AV_NOPTS_VALUE || Settings.copy_ts) {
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
    if (std::llabs(delta) > Settings.dts_delta_threshold * 1000000.0 || dts + 1 < ist.current_pts) {
        if (file < kMaxFiles) Run.InputTimestampOffsets[file] -= delta;
        packet->dts -= av_rescale_q(delta, AV_TIME_BASE_Q, timeBase);
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts -= av_rescale_q(delta, AV_TIME_BASE_Q, timeBase);
    }
}

int FrameLimitOf(AVMediaType kind) {
    switch (kind) {
        case AVMEDIA_TYPE_VIDEO:
            return Settings.max_video_frames;
        case AVMEDIA_TYPE_AUDIO:
            return Settings.max_audio_frames;
        case AVMEDIA_TYPE_DATA:
            return Settings.max_data_frames;
        default:
            return INT32_MAX;
    }
}

// The output time of a stream in seconds: video counts frames in encoder ticks, the other
// kinds use the last timestamp written.
double OutputSeconds(const OutputStream& ost) {
    if (KindOf(ost) == AVMEDIA_TYPE_VIDEO) return ost.next_out_pts * av_q2d(ost.encoder->time_base);
    return ost.last_written_pts * av_q2d(ost.stream->time_base);
}

// One pass of the read loop. Returns kOk to go on, 1 to leave the loop, or a failure.
constexpr int kLeaveLoop = 1;

int ReadAndProcess(RunTables& t, AVPacket* packet) {
    double inputMinimum = 1e100, outputMinimum = 1e100;
    int chosen = -1;
    for (const OutputStream& ost : t.outputs) {
        const InputStream& ist = t.inputs[ost.source];
        const double outputTime = OutputSeconds(ost);
        const double inputTime = static_cast<double>(ist.current_pts);
        if (!t.files[ist.owner_file].at_eof) {
            if (inputTime < inputMinimum) {
                inputMinimum = inputTime;
                if (Settings.input_sync) chosen = ist.owner_file;
            }
            if (outputTime < outputMinimum) {
                outputMinimum = outputTime;
                if (!Settings.input_sync) chosen = ist.owner_file;
            }
        }
        if (ost.frames_out >= FrameLimitOf(KindOf(ost))) return kLeaveLoop;
    }
    if (chosen < 0) return kLeaveLoop;
    if (outputMinimum >= Settings.recording_time / 1000000.0) return kLeaveLoop;
    const AVIOContext* firstOutput = Run.OutputFiles.front().container->pb;
    if (Settings.limit_filesize != 0 && firstOutput != nullptr &&
        Settings.limit_filesize < avio_tell(const_cast<AVIOContext*>(firstOutput))) {
        return kLeaveLoop;
    }

    InputFile& file = t.files[chosen];
    AVFormatContext* container = Run.InputFiles[chosen].container;
    const int read = av_read_frame(container, packet);
    if (read == AVERROR(EAGAIN)) return kOk;  // nothing yet: read again
    if (read < 0) {
        file.at_eof = 1;
        return Settings.opt_shortest ? kLeaveLoop : kOk;
    }
    if (Settings.do_pkt_dump) {
        av_pkt_dump_log2(nullptr, AV_LOG_INFO, packet, Settings.do_hex_dump,
                         container->streams[packet->stream_index]);
    }
    // Streams that appeared during the run, and streams no output takes, are read and dropped.
    if (packet->stream_index < file.stream_count &&
        !t.inputs[file.first_stream + packet->stream_index].ignored) {
        const int index = file.first_stream + packet->stream_index;
        InputStream& ist = t.inputs[index];
        AdjustTimestamps(packet, ist);
        const int processed = ProcessInputPacket(ist, index, t.outputs, packet);
        if (processed == kFatal) return kFatal;
        if (processed < 0) {
            av_packet_unref(packet);
            return Settings.exit_on_error ? kFatal : kOk;
        }
    }
    av_packet_unref(packet);
    PostProgressEvent(t.outputs);
    return kOk;
}

// -re: holds the data back until the wall clock catches up with it.
void WaitForNativeRate(const InputStream& ist) {
    if (!Settings.rate_emu) return;
    const int64_t elapsed = av_gettime() - ist.wall_start_us;
    if (ist.current_pts > elapsed)
        av_usleep(static_cast<unsigned>((ist.current_pts - elapsed) / 1000 * 1000));
}

bool PastStartTime(const InputStream& ist) {
    return Settings.start_time == 0 || ist.current_pts >= Settings.start_time;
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
int DecodeAndEmit(InputStream& ist, int ist_index, std::vector<OutputStream>& outputs,
                  const AVPacket* packet) {
    // Kept for the process, as the decoded frame is only borrowed by the outputs.
    static const FramePtr decoded(av_frame_alloc());
    static const PacketPtr drain(av_packet_alloc());
    if (decoded == nullptr || drain == nullptr) return kFatal;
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
            PrepareDecodedPicture(ist, picture, privateBuffer);
        } else {
            ApplyVolume(decoded.get());
        }
        WaitForNativeRate(ist);
        int result = kOk;
        if (PastStartTime(ist)) {
            for (OutputStream& ost : outputs) {
                if (ost.source != ist_index || !ost.needs_encoding) continue;
                if (video) {
                    int frameSize = 0;
                    result = EmitVideoFrame(ContainerOf(ost), ost, ist, picture, &frameSize);
                    if (result >= 0) result = WriteVideoStats(ost, frameSize);
                } else {
                    result = EmitAudio(ContainerOf(ost), ost, ist, decoded.get());
                }
                if (result < 0) break;
            }
        }
        av_frame_free(&privateBuffer);
        av_frame_unref(decoded.get());
        if (result < 0) return kFatal;
    }
}

int DecodeAndEmitSubtitle(InputStream& ist, int ist_index, std::vector<OutputStream>& outputs,
                          const AVPacket* packet) {
    AVSubtitle subtitle{};
    const int got = DecodeSubtitle(ist, packet, &subtitle);
    if (got < 0) return kUndecodable;
    if (got == 0) return kOk;
    std::unique_ptr<AVSubtitle, void (*)(AVSubtitle*)> release(&subtitle, avsubtitle_free);
    if (!PastStartTime(ist)) return kOk;
    const int64_t pts = packet != nullptr ? packet->pts : AV_NOPTS_VALUE;
    for (OutputStream& ost : outputs) {
        if (ost.source != ist_index || !ost.needs_encoding) continue;
        if (EmitSubtitle(ContainerOf(ost), ost, ist, &subtitle, pts) < 0) return kFatal;
    }
    return kOk;
}

int DrainEncoders(int ist_index, std::vector<OutputStream>& outputs) {
    for (OutputStream& ost : outputs) {
        if (ost.source != ist_index || !ost.needs_encoding) continue;
        const AVMediaType kind = KindOf(ost);
        if (kind == AVMEDIA_TYPE_AUDIO && ost.encoder->frame_size <= 1) continue;
        if (kind != AVMEDIA_TYPE_AUDIO && kind != AVMEDIA_TYPE_VIDEO) continue;
        for (;;) {
            const int written = kind == AVMEDIA_TYPE_AUDIO
                                    ? DrainAudioEncoder(ContainerOf(ost), ost)
                                    : DrainVideoEncoder(ContainerOf(ost), ost);
            if (written < 0) return kFatal;
            if (written == 0) break;
        }
    }
    return kOk;
}

int FinishRun(RunTables& t) {
    for (size_t i = 0; i < t.inputs.size(); ++i) {
        if (t.inputs[i].needs_decoding &&
            ProcessInputPacket(t.inputs[i], static_cast<int>(i), t.outputs, nullptr) == kFatal) {
            return kFatal;
        }
    }
    for (OutputStream& ost : t.outputs) {
        if (FlushBitstreamFilters(ContainerOf(ost), ost) < 0) return kFatal;
    }
    bool trailersWritten = true;
    for (OutputFileEntry& output : Run.OutputFiles) {
        const int written = av_write_trailer(output.container);
        if (written < 0) {
            ReportWriteError(written, output.container->url, "could not finish the file");
            trailersWritten = false;
        }
    }
    PostProgressEvent(t.outputs);
    // A trailer that cannot be written leaves an incomplete file: the run failed, and a failed
    // run has no final report. Otherwise only a stop request withholds it (a signal ends the
    // loop like the end of the input does).
    if (!trailersWritten) return kFatal;
    PostFinalReport();
    return kOk;
}

}  // namespace

int ProcessInputPacket(InputStream& ist, int ist_index, std::vector<OutputStream>& outputs,
                       const AVPacket* packet) {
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
            WaitForNativeRate(ist);
        }
        if (PastStartTime(ist)) {
            for (OutputStream& ost : outputs) {
                if (ost.source != ist_index || ost.needs_encoding) continue;
                if (CopyPacket(ContainerOf(ost), ost, ist, packet) < 0) return kFatal;
            }
        }
    }
    if (!ist.needs_decoding) return kOk;

    int result = kOk;
    switch (KindOf(ist)) {
        case AVMEDIA_TYPE_VIDEO:
        case AVMEDIA_TYPE_AUDIO:
            result = DecodeAndEmit(ist, ist_index, outputs, packet);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            result = DecodeAndEmitSubtitle(ist, ist_index, outputs, packet);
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
    explicit WrittenReport(const RunTables& t) : t_(t) {}
    WrittenReport(const WrittenReport&) = delete;
    WrittenReport& operator=(const WrittenReport&) = delete;
    ~WrittenReport() {
        bool videoSeen = false, emptyVideo = false;
        int64_t packets = 0;
        for (const OutputStream& ost : t_.outputs) {
            packets += ost.packets_written;
            if (ost.encoder == nullptr || KindOf(ost) != AVMEDIA_TYPE_VIDEO) continue;
            if (!videoSeen) LastRun.video_frames_written = ost.packets_written;
            videoSeen = true;
            if (ost.packets_written == 0 || OnlyDamagedPictures(ost)) emptyVideo = true;
        }
        LastRun.output_holds_nothing = !t_.outputs.empty() && (packets == 0 || emptyVideo);
    }

private:
    const RunTables& t_;
};

// Says why a run that wrote nothing (or no picture) did not convert anything, unless
// something more precise was said already.
void ReportEmptyOutput(const RunTables& t) {
    int64_t packets = 0;
    for (const OutputStream& ost : t.outputs) packets += ost.packets_written;
    for (const OutputStream& ost : t.outputs) {
        if (KindOf(ost) == AVMEDIA_TYPE_VIDEO && ost.packets_written == 0 && packets > 0) {
            const InputStream& ist = t.inputs[ost.source];
            ReportRunError(
                "Input stream #%d.%d: no picture could be decoded; the output holds "
                "no video",
                ist.owner_file, ist.stream_no);
            return;
        }
        if (KindOf(ost) == AVMEDIA_TYPE_VIDEO && OnlyDamagedPictures(ost)) {
            const InputStream& ist = t.inputs[ost.source];
            ReportRunError(
                "Input stream #%d.%d: every picture decoded was damaged; the output holds no "
                "real picture",
                ist.owner_file, ist.stream_no);
            return;
        }
    }
    if (packets == 0)
        ReportRunError("Nothing could be decoded from the input; the output is empty");
}

}  // namespace

int Transcode() {
    // A start before the beginning would make every picture late by that much: the sync rule
    // would repeat the first one for ever.
    if (Settings.start_time < 0) {
        ReportRunError("-ss: a start time before the beginning of the input is not a position");
        return kFatal;
    }
    RunTables t;
    const WrittenReport report(t);
    int result = BuildTables(t);
    if (result == kOk) result = MapStreams(t);
    if (result == kOk) result = PrepareStreams(t);
    if (result == kOk) result = OpenCodecs(t);
    if (result == kOk) result = OpenFilterChains(t);
    if (result == kOk) result = CopyMetadata();
    if (result != kOk) return result;
    for (OutputFileEntry& output : Run.OutputFiles) {
        const int written = avformat_write_header(output.container, nullptr);
        if (written < 0) {
            ReportWriteError(written, output.container->url, "could not write its header");
            return kNoMemory;
        }
    }
    InstallInterruptCheck();

    const PacketPtr packet(av_packet_alloc());
    if (packet == nullptr) return kNoMemory;
    while (ReceivedSignal == 0 && StopRequested == 0) {
        const int pass = ReadAndProcess(t, packet.get());
        if (pass == kLeaveLoop) break;
        if (pass < 0) return kFatal;
    }
    result = FinishRun(t);
    if (result == kOk && StopRequested == 0 && ReceivedSignal == 0) ReportEmptyOutput(t);
    return result;
}

}  // namespace engine
