/*
 * Creates one output file for the run from the settings the option parser has gathered so far. It
 * picks the muxer (forced, or guessed from the name, with "-" meaning "pipe:") and allocates the
 * container. It then adds at most one video, one audio and one subtitle stream, or, for an ffm
 * muxer at an http address, one stream per stream of the server's feed. Every stream goes through
 * AddStream, which appends an encoder context and a copy flag so that entry n matches stream n. It
 * also pushes one entry to run.OutputCodecs. After each stream, its per-stream settings are reset,
 * and at the end the forced formats are cleared, so the next output file starts from the defaults.
 * The entry joins run.OutputFiles before the file is opened and the muxer options are set.
 */
#include "ffmpeg/output.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <ctime>
#include <memory>

#include "ffmpeg/audio.h"
#include "ffmpeg/generic_options.h"
#include "ffmpeg/run_report.h"
#include "ffmpeg/stream_info.h"

namespace engine {
namespace {

// Container texts longer than this are cut with substr before they are stored.
constexpr size_t kMaxContainerText = 511;
// A genre of 40 characters keeps its first 31.
constexpr size_t kMaxGenreText = 31;
// A language such as "english" is stored as "eng".
constexpr size_t kMaxLanguage = 3;
// The longest picture side an output may have (the libraries' own limit is about this).
constexpr int64_t kMaxPictureSide = 32768;

// The run's codec defaults of a media type, or null.
AVCodecContext* CodecDefaultsOf(const EngineRun& run, AVMediaType type) {
    // Only media types 0 to 4 are looked up; any other value, such as AVMEDIA_TYPE_UNKNOWN (-1),
    // gives null.
    return type >= 0 && type < 5 ? run.CodecDefaults[type].get() : nullptr;
}

void ApplyCodecDefaults(EngineRun& run, AVCodecContext* encoder, AVMediaType type, int kindFlag) {
    if (AVCodecContext* defaults = CodecDefaultsOf(run, type)) {
        // Copies the run's per-type defaults, which the generic options filled, onto the encoder.
        // Only options flagged for this media type and for encoding are copied. Any field the
        // stream code assigns after this call overrides what a generic option set.
        ApplyOptionsToContext(run, encoder, defaults, kindFlag | AV_OPT_FLAG_ENCODING_PARAM);
    }
}

// Adds the next stream to the container with its own encoder context (made for `codec`, so
// the codec's private options can be set on it) and hands it the waiting filter chain.
AVStream* AddStream(EngineRun& run, OutputFileEntry& output, const AVCodec* codec, AVMediaType type,
                    std::vector<std::string>& waitingFilters, bool streamCopy) {
    // The stream is created without a codec; its index is its position in the container.
    AVStream* stream = avformat_new_stream(output.container.get(), nullptr);
    if (stream == nullptr) return nullptr;
    // The context is made for `codec`, which is null in copy mode or when no encoder was found.
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    if (encoder == nullptr) return nullptr;
    // The encoders and stream_copy lists grow together with the container's streams, so their n-th
    // entries belong to stream n.
    output.encoders.emplace_back(encoder);
    output.stream_copy.push_back(streamCopy ? 1 : 0);
    encoder->codec_type = type;

    // The output is pushed to run.OutputFiles only after its streams exist, so the current count
    // is this output's own index.
    const size_t file = run.OutputFiles.size();
    const int number = stream->index;
    // Filters for positions beyond the table are dropped, but they are still cleared below.
    if (file < kMaxFiles && number < kMaxFileStreams) {
        run.BitstreamFilters[file][number] = waitingFilters;
    }
    // Clearing the list means bitstream filters given before this stream apply only to it.
    waitingFilters.clear();
    return stream;
}

// The encoder named `name`, or null when there is none of that kind.
const AVCodec* EncoderByName(const std::string& name, AVMediaType type) {
    // A name that belongs to an encoder of another media type, such as an audio codec given to
    // -vcodec, is treated as no encoder.
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    return codec != nullptr && codec->type == type ? codec : nullptr;
}

AVCodecID GuessCodec(const AVFormatContext* container, AVMediaType type) {
    // The guess uses the muxer and the output's url, for example its extension.
    return av_guess_codec(container->oformat, nullptr, container->url, nullptr, type);
}

// Muxers with AVFMT_GLOBALHEADER store codec headers once, in the container header.
bool WantsGlobalHeader(const AVFormatContext* container) {
    return (container->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

// The language is cleared even when it is empty, so -alang or -slang applies only to the next
// stream made.
void SetLanguage(AVStream* stream, std::string& language) {
    if (!language.empty()) {
        av_dict_set(&stream->metadata, "language", language.substr(0, kMaxLanguage).c_str(), 0);
    }
    language.clear();
}

// "start,end,q/start,end,q..." of -rc_override. False when a part has fewer than three numbers.
bool ParseRateControlOverrides(const std::string& text, AVCodecContext* encoder) {
    // Each '/'-separated part becomes one RcOverride. An empty part, such as one after a trailing
    // "/", fails the sscanf and rejects the whole value.
    std::vector<RcOverride> entries;
    size_t begin = 0;
    while (begin <= text.size()) {
        const size_t end = text.find('/', begin);
        const std::string part =
            text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        int start = 0, stop = 0, q = 0;
        if (std::sscanf(part.c_str(), "%d,%d,%d", &start, &stop, &q) != 3) return false;
        // A frame range that ends before it starts or before the first frame is no range; a
        // quality factor beyond 1000 times the rate no encoder's rate control can use.
        if (start < 0 || stop < start || q < -100000) return false;
        RcOverride entry{};
        entry.start_frame = start;
        entry.end_frame = stop;
        // A positive q is a fixed quantizer. Zero or a negative q gives a quality factor of
        // -q/100, so "0,99,-150" gives qscale 0 and factor 1.5 for frames 0 to 99.
        if (q > 0) {
            entry.qscale = q;
            entry.quality_factor = 1.0f;
        } else {
            entry.qscale = 0;
            entry.quality_factor = static_cast<float>(-static_cast<int64_t>(q)) / 100.0f;
        }
        entries.push_back(entry);
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    // The table is allocated with av_malloc, which av_freep can release. It holds at least one
    // entry, because an empty part returns false earlier.
    auto* table = static_cast<RcOverride*>(av_malloc_array(entries.size(), sizeof(RcOverride)));
    if (table == nullptr) return false;
    std::memcpy(table, entries.data(), entries.size() * sizeof(RcOverride));
    // Any earlier table is released before the new one replaces it.
    av_freep(&encoder->rc_override);
    encoder->rc_override = table;
    encoder->rc_override_count = static_cast<int>(entries.size());
    return true;
}

// The encoder context owns its matrices (avcodec_free_context frees them).
uint16_t* CopyMatrix(const std::vector<uint16_t>& matrix) {
    // Callers copy only matrices of exactly 64 coefficients, which is the size read here.
    auto* copy = static_cast<uint16_t*>(av_malloc(64 * sizeof(uint16_t)));
    if (copy != nullptr) std::memcpy(copy, matrix.data(), 64 * sizeof(uint16_t));
    return copy;
}

void SetChannels(AVCodecContext* encoder, int channels, int64_t layoutMask) {
    // The old layout is released before it is replaced.
    av_channel_layout_uninit(&encoder->ch_layout);
    // A layout that does not describe the channel count would make the encoder refuse to open.
    if (layoutMask != 0 && __builtin_popcountll(static_cast<uint64_t>(layoutMask)) == channels) {
        // Example: a two-bit mask with 2 channels is used as given; the same mask with 6 channels
        // gives the default six-channel layout instead.
        av_channel_layout_from_mask(&encoder->ch_layout, static_cast<uint64_t>(layoutMask));
    } else {
        av_channel_layout_default(&encoder->ch_layout, channels);
    }
}

// The setting when the encoder takes it, else the encoder's first supported format.
template <typename Format>
Format SupportedFormat(Format wanted, const Format* supported, Format end) {
    // A null list means the encoder lists no formats, so the wanted one is kept.
    if (supported == nullptr) return wanted;
    // The list ends at the sentinel `end`. If the wanted format is not found, the first listed
    // format is used instead.
    for (const Format* f = supported; *f != end; ++f) {
        if (*f == wanted) return wanted;
    }
    return supported[0];
}

// Sets `name` on the muxer's own options when the muxer has such an option.
void SetMuxerOption(AVFormatContext* container, const char* name, int64_t value) {
    // The muxer's private class is checked first, so muxers without the option are left untouched.
    if (container->priv_data != nullptr &&
        av_opt_find(container->priv_data, name, nullptr, 0, 0) != nullptr) {
        av_opt_set_int(container->priv_data, name, value, 0);
    }
}

void SetContainerTexts(EngineRun& run, AVFormatContext* container) {
    struct Text {
        const std::string& value;
        size_t limit;
        const char* key;
    };
    // The author is written twice, under both keys.
    const Text texts[] = {
        {run.settings.title, kMaxContainerText, "title"},
        // Muxers of today read the author as "artist" (RIFF, ID3) or "author" (ASF).
        {run.settings.author, kMaxContainerText, "artist"},
        {run.settings.author, kMaxContainerText, "author"},
        {run.settings.copyright, kMaxContainerText, "copyright"},
        {run.settings.comment, kMaxContainerText, "comment"},
        {run.settings.album, kMaxContainerText, "album"},
        {run.settings.genre, kMaxGenreText, "genre"},
    };
    // Only non-empty settings are written, each cut to its limit.
    for (const Text& text : texts) {
        if (!text.value.empty()) {
            av_dict_set(&container->metadata, text.key, text.value.substr(0, text.limit).c_str(),
                        0);
        }
    }
    // rec_timestamp is in seconds since the epoch; 0 means none was given. It is converted in UTC.
    if (run.settings.rec_timestamp != 0) {
        // The containers of today take their recording date from "creation_time".
        const time_t seconds = static_cast<time_t>(run.settings.rec_timestamp);
        struct tm utc {};
        char text[64];
        if (gmtime_r(&seconds, &utc) != nullptr &&
            std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc) > 0) {
            av_dict_set(&container->metadata, "creation_time", text, 0);
        }
    }
}

// Formats that write one file per picture. The image-sequence muxer no longer says so in
// its flags (it now fails only at the second picture), but a name without a picture number
// is refused before anything is written, as it always was.
bool NeedsPictureNumber(const AVOutputFormat* format) {
    // image2 is matched by name, since its flags no longer include AVFMT_NEEDNUMBER.
    return (format->flags & AVFMT_NEEDNUMBER) || std::strcmp(format->name, "image2") == 0;
}

}  // namespace

// The sample aspect is the display aspect times height divided by width, reduced to a fraction
// with terms of at most 255.
AVRational SampleAspectFor(float aspect, int width, int height) {
    // A missing, NaN or negative aspect, or a zero size, gives 0/1 (unknown). Example: aspect 2.0
    // at 640x480 gives 2*480/640 = 1.5, which is 3/2.
    if (!(aspect > 0) || width <= 0 || height <= 0) return AVRational{0, 1};
    return av_d2q(static_cast<double>(aspect) * height / width, 255);
}

InputKinds CheckInputKinds(const EngineRun& run) {
    InputKinds kinds;
    // Inputs whose container failed to open are skipped.
    for (const InputFileEntry& input : run.InputFiles) {
        if (input.container == nullptr) continue;
        for (unsigned i = 0; i < input.container->nb_streams; ++i) {
            switch (input.container->streams[i]->codecpar->codec_type) {
                case AVMEDIA_TYPE_VIDEO:
                    kinds.video = true;
                    break;
                case AVMEDIA_TYPE_AUDIO:
                    kinds.audio = true;
                    break;
                case AVMEDIA_TYPE_SUBTITLE:
                    kinds.subtitle = true;
                    break;
                default:
                    break;
            }
        }
    }
    return kinds;
}

int NewVideoStream(EngineRun& run, OutputFileEntry& output) {
    const NextOutputValues& values = run.next_output;  // what the output inherits
    AVFormatContext* container = output.container.get();
    // In copy mode no encoder is chosen; only the aspect and header flags are set below.
    const bool copy = run.settings.video_stream_copy != 0;
    const AVCodec* codec = nullptr;
    const AVCodec* forced = nullptr;
    AVCodecID codecId = AV_CODEC_ID_NONE;
    if (!copy) {
        if (!run.settings.video_codec_name.empty()) {
            // A missing or non-video encoder name makes the whole output fail, with no message
            // here.
            forced = codec = EncoderByName(run.settings.video_codec_name, AVMEDIA_TYPE_VIDEO);
            if (codec == nullptr) return kFatal;
            codecId = codec->id;
        } else {
            codecId = GuessCodec(container, AVMEDIA_TYPE_VIDEO);
            // This may be null when no encoder exists for the guessed id; the code below then
            // keeps the requested pixel format.
            codec = avcodec_find_encoder(codecId);
        }
    }
    AVStream* stream = AddStream(run, output, codec, AVMEDIA_TYPE_VIDEO,
                                 run.settings.video_bitstream_filters, copy);
    if (stream == nullptr) return kFatal;
    AVCodecContext* encoder = output.encoders.back().get();
    AVCodecContext* defaults = CodecDefaultsOf(run, AVMEDIA_TYPE_VIDEO);

    encoder->thread_count = run.settings.thread_count;
    if (run.settings.video_codec_tag != 0) encoder->codec_tag = run.settings.video_codec_tag;
    // vglobal bit 1 forces global headers, 0 follows the muxer, and bit 2 adds local headers. So
    // -vglobal 3 sets both. The defaults get the same flags.
    if ((run.settings.video_global_header & 1) ||
        (run.settings.video_global_header == 0 && WantsGlobalHeader(container))) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (defaults != nullptr) defaults->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (run.settings.video_global_header & 2) {
        encoder->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
        if (defaults != nullptr) defaults->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    }

    if (copy) {
        encoder->sample_aspect_ratio = stream->sample_aspect_ratio =
            SampleAspectFor(values.frame_aspect_ratio, values.frame_width, values.frame_height);
    } else {
        AVRational rate = values.frame_rate;
        // Without -r the rate is 25 frames per second.
        if (rate.num == 0) rate = AVRational{25, 1};
        encoder->codec_id = codecId;
        ApplyCodecDefaults(run, encoder, AVMEDIA_TYPE_VIDEO, AV_OPT_FLAG_VIDEO_PARAM);
        // Unless -force_fps is given, a codec with a fixed list of rates gets the listed rate
        // nearest to the requested one.
        if (codec != nullptr && codec->supported_framerates != nullptr && !run.settings.force_fps) {
            rate = codec->supported_framerates[av_find_nearest_q_idx(rate,
                                                                     codec->supported_framerates)];
        }
        // The time base is the inverse of the rate: 25/1 gives 1/25.
        encoder->time_base = AVRational{rate.den, rate.num};
        encoder->framerate = rate;
        // Sizes from the options and the source, summed where they cannot overflow.
        const int64_t width =
            int64_t{values.frame_width} + run.settings.pad_left + run.settings.pad_right;
        const int64_t height =
            int64_t{values.frame_height} + run.settings.pad_top + run.settings.pad_bottom;
        if (width < 0 || width > kMaxPictureSide || height < 0 || height > kMaxPictureSide) {
            ReportRunError(&run.report, "The picture size %lldx%lld with its pad bands is out of range",
                           static_cast<long long>(width), static_cast<long long>(height));
            return kFatal;
        }
        encoder->width = static_cast<int>(width);
        encoder->height = static_cast<int>(height);
        // The aspect is computed on the padded size.
        encoder->sample_aspect_ratio = stream->sample_aspect_ratio =
            SampleAspectFor(values.frame_aspect_ratio, encoder->width, encoder->height);
        encoder->pix_fmt =
            SupportedFormat(static_cast<AVPixelFormat>(values.frame_pix_fmt),
                            codec != nullptr ? codec->pix_fmts : nullptr, AV_PIX_FMT_NONE);
        // A GOP size of 0 makes every frame intra.
        if (run.settings.intra_only) encoder->gop_size = 0;
        if (run.settings.video_qscale != 0 || run.settings.same_quality) {
            encoder->flags |= AV_CODEC_FLAG_QSCALE;
            // With -sameq and no -qscale, video_qscale is 0, so global_quality is 0.
            encoder->global_quality = static_cast<int>(FF_QP2LAMBDA * run.settings.video_qscale);
        }
        // Only a full 64-entry matrix replaces the encoder's own.
        if (run.settings.intra_matrix.size() == 64) {
            av_freep(&encoder->intra_matrix);
            encoder->intra_matrix = CopyMatrix(run.settings.intra_matrix);
        }
        if (run.settings.inter_matrix.size() == 64) {
            av_freep(&encoder->inter_matrix);
            encoder->inter_matrix = CopyMatrix(run.settings.inter_matrix);
        }
        encoder->thread_count = run.settings.thread_count;
        if (!run.settings.rc_override.empty() &&
            !ParseRateControlOverrides(run.settings.rc_override, encoder)) {
            ReportRunError(&run.report, "-rc_override: bad value '%s'", run.settings.rc_override.c_str());
            return kFatal;
        }
        // An encoder with no initial occupancy gets three quarters of its buffer, computed in
        // int64: a buffer of 2000000 gives 1500000.
        if (encoder->rc_initial_buffer_occupancy == 0) {
            encoder->rc_initial_buffer_occupancy =
                static_cast<int>(int64_t{encoder->rc_buffer_size} * 3 / 4);
        }
        // -me_threshold has no encoder field any more; it is accepted and has no effect.
        // The encoders count the DC precision from 8 bits; the libraries take 0 to 24 bits.
        if (run.settings.intra_dc_precision < 0 || run.settings.intra_dc_precision > 24) {
            ReportRunError(&run.report, "-dc %d is out of range (0 to 24 bits)",
                           run.settings.intra_dc_precision);
            return kFatal;
        }
        encoder->intra_dc_precision = run.settings.intra_dc_precision - 8;
        if (run.settings.do_psnr) encoder->flags |= AV_CODEC_FLAG_PSNR;
        // A pass number other than 1 or 2 sets neither pass flag.
        if (run.settings.do_pass == 1) encoder->flags |= AV_CODEC_FLAG_PASS1;
        if (run.settings.do_pass == 2) encoder->flags |= AV_CODEC_FLAG_PASS2;
    }

    // Records the forced encoder per stream, in stream order; it is null when the codec was
    // guessed or copied.
    run.OutputCodecs.push_back(forced);
    // These settings are reset so the next output file decides its own video stream.
    run.settings.video_disable = 0;
    run.settings.video_codec_name.clear();
    run.settings.video_stream_copy = 0;
    return kOk;
}

int NewAudioStream(EngineRun& run, OutputFileEntry& output) {
    const NextOutputValues& values = run.next_output;  // what the output inherits
    AVFormatContext* container = output.container.get();
    const bool copy = run.settings.audio_stream_copy != 0;
    const AVCodec* codec = nullptr;
    const AVCodec* forced = nullptr;
    AVCodecID codecId = AV_CODEC_ID_NONE;
    if (!copy) {
        if (!run.settings.audio_codec_name.empty()) {
            forced = codec = EncoderByName(run.settings.audio_codec_name, AVMEDIA_TYPE_AUDIO);
            if (codec == nullptr) return kFatal;
            codecId = codec->id;
        } else {
            codecId = GuessCodec(container, AVMEDIA_TYPE_AUDIO);
            codec = avcodec_find_encoder(codecId);
        }
    }
    AVStream* stream = AddStream(run, output, codec, AVMEDIA_TYPE_AUDIO,
                                 run.settings.audio_bitstream_filters, copy);
    if (stream == nullptr) return kFatal;
    AVCodecContext* encoder = output.encoders.back().get();

    encoder->thread_count = run.settings.thread_count;
    if (run.settings.audio_codec_tag != 0) encoder->codec_tag = run.settings.audio_codec_tag;
    // Audio follows only the muxer's global-header flag; there is no audio counterpart of
    // -vglobal.
    if (WantsGlobalHeader(container)) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (AVCodecContext* defaults = CodecDefaultsOf(run, AVMEDIA_TYPE_AUDIO)) {
            defaults->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
    }

    if (copy) {
        // A copy gets a layout from the channel count only.
        SetChannels(encoder, values.audio_channels, 0);
    } else {
        ApplyCodecDefaults(run, encoder, AVMEDIA_TYPE_AUDIO, AV_OPT_FLAG_AUDIO_PARAM);
        encoder->codec_id = codecId;
        // -99999 is the setting's default; any larger -aq turns on fixed-quality encoding.
        if (run.settings.audio_qscale > -99999.0f) {
            encoder->flags |= AV_CODEC_FLAG_QSCALE;
            encoder->global_quality = static_cast<int>(FF_QP2LAMBDA * run.settings.audio_qscale);
        }
        encoder->thread_count = run.settings.thread_count;
        // The mask is used only when its bit count matches the channel count.
        SetChannels(encoder, values.audio_channels, values.channel_layout);
        encoder->sample_fmt =
            SupportedFormat(static_cast<AVSampleFormat>(values.audio_sample_fmt),
                            codec != nullptr ? codec->sample_fmts : nullptr, AV_SAMPLE_FMT_NONE);
    }
    run.OutputCodecs.push_back(forced);
    // The source's rate, for an encoder that takes only some rates (MP3: 8000 to 48000 Hz),
    // becomes the listed rate nearest to it; a rate given by the option string is the
    // encoder's to accept or refuse, and a copy keeps the source's rate as it is.
    encoder->sample_rate = copy || values.audio_sample_rate_given
                               ? values.audio_sample_rate
                               : NearestSupportedSampleRate(codec, values.audio_sample_rate);
    // One tick per sample: 44100 Hz gives a time base of 1/44100.
    encoder->time_base = AVRational{1, encoder->sample_rate};
    SetLanguage(stream, run.settings.audio_language);

    run.settings.audio_disable = 0;
    run.settings.audio_codec_name.clear();
    run.settings.audio_stream_copy = 0;
    return kOk;
}

int NewSubtitleStream(EngineRun& run, OutputFileEntry& output) {
    const bool copy = run.settings.subtitle_stream_copy != 0;
    const AVCodec* codec = nullptr;
    // Without -scodec no encoder is guessed, so the codec stays null and its id is
    // AV_CODEC_ID_NONE.
    if (!copy && !run.settings.subtitle_codec_name.empty()) {
        codec = EncoderByName(run.settings.subtitle_codec_name, AVMEDIA_TYPE_SUBTITLE);
        if (codec == nullptr) return kFatal;
    }
    AVStream* stream = AddStream(run, output, codec, AVMEDIA_TYPE_SUBTITLE,
                                 run.settings.subtitle_bitstream_filters, copy);
    if (stream == nullptr) return kFatal;
    AVCodecContext* encoder = output.encoders.back().get();
    if (!copy) {
        ApplyCodecDefaults(run, encoder, AVMEDIA_TYPE_SUBTITLE, AV_OPT_FLAG_SUBTITLE_PARAM);
        encoder->codec_id = codec != nullptr ? codec->id : AV_CODEC_ID_NONE;
    }
    // A copied stream records null, like a guessed one in the other stream kinds.
    run.OutputCodecs.push_back(copy ? nullptr : codec);
    SetLanguage(stream, run.settings.subtitle_language);

    run.settings.subtitle_disable = 0;
    run.settings.subtitle_codec_name.clear();
    run.settings.subtitle_stream_copy = 0;
    return kOk;
}

// Opens the feed at `url` as an input and adds one output stream per feed stream, with the feed's
// codec parameters and time base. Copy mode comes from the per-type copy settings. Streams get no
// bitstream filters, so the run's waiting filter lists are left alone.
int ReadServerStreams(EngineRun& run, OutputFileEntry& output, const std::string& url) {
    AVFormatContext* feed = nullptr;
    const int opened = avformat_open_input(&feed, url.c_str(), nullptr, nullptr);
    if (opened < 0) return opened;
    // The closer closes the feed on every return path, including the early error returns.
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> closer(&feed,
                                                                          avformat_close_input);
    for (unsigned i = 0; i < feed->nb_streams; ++i) {
        const AVCodecParameters* source = feed->streams[i]->codecpar;
        const bool copy =
            (source->codec_type == AVMEDIA_TYPE_AUDIO && run.settings.audio_stream_copy) ||
            (source->codec_type == AVMEDIA_TYPE_VIDEO && run.settings.video_stream_copy);
        std::vector<std::string> noFilters;
        AVStream* stream = AddStream(run, output, avcodec_find_encoder(source->codec_id),
                                     source->codec_type, noFilters, copy);
        // Failure of AddStream is reported as an out-of-memory error.
        if (stream == nullptr) return AVERROR(ENOMEM);
        AVCodecContext* encoder = output.encoders.back().get();
        const int filled = avcodec_parameters_to_context(encoder, source);
        if (filled < 0) return filled;
        stream->time_base = feed->streams[i]->time_base;
        // A thread count of 0 or less becomes 1.
        encoder->thread_count = run.settings.thread_count > 0 ? run.settings.thread_count : 1;
        run.OutputCodecs.push_back(nullptr);
    }
    return 0;
}

int OpenOutputFile(EngineRun& run, const char* path) {
    // "-" is written through the pipe protocol.
    const std::string filename = std::strcmp(path, "-") == 0 ? "pipe:" : path;
    const AVOutputFormat* format = run.settings.ForcedOutputFormat;
    // Without -f the muxer is guessed from the file name.
    if (format == nullptr) format = av_guess_format(nullptr, filename.c_str(), nullptr);
    if (format == nullptr) {
        ReportRunError(&run.report, "Unable to find a suitable output format for '%s'",
                       QuotedName(filename).c_str());
        return kFatal;
    }

    // Until it is registered in run.OutputFiles, the entry owns what the set-up made.
    OutputFileEntry output;
    AVFormatContext* container = nullptr;
    if (avformat_alloc_output_context2(&container, format, nullptr, filename.c_str()) < 0) {
        return kFatal;
    }
    // From here `output` owns the container until the entry is moved into the run.
    output.container.reset(container);

    // An ffm muxer writing to an http address takes its streams from the server instead of from
    // the options.
    if (std::strcmp(format->name, "ffm") == 0 && filename.rfind("http:", 0) == 0) {
        const int read = ReadServerStreams(run, output, filename);
        if (read < 0) {
            ReportOpenError(&run.report, read, filename.c_str());
            return kFatal;
        }
    } else {
        // A stream kind is used when the muxer has a default codec for it, or when its codec was
        // named or copied. With inputs present, it also needs an input stream of that kind, and
        // -vn/-an/-sn always override. Example: "out.wav" with a video input gets no video stream
        // unless -vcodec is given.
        bool useVideo = format->video_codec != AV_CODEC_ID_NONE || run.settings.video_stream_copy ||
                        !run.settings.video_codec_name.empty();
        bool useAudio = format->audio_codec != AV_CODEC_ID_NONE || run.settings.audio_stream_copy ||
                        !run.settings.audio_codec_name.empty();
        bool useSubtitle = format->subtitle_codec != AV_CODEC_ID_NONE ||
                           run.settings.subtitle_stream_copy ||
                           !run.settings.subtitle_codec_name.empty();
        if (!run.InputFiles.empty()) {
            const InputKinds kinds = CheckInputKinds(run);
            useVideo = useVideo && kinds.video;
            useAudio = useAudio && kinds.audio;
            useSubtitle = useSubtitle && kinds.subtitle;
        }
        if (run.settings.video_disable) useVideo = false;
        if (run.settings.audio_disable) useAudio = false;
        if (run.settings.subtitle_disable) useSubtitle = false;

        // The call order fixes the stream indices: video first, then audio, then subtitle.
        if (useVideo && NewVideoStream(run, output) != kOk) return kFatal;
        if (useAudio && NewAudioStream(run, output) != kOk) return kFatal;
        if (useSubtitle && NewSubtitleStream(run, output) != kOk) return kFatal;
        // Container metadata is written only in this branch; server feeds get none.
        SetContainerTexts(run, container);
    }

    // From here on the run releases the container, also when the set-up fails.
    run.OutputFiles.push_back(std::move(output));

    // Checked after registration, so the run releases the container. "img.png" fails with image2,
    // while "img%03d.png" passes.
    if (NeedsPictureNumber(format) && !av_filename_number_test(container->url)) {
        ReportOpenError(&run.report, AVERROR(EDOM), container->url);
        return kFatal;
    }
    // Muxers flagged AVFMT_NOFILE do their own I/O and skip opening the file here.
    if (!(format->flags & AVFMT_NOFILE)) {
        // A folder that is not there, not writable or full says why.
        const int opened = avio_open(&container->pb, container->url, AVIO_FLAG_WRITE);
        if (opened < 0) {
            ReportWriteError(&run.report, opened, container->url, "could not create the output");
            return kFatal;
        }
    }

    // The muxers of today no longer take a separate parameter step. The demuxer preload now
    // lives only in the MPEG muxers' own "preload" option, and the loop count in the GIF
    // muxer's "loop". Computed in double: 0.7 held as a float gives 699999 µs, as it always has.
    container->max_delay =
        static_cast<int>(static_cast<double>(run.settings.mux_max_delay) * 1000000);
    // Only muxers that have a "preload" option receive it.
    SetMuxerOption(container, "preload",
                   static_cast<int64_t>(static_cast<double>(run.settings.mux_preload) * 1000000));
    SetMuxerOption(container, "loop", run.settings.loop_output);
    if (run.FormatDefaults.get() != nullptr) {
        // Generic format options are applied last, after the values set just above.
        ApplyOptionsToContext(run, container, run.FormatDefaults.get(), AV_OPT_FLAG_ENCODING_PARAM);
    }

    // Clearing the forced formats keeps -f from carrying over to the next input or output.
    run.settings.ForcedOutputFormat = nullptr;
    run.settings.ForcedInputFormat = nullptr;
    return kOk;
}

}  // namespace engine
