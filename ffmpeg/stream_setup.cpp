// Stream set-up of a transcode: builds the stream records from the run's inputs and outputs,
// maps every output stream onto an input stream, prepares copies and re-encodings (crop,
// scale and pad; sample FIFO; two-pass logs), opens the codecs and the bitstream-filter
// chains and copies the metadata.
#include "ffmpeg/stream_setup.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "ffmpeg/audio.h"
#include "ffmpeg/encoder_calls.h"
#include "ffmpeg/packets.h"
#include "ffmpeg/run_report.h"
#include "ffmpeg/stream_info.h"
#include "ffmpeg/video.h"

namespace engine {

namespace {

// True only when both numerator and denominator are positive, so an unset rate such as {0, 1} or a
// negative one is rejected.
bool ValidRate(AVRational q) { return q.num > 0 && q.den > 0; }

// The time base of a copied stream: the input's, unless it is finer than a millisecond and
// the codec's own (one frame, one sample) is coarser.
AVRational CopyTimeBase(const InputStream& ist) {
    const AVRational streamBase = ist.stream->time_base;
    AVRational codecBase = streamBase;
    if (KindOf(ist) == AVMEDIA_TYPE_VIDEO) codecBase = FrameDurationOf(ist.stream);
    if (KindOf(ist) == AVMEDIA_TYPE_AUDIO && ist.stream->codecpar->sample_rate > 0) {
        codecBase = AVRational{1, ist.stream->codecpar->sample_rate};
    }
    // Example: a 25 fps video stream with time base 1/90000 (finer than 1/1000) has a frame
    // duration of 1/25, which is coarser, so 1/25 is returned. With a stream time base of 1/25 the
    // stream's own is kept. Audio at 44100 Hz in 1/90000 gives 1/44100. For other kinds codecBase
    // equals streamBase, so the stream's time base is always kept.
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
    // The input tag maps to another codec in this container's table: keep it only when the
    // container has no tag of its own for this codec.
    return av_codec_get_tag(format->codec_tag, input->codec_id) == 0;
}

// Input records are laid out file by file, so a stream's table index is its file's first_stream
// plus its number in the file. The outputs and stream maps are checked before any output record is
// made, and a kFatal return leaves the input records already filled.
int BuildTables(EngineRun& run) {
    RunTables& t = run.streams;
    for (size_t f = 0; f < run.InputFiles.size(); ++f) {
        const InputFileEntry& entry = run.InputFiles[f];
        InputFile file;
        // Example: files of 2 and 3 streams get first_stream 0 and 2, so stream 1 of the second
        // file is input index 3.
        file.first_stream = static_cast<int>(t.inputs.size());
        file.stream_count = static_cast<int>(entry.container->nb_streams);
        t.files.push_back(file);
        for (int k = 0; k < file.stream_count; ++k) {
            InputStream ist;
            ist.owner_file = static_cast<int>(f);
            ist.stream_no = k;
            ist.stream = entry.container->streams[k];
            // The decoder list may be shorter than the stream count; later streams get no decoder,
            // and PrepareStreams refuses to encode from such a stream.
            ist.decoder =
                k < static_cast<int>(entry.decoders.size()) ? entry.decoders[k].get() : nullptr;
            ist.rotation = DisplayRotationOf(ist.stream);
            ist.left_channel_only = entry.left_channel_only;
            // With rate emulation each input stream records the wall-clock time, in microseconds,
            // at which its table entry was made.
            if (run.settings.rate_emu) ist.wall_start_us = av_gettime();
            t.inputs.push_back(std::move(ist));
        }
    }

    size_t streamCount = 0;
    for (const OutputFileEntry& output : run.OutputFiles) {
        if (output.container->nb_streams == 0) return kFatal;
        // Each output stream needs its own encoder context, taken by position below.
        if (output.encoders.size() != output.container->nb_streams) return kFatal;
        streamCount += output.container->nb_streams;
    }

    if (!run.StreamMaps.empty()) {
        // Maps are positional: map n feeds output stream n in the order the output loop below lays
        // them out, file by file and stream by stream, which is how MapStreams reads them.
        if (run.StreamMaps.size() != streamCount) return kFatal;
        // Checks a file and stream pair against the input tables just built. Both the source and
        // the sync stream of every map must exist.
        const auto valid = [&t](int file, int stream) {
            return file >= 0 && file < static_cast<int>(t.files.size()) && stream >= 0 &&
                   stream < t.files[file].stream_count;
        };
        for (const StreamMap& map : run.StreamMaps) {
            if (!valid(map.file_index, map.stream_index) ||
                !valid(map.sync_file_index, map.sync_stream_index)) {
                return kFatal;
            }
        }
    }

    // What the generic option left in the defaults for the pictures' way to the encoder.
    int64_t scalerFlags = SWS_BICUBIC;
    // Stays SWS_BICUBIC unless the scaler defaults hold sws_flags. PrepareVideoEncoding reads the
    // same option again for the scaler it creates.
    if (run.ScalerDefaults.get())
        av_opt_get_int(run.ScalerDefaults.get(), "sws_flags", 0, &scalerFlags);
    const AVCodecContext* videoDefaults = run.CodecDefaults[AVMEDIA_TYPE_VIDEO].get();
    // One value for every output stream: true when the video codec defaults ask for interlaced DCT
    // or interlaced motion estimation.
    const bool interlacedCoding =
        videoDefaults &&
        (videoDefaults->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME));
    for (size_t f = 0; f < run.OutputFiles.size(); ++f) {
        const OutputFileEntry& output = run.OutputFiles[f];
        for (unsigned s = 0; s < output.container->nb_streams; ++s) {
            OutputStream ost;
            ost.owner_file = static_cast<int>(f);
            ost.stream_no = static_cast<int>(s);
            ost.stream = output.container->streams[s];
            ost.encoder = output.encoders[s].get();
            ost.container = output.container.get();
            ost.scaler_flags = static_cast<int>(scalerFlags);
            ost.interlaced_coding = interlacedCoding;
            ost.exit_on_error = run.settings.exit_on_error != 0;
            // Each output stream reports its errors to the run's own report by address.
            ost.report = &run.report;
            ost.emit = EmitSettingsOf(run.settings);
            t.outputs.push_back(std::move(ost));
        }
    }
    return kOk;
}

// The first input stream of `kind` that is not taken yet, among the streams of the programs
// chosen with -programid; -1 when none.
int FindProgramStream(const EngineRun& run, AVMediaType kind) {
    // Streams are searched in file order and then in the program's stream order. "Not taken" means
    // still flagged ignored; MapStreams clears the flag when it takes a stream.
    const RunTables& t = run.streams;
    for (size_t f = 0; f < t.files.size(); ++f) {
        const AVFormatContext* container = run.InputFiles[f].container.get();
        for (unsigned p = 0; p < container->nb_programs; ++p) {
            const AVProgram* program = container->programs[p];
            if (program->id != run.settings.opt_programid) continue;
            for (unsigned j = 0; j < program->nb_stream_indexes; ++j) {
                const int index =
                    t.files[f].first_stream + static_cast<int>(program->stream_index[j]);
                // A program may list a stream index beyond the file's records; it is skipped
                // rather than read.
                if (index >= static_cast<int>(t.inputs.size())) continue;
                const InputStream& ist = t.inputs[index];
                if (ist.ignored && KindOf(ist) == kind) return index;
            }
        }
    }
    return -1;
}

bool HoldsPictures(const EngineRun& run, const InputStream& ist, size_t index,
                   const char** why = nullptr) {
    // A forced input decoder is looked up by the table index, while the container is asked by the
    // stream's number within its own file.
    const AVCodec* forced = index < run.InputCodecs.size() ? run.InputCodecs[index] : nullptr;
    return VideoStreamHoldsPictures(run.InputFiles[ist.owner_file].container.get(),
                                    static_cast<unsigned>(ist.stream_no), forced, why);
}

// Each output stream gets a source input stream by one of three rules: the explicit maps, the
// -programid program, or the first suitable stream of its kind. Taking a stream clears its ignored
// flag, so later outputs look for another one first. sync_source points into t.inputs, so that
// table must not grow after this.
int MapStreams(EngineRun& run) {
    RunTables& t = run.streams;
    for (size_t n = 0; n < t.outputs.size(); ++n) {
        OutputStream& ost = t.outputs[n];
        const AVMediaType kind = KindOf(ost);
        int source = -1;
        int sync = -1;
        if (!run.StreamMaps.empty()) {
            const StreamMap& map = run.StreamMaps[n];
            source = t.files[map.file_index].first_stream + map.stream_index;
            sync = t.files[map.sync_file_index].first_stream + map.sync_stream_index;
            // Only the source's kind must match the output; the sync stream may be of any kind.
            if (KindOf(t.inputs[source]) != kind) return kFatal;
        } else if (run.settings.opt_programid != 0) {
            source = FindProgramStream(run, kind);
            if (source < 0) return kFatal;
        } else {
            // A video stream that holds no picture (the unused rates of a multi-bitrate file,
            // a codec no decoder knows) is taken only when no other one is left.
            for (size_t i = 0; i < t.inputs.size() && source < 0; ++i) {
                if (t.inputs[i].ignored && KindOf(t.inputs[i]) == kind &&
                    (kind != AVMEDIA_TYPE_VIDEO || HoldsPictures(run, t.inputs[i], i)))
                    source = static_cast<int>(i);
            }
            // Second pass: any stream of the kind not yet taken, including a video stream without
            // pictures.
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

int PrepareCopy(const EngineSettings& settings, OutputStream& ost, const InputStream& ist) {
    AVCodecContext* encoder = ost.encoder;
    const AVCodecParameters* input = ist.stream->codecpar;
    AVCodecParameters* output = ost.stream->codecpar;
    // Read before avcodec_parameters_to_context below overwrites the encoder's tag and aspect with
    // the copied values.
    const uint32_t forcedTag = encoder->codec_tag;
    const AVRational aspect = encoder->sample_aspect_ratio;
    const AVMediaType kind = KindOf(ost);

    // Copying cannot change the volume, so an audio copy with any audio_volume other than 256 is
    // refused.
    if (kind == AVMEDIA_TYPE_AUDIO && settings.audio_volume != 256) return kFatal;
    // A copy of the parameters (the extradata included): the output owns its own.
    if (avcodec_parameters_copy(output, input) < 0) return kNoMemory;
    // The tag is chosen in this order: the one forced on the encoder, else the input's when the
    // container takes it, else 0.
    output->codec_tag = forcedTag != 0                                 ? forcedTag
                        : KeepsInputTag(ost.container->oformat, input) ? input->codec_tag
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
    // AVCodecParameters carries no time base, so the encoder context gets the copy's time base
    // here.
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
int CheckVideoValues(const EngineRun& run, const OutputStream& ost, const InputStream& ist,
                     int ist_index) {
    const AVCodecContext* decoder = ist.decoder;
    const AVCodecContext* encoder = ost.encoder;
    const EngineSettings& s = run.settings;
    const char* why = nullptr;
    if (!HoldsPictures(run, ist, static_cast<size_t>(ist_index), &why)) {
        ReportRunError(ost.report, "Input stream #%d.%d: the video cannot be converted: %s",
                       ist.owner_file, ist.stream_no, why);
        return kFatal;
    }
    // The band sums are made in 64 bits, so two large crop values cannot overflow an int.
    const int64_t cropWidth = int64_t{s.crop_left} + s.crop_right;
    const int64_t cropHeight = int64_t{s.crop_top} + s.crop_bottom;
    if (s.crop_left < 0 || s.crop_right < 0 || s.crop_top < 0 || s.crop_bottom < 0 ||
        !UsableSize(decoder->width - cropWidth, decoder->height - cropHeight)) {
        ReportRunError(ost.report, "Input stream #%d.%d: the crop bands leave no picture of %dx%d",
                       ist.owner_file, ist.stream_no, decoder->width, decoder->height);
        return kFatal;
    }
    const int64_t padWidth = int64_t{s.pad_left} + s.pad_right;
    const int64_t padHeight = int64_t{s.pad_top} + s.pad_bottom;
    // The output size must be usable both as a whole and with the pad bands taken off.
    if (!UsableSize(encoder->width, encoder->height) || s.pad_left < 0 || s.pad_right < 0 ||
        s.pad_top < 0 || s.pad_bottom < 0 ||
        !UsableSize(encoder->width - padWidth, encoder->height - padHeight)) {
        ReportRunError(ost.report, "Output stream #%d.%d: the picture size %dx%d is out of range",
                       ost.owner_file, ost.stream_no, encoder->width, encoder->height);
        return kFatal;
    }
    if (av_pix_fmt_desc_get(encoder->pix_fmt) == nullptr) {
        ReportRunError(ost.report, "Output stream #%d.%d: no pixel format the encoder takes",
                       ost.owner_file, ost.stream_no);
        return kFatal;
    }
    // The message shows the time base inverted as a rate, so a time base of 1/25 reads 25/1.
    if (encoder->time_base.num <= 0 || encoder->time_base.den <= 0) {
        ReportRunError(ost.report, "Output stream #%d.%d: the frame rate %d/%d is out of range",
                       ost.owner_file, ost.stream_no, encoder->time_base.den,
                       encoder->time_base.num);
        return kFatal;
    }
    return kOk;
}

// Rescaling is needed when the encoder's size differs from the decoder's size less crop plus pad,
// or when the pixel formats differ. Example: a 720x576 source with 16-line top and bottom crops
// gives 720x544. An encoder of 720x544 in the same format needs no scaler; an encoder of 640x480
// gets one.
int PrepareVideoEncoding(const EngineRun& run, OutputStream& ost, InputStream& ist, int ist_index) {
    const AVCodecContext* decoder = ist.decoder;
    AVCodecContext* encoder = ost.encoder;
    const EngineSettings& s = run.settings;
    if (CheckVideoValues(run, ost, ist, ist_index) != kOk) return kFatal;
    ost.crop = s.crop_top || s.crop_bottom || s.crop_left || s.crop_right;
    ost.pad = s.pad_top || s.pad_bottom || s.pad_left || s.pad_right;
    ost.rescale = encoder->width !=
                      decoder->width - (s.crop_left + s.crop_right) + (s.pad_left + s.pad_right) ||
                  encoder->height !=
                      decoder->height - (s.crop_top + s.crop_bottom) + (s.pad_top + s.pad_bottom) ||
                  encoder->pix_fmt != decoder->pix_fmt;
    if (ost.crop) {
        // Only the top and left offsets are kept; the bottom and right bands enter through the
        // scaler's source size below.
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
        // A failed buffer counts as fatal when rescaling and as out of memory when only padding.
        const int failure = ost.rescale ? kFatal : kNoMemory;
        ost.work_picture.reset(av_frame_alloc());
        if (ost.work_picture.get() == nullptr) return failure;
        // The work picture has the encoder's full size and format, pad bands included.
        ost.work_picture.get()->format = encoder->pix_fmt;
        ost.work_picture.get()->width = encoder->width;
        ost.work_picture.get()->height = encoder->height;
        if (av_frame_get_buffer(ost.work_picture.get(), 0) < 0) return failure;
    }
    if (ost.rescale) {
        int64_t flags = SWS_BICUBIC;
        if (run.ScalerDefaults.get() != nullptr) {
            av_opt_get_int(run.ScalerDefaults.get(), "sws_flags", 0, &flags);
        }
        // The scaler's source is the cropped decoder picture, and its destination is the encoder
        // picture less the pad bands.
        ost.scaler.reset(
            sws_getContext(decoder->width - (s.crop_left + s.crop_right),
                           decoder->height - (s.crop_top + s.crop_bottom), decoder->pix_fmt,
                           encoder->width - (s.pad_left + s.pad_right),
                           encoder->height - (s.pad_top + s.pad_bottom), encoder->pix_fmt,
                           static_cast<int>(flags), nullptr, nullptr, nullptr));
        if (ost.scaler.get() == nullptr) return kFatal;
        ost.scale_src_height = decoder->height - (s.crop_top + s.crop_bottom);
    }
    return kOk;
}

int PrepareAudioEncoding(const EngineSettings& settings, OutputStream& ost, InputStream& ist) {
    const AVCodecContext* encoder = ost.encoder;
    // The file's values and the stated ones reach the resampler, the sample FIFO and the
    // encoder's time base; each is checked here, where a bad one still fails only this run.
    const AVCodecContext* decoder = ist.decoder;
    if (!SoundValuesUsable(ost.report, true, ist.owner_file, ist.stream_no, decoder->sample_rate,
                           decoder->ch_layout.nb_channels, decoder->sample_fmt, false) ||
        !SoundValuesUsable(ost.report, false, ost.owner_file, ost.stream_no, encoder->sample_rate,
                           encoder->ch_layout.nb_channels, encoder->sample_fmt, false))
        return kFatal;
    // Samples wait here in the encoder's format until they make up a whole encoder frame. An
    // encoder without a format cannot open; the codec step reports that.
    if (encoder->sample_fmt != AV_SAMPLE_FMT_NONE && encoder->ch_layout.nb_channels > 0) {
        // The FIFO starts with room for 1024 samples per channel.
        ost.sample_fifo.reset(
            av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, 1024));
        if (ost.sample_fifo.get() == nullptr) return kNoMemory;
    }
    ost.convert_pair = -6;
    // Resampling is needed when the sample rates differ or when the audio sync method is above 1.
    ost.resample_audio =
        encoder->sample_rate != ist.decoder->sample_rate || settings.audio_sync_method > 1;
    // Decoders deliver their own channel layout now; the audio path's resampler mixes it to
    // the output's channel count.
    return kOk;
}

// Two-pass log "<prefix>-<output stream index>.log": pass 1 creates it empty, pass 2 hands its
// content to the encoder.
int PreparePassLog(const EngineSettings& settings, OutputStream& ost, int index) {
    AVCodecContext* encoder = ost.encoder;
    // Streams in neither pass get no log.
    if (!(encoder->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) return kOk;
    const std::string prefix =
        settings.pass_logfilename_prefix.empty() ? "ffmpeg2pass" : settings.pass_logfilename_prefix;
    // Example: no prefix and output stream 0 give "ffmpeg2pass-0.log". The index counts output
    // streams across all output files.
    const std::string name = prefix + "-" + std::to_string(index) + ".log";
    // When both pass flags are set, pass 1 wins and the log is truncated for writing.
    if (encoder->flags & AV_CODEC_FLAG_PASS1) {
        ost.pass_log.reset(std::fopen(name.c_str(), "w"));
        return ost.pass_log.get() != nullptr ? kOk : kFatal;
    }
    const FilePtr file(std::fopen(name.c_str(), "r"));
    if (file == nullptr) return kFatal;
    std::string content;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) content.append(chunk, got);
    auto* buffer = static_cast<char*>(av_malloc(content.size() + 1));
    if (buffer == nullptr) return kFatal;
    std::memcpy(buffer, content.data(), content.size());
    buffer[content.size()] = '\0';
    // Any earlier stats are freed with av_freep before the new av_malloc buffer replaces them.
    av_freep(&encoder->stats_in);
    encoder->stats_in = buffer;
    return kOk;
}

// Stops at the first stream that fails, leaving later streams unprepared.
int PrepareStreams(EngineRun& run) {
    RunTables& t = run.streams;
    for (size_t n = 0; n < t.outputs.size(); ++n) {
        OutputStream& ost = t.outputs[n];
        InputStream& ist = t.inputs[ost.source];
        AVDictionary*& metadata = ost.stream->metadata;
        const AVDictionaryEntry* language =
            av_dict_get(ist.stream->metadata, "language", nullptr, 0);
        // A language the output already has is kept; otherwise the input's is cut to its first
        // three characters, so "english" becomes "eng".
        if (av_dict_get(metadata, "language", nullptr, 0) == nullptr && language != nullptr) {
            av_dict_set(&metadata, "language", std::string(language->value).substr(0, 3).c_str(),
                        0);
        }
        ost.stream->disposition = ist.stream->disposition;

        const bool copy = run.OutputFiles[ost.owner_file].stream_copy[ost.stream_no] != 0;
        int result = kOk;
        if (copy) {
            result = PrepareCopy(run.settings, ost, ist);
        } else {
            if (ist.decoder == nullptr) return kFatal;
            switch (KindOf(ost)) {
                case AVMEDIA_TYPE_AUDIO:
                    result = PrepareAudioEncoding(run.settings, ost, ist);
                    break;
                case AVMEDIA_TYPE_VIDEO:
                    result = PrepareVideoEncoding(run, ost, ist, ost.source);
                    break;
                case AVMEDIA_TYPE_SUBTITLE:
                    // Subtitle encoding needs no preparation here, but it still marks the stream
                    // for decoding and encoding.
                    break;
                default:
                    return kFatal;
            }
            // Set even when preparation failed; the failure is returned just below.
            ost.needs_encoding = 1;
            ist.needs_decoding = 1;
            if (result == kOk) result = PreparePassLog(run.settings, ost, static_cast<int>(n));
        }
        if (result != kOk) return result;
    }
    return kOk;
}

int OpenCodecs(EngineRun& run) {
    RunTables& t = run.streams;
    for (size_t i = 0; i < t.inputs.size(); ++i) {
        InputStream& ist = t.inputs[i];
        if (!ist.needs_decoding) continue;
        const AVCodec* codec = i < run.InputCodecs.size() ? run.InputCodecs[i] : nullptr;
        // A decoder forced by table index wins; otherwise one is looked up by the codec id.
        if (codec == nullptr) codec = avcodec_find_decoder(ist.decoder->codec_id);
        if (codec == nullptr) {
            ReportRunError(&run.report, "Input stream #%d.%d: no decoder for its codec",
                           ist.owner_file, ist.stream_no);
            return kFatal;
        }
        // Set before the decoder opens so that it reads packet times in the stream's time base.
        ist.decoder->pkt_timebase = ist.stream->time_base;
        // -sameq codes each picture at the source's quantiser, which decoders export on request.
        if (run.settings.same_quality && KindOf(ist) == AVMEDIA_TYPE_VIDEO)
            ist.decoder->export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
        if (avcodec_open2(ist.decoder, codec, nullptr) < 0) {
            ReportRunError(&run.report, "Error while opening decoder for input stream #%d.%d",
                           ist.owner_file, ist.stream_no);
            return kFatal;
        }
    }
    for (size_t n = 0; n < t.outputs.size(); ++n) {
        OutputStream& ost = t.outputs[n];
        if (!ost.needs_encoding) continue;
        AVCodecContext* encoder = ost.encoder;
        const AVCodec* codec = n < run.OutputCodecs.size() ? run.OutputCodecs[n] : nullptr;
        if (codec == nullptr) codec = avcodec_find_encoder(encoder->codec_id);
        if (codec == nullptr) {
            ReportRunError(&run.report, "Output stream #%d.%d: no encoder for its codec",
                           ost.owner_file, ost.stream_no);
            return kFatal;
        }
        if (KindOf(ost) == AVMEDIA_TYPE_SUBTITLE) {
            // Subtitle encoders work in microseconds (AV_TIME_BASE_Q).
            encoder->time_base = AV_TIME_BASE_Q;
            // Text subtitle encoders start from the decoder's style header.
            const AVCodecContext* decoder = t.inputs[ost.source].decoder;
            if (decoder->subtitle_header != nullptr && encoder->subtitle_header == nullptr) {
                // One zero byte more than the header's size, left by av_mallocz, ends the copy as
                // a string. A header the encoder already has is kept.
                encoder->subtitle_header =
                    static_cast<uint8_t*>(av_mallocz(decoder->subtitle_header_size + 1));
                if (encoder->subtitle_header == nullptr) return kFatal;
                std::memcpy(encoder->subtitle_header, decoder->subtitle_header,
                            decoder->subtitle_header_size);
                encoder->subtitle_header_size = decoder->subtitle_header_size;
            }
        }
        if (OpenEncoder(encoder, codec) < 0) {
            ReportRunError(&run.report,
                           "Error while opening encoder for output stream #%d.%d - maybe "
                           "incorrect parameters such as bit_rate, rate, width or height",
                           ost.owner_file, ost.stream_no);
            return kFatal;
        }
        // The stream's parameters come from the open encoder (its extradata included).
        if (avcodec_parameters_from_context(ost.stream->codecpar, encoder) < 0) return kFatal;
        ost.stream->time_base = encoder->time_base;
    }
    // Reached only when every codec opened: every input stream starts at time 0 with no expected
    // time and its start flag set.
    for (InputStream& ist : t.inputs) {
        ist.current_pts = 0;
        ist.expected_pts = AV_NOPTS_VALUE;
        ist.at_start = 1;
    }
    return kOk;
}

int CopyMetadata(EngineRun& run) {
    // Only these ten keys are copied; any other metadata of the input file is not.
    static const char* const kKeys[] = {"title", "author", "artist", "copyright", "comment",
                                        "album", "date",   "year",   "track",     "genre"};
    for (const MetadataMap& map : run.MetadataMaps) {
        if (map.out_file < 0 || map.out_file >= static_cast<int>(run.OutputFiles.size()) ||
            map.in_file < 0 || map.in_file >= static_cast<int>(run.InputFiles.size())) {
            // A map naming a missing input or output file fails the whole set-up with kNoMemory.
            return kNoMemory;
        }
        AVFormatContext* output = run.OutputFiles[map.out_file].container.get();
        const AVFormatContext* input = run.InputFiles[map.in_file].container.get();
        for (const char* key : kKeys) {
            const AVDictionaryEntry* entry = av_dict_get(input->metadata, key, nullptr, 0);
            // Maps apply in order, so a later map's value replaces an earlier one for the same
            // key.
            if (entry != nullptr) av_dict_set(&output->metadata, key, entry->value, 0);
        }
    }
    return kOk;
}

int OpenFilterChains(EngineRun& run) {
    RunTables& t = run.streams;
    for (OutputStream& ost : t.outputs) {
        // Streams beyond the filter-name table's bounds get no bitstream-filter chain.
        if (ost.owner_file >= kMaxFiles || ost.stream_no >= kMaxFileStreams) continue;
        const std::vector<std::string>& names = run.BitstreamFilters[ost.owner_file][ost.stream_no];
        if (!names.empty() && OpenBitstreamFilters(ost, names) < 0) return kFatal;
    }
    return kOk;
}

}  // namespace

int SetUpStreams(EngineRun& run) {
    // Starts from empty tables, so a second set-up in the same run rebuilds every record instead
    // of appending. Each step runs only when all earlier ones returned kOk, and the first failing
    // code is returned. MapStreams needs the tables, PrepareStreams needs each output's source,
    // and OpenCodecs relies on the needs_decoding and needs_encoding flags that PrepareStreams
    // sets.
    run.streams = RunTables{};
    int result = BuildTables(run);
    if (result == kOk) result = MapStreams(run);
    if (result == kOk) result = PrepareStreams(run);
    if (result == kOk) result = OpenCodecs(run);
    if (result == kOk) result = OpenFilterChains(run);
    if (result == kOk) result = CopyMetadata(run);
    return result;
}

}  // namespace engine
