// The handlers of the option table: formats, inputs and maps, times and numbers, the video
// picture, codecs and streams.
#include "ffmpeg/option_handlers.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "ffmpeg/generic_options.h"
#include "ffmpeg/input.h"
#include "ffmpeg/options.h"

namespace engine::handlers {

// ---------------------------------------------------------------------------------------------
// Handlers of the exit rows and of formats, inputs and maps.

int ShowNothing(const char*) { return 0; }

void PrintLibraryVersion(const char* name, unsigned built, unsigned loaded) {
    std::printf("%slib%-10s %2d.%2d.%2d / %2d.%2d.%2d\n", "", name, built >> 16, (built >> 8) & 255,
                built & 255, loaded >> 16, (loaded >> 8) & 255, loaded & 255);
}

// The libraries the engine is linked with: the version built against, then the loaded one.
int ShowVersion(const char*) {
    PrintLibraryVersion("avutil", LIBAVUTIL_VERSION_INT, avutil_version());
    PrintLibraryVersion("avcodec", LIBAVCODEC_VERSION_INT, avcodec_version());
    PrintLibraryVersion("avformat", LIBAVFORMAT_VERSION_INT, avformat_version());
    PrintLibraryVersion("swscale", LIBSWSCALE_VERSION_INT, swscale_version());
    PrintLibraryVersion("swresample", LIBSWRESAMPLE_VERSION_INT, swresample_version());
    std::fflush(stdout);
    return 0;
}

int OptFormat(const char* argument) {
    const char* name = argument;
    if (std::strcmp(name, "pgmyuv") == 0) {
        Settings.image_sequence_compat = 1;
        name = "image2";
    }
    Settings.ForcedInputFormat = av_find_input_format(name);
    Settings.ForcedOutputFormat = av_guess_format(name, nullptr, nullptr);
    return 0;
}

// An input past the tables' limit is reported by OpenInputFile; the run then ends, since
// converting without it would silently leave out a source the string names.
int OptInput(const char* argument) {
    const bool full = Run.InputFiles.size() >= static_cast<size_t>(kMaxFiles);
    const int result = OpenInputFile(argument);
    if (full) RequestExit(1);
    return result;
}

// Reads a base-0 number and skips the one separator character after it, whatever it is.
long ReadNumberAndSeparator(const char*& cursor) {
    char* end = nullptr;
    const long value = std::strtol(cursor, &end, 0);
    cursor = end;
    if (*cursor != '\0') ++cursor;
    return value;
}

int OptMap(const char* argument) {
    if (Run.StreamMaps.size() >= static_cast<size_t>(kMaxStreamMaps)) return kRejected;
    StreamMap map;
    const char* cursor = argument;
    map.file_index = static_cast<int>(ReadNumberAndSeparator(cursor));
    map.stream_index = static_cast<int>(ReadNumberAndSeparator(cursor));
    if (*cursor != '\0') {
        map.sync_file_index = static_cast<int>(ReadNumberAndSeparator(cursor));
        map.sync_stream_index = static_cast<int>(ReadNumberAndSeparator(cursor));
    } else {
        map.sync_file_index = map.file_index;
        map.sync_stream_index = map.stream_index;
    }
    Run.StreamMaps.push_back(map);
    return 0;
}

int OptMapMetaData(const char* argument) {
    if (Run.MetadataMaps.size() >= static_cast<size_t>(kMaxFiles)) return kRejected;
    MetadataMap map;
    const char* cursor = argument;
    map.out_file = static_cast<int>(ReadNumberAndSeparator(cursor));
    map.in_file = static_cast<int>(ReadNumberAndSeparator(cursor));
    Run.MetadataMaps.push_back(map);
    return 0;
}

// Scale of a stream of the input that the next "-i" opens.
int OptInputTimestampScale(const char* argument) {
    const char* cursor = argument;
    const long stream = ReadNumberAndSeparator(cursor);
    const double scale = std::strtod(cursor, nullptr);
    const size_t file = Run.InputFiles.size();
    if (stream < 0 || stream >= kMaxFileStreams || file >= static_cast<size_t>(kMaxFiles)) {
        return kRejected;
    }
    Run.InputTimestampScales[file][stream] = scale;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Times and plain numbers.

// Times further than this from 0 (about 68 years, in µs) are refused: the engine adds times
// of the file to them, and sums near the 64-bit limits would overflow.
constexpr int64_t kLongestTimeUs = int64_t{INT32_MAX} * 1000000;

int ParseTimeOrExit(const char* name, const char* argument, bool duration, int64_t& out) {
    int64_t us = 0;
    if (av_parse_time(&us, argument, duration ? 1 : 0) < 0 || us == INT64_MIN ||
        (duration && (us > kLongestTimeUs || us < -kLongestTimeUs))) {
        std::fprintf(stderr, "Invalid %s specification for %s: %s\n",
                     duration ? "duration" : "date", name, argument);
        RequestExit(1);
        return kFatal;
    }
    out = us;
    return 0;
}

int OptTime(const char* name, const char* argument) {
    int64_t* target = &Settings.recording_time;
    if (std::strcmp(name, "ss") == 0) target = &Settings.start_time;
    if (std::strcmp(name, "itsoffset") == 0) target = &Settings.input_ts_offset;
    return ParseTimeOrExit(name, argument, true, *target);
}

int OptRecordingTimestamp(const char* name, const char* argument) {
    int64_t us = 0;
    if (ParseTimeOrExit(name, argument, false, us) < 0) return kFatal;
    Settings.rec_timestamp = us / 1000000;
    return 0;
}

// Parses an integer argument of a two-argument handler; false after the exit request.
bool ParseIntegerArgument(const char* name, const char* argument, double minimum, double maximum,
                          int& out) {
    const std::optional<double> value =
        ParseNumberOrExit(name, argument, NumberKind::kInteger, minimum, maximum);
    if (!value) return false;
    out = static_cast<int>(*value);
    return true;
}

int OptVerbose(const char* name, const char* argument) {
    if (!ParseIntegerArgument(name, argument, -10, 10, Settings.verbose)) return kFatal;
    av_log_set_level(Settings.verbose);
    return 0;
}

int OptThreads(const char* name, const char* argument) {
    Settings.thread_count_given = true;
    return ParseIntegerArgument(name, argument, 0, INT_MAX, Settings.thread_count) ? 0 : kFatal;
}

int OptMeThreshold(const char* name, const char* argument) {
    return ParseIntegerArgument(name, argument, INT_MIN, INT_MAX, Settings.me_threshold) ? 0
                                                                                         : kFatal;
}

int OptAudioRate(const char* name, const char* argument) {
    if (!ParseIntegerArgument(name, argument, 0, INT_MAX, Settings.audio_sample_rate)) {
        return kFatal;
    }
    Settings.audio_sample_rate_given = true;
    return 0;
}

int OptAudioChannels(const char* name, const char* argument) {
    return ParseIntegerArgument(name, argument, 0, INT_MAX, Settings.audio_channels) ? 0 : kFatal;
}

// -b, -vb, -ab: the bit rates, through the generic option (compat.h maps the names).
int OptBitrate(const char* name, const char* argument) {
    SetGenericOption(name, argument);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Video picture.

int OptFrameRate(const char*, const char* argument) {
    AVRational rate{0, 0};
    if (av_parse_video_rate(&rate, argument) < 0) return -1;
    Settings.frame_rate = rate;
    return 0;
}

int OptFrameSize(const char* argument) {
    int width = 0, height = 0;
    if (av_parse_video_size(&width, &height, argument) < 0) return kRejected;
    if (width % 2 != 0 || height % 2 != 0) return kRejected;
    Settings.frame_width = width;
    Settings.frame_height = height;
    return 0;
}

// Any ratio but 0 (a negative one too); text that reads as no number at all ("nan", "inf")
// is refused like 0.
int OptAspect(const char* argument) {
    double ratio = 0;
    if (std::strchr(argument, ':') != nullptr) {
        char* end = nullptr;
        const long x = std::strtol(argument, &end, 10);
        long y = 0;
        if (*end == ':') y = std::strtol(end + 1, nullptr, 10);
        if (x <= 0 || y <= 0) return kRejected;
        ratio = static_cast<double>(x) / static_cast<double>(y);
    } else {
        ratio = std::strtod(argument, nullptr);
    }
    if (ratio == 0 || !std::isfinite(ratio)) return kRejected;
    Settings.frame_aspect_ratio = static_cast<float>(ratio);
    return 0;
}

int OptPixelFormat(const char* argument) {
    if (std::strcmp(argument, "list") == 0) return 0;
    Settings.frame_pix_fmt = av_get_pix_fmt(argument);
    return 0;
}

// A crop band must be even, not negative and smaller than the frame dimension it cuts.
int SetCropBand(const char* argument, int& band, int& dimension) {
    const int value = std::atoi(argument);
    if (value < 0 || value % 2 != 0 || value >= dimension) return kRejected;
    band = value;
    dimension -= value;
    return 0;
}

int OptCropTop(const char* a) { return SetCropBand(a, Settings.crop_top, Settings.frame_height); }
int OptCropBottom(const char* a) {
    return SetCropBand(a, Settings.crop_bottom, Settings.frame_height);
}
int OptCropLeft(const char* a) { return SetCropBand(a, Settings.crop_left, Settings.frame_width); }
int OptCropRight(const char* a) {
    return SetCropBand(a, Settings.crop_right, Settings.frame_width);
}

int SetPadBand(const char* argument, int& band) {
    const int value = std::atoi(argument);
    if (value < 0 || value % 2 != 0) return kRejected;
    band = value;
    return 0;
}

int OptPadTop(const char* a) { return SetPadBand(a, Settings.pad_top); }
int OptPadBottom(const char* a) { return SetPadBand(a, Settings.pad_bottom); }
int OptPadLeft(const char* a) { return SetPadBand(a, Settings.pad_left); }
int OptPadRight(const char* a) { return SetPadBand(a, Settings.pad_right); }

// RRGGBB to Y, U, V in the studio range, in 32-bit arithmetic with arithmetic shifts.
int OptPadColor(const char* argument) {
    const int32_t rgb = static_cast<int32_t>(std::strtol(argument, nullptr, 16));
    const int32_t r = rgb >> 16, g = (rgb >> 8) & 255, b = rgb & 255;
    Settings.padcolor[0] = (306 * r + 601 * g + 117 * b + 512) >> 10;
    Settings.padcolor[1] = ((-173 * r - 339 * g + 512 * b + 511) >> 10) + 128;
    Settings.padcolor[2] = ((512 * r - 429 * g - 83 * b + 511) >> 10) + 128;
    return 0;
}

int OptQuantiserScale(const char* argument) {
    const double q = std::strtod(argument, nullptr);
    if (!(q > 0 && q <= 255)) return kRejected;
    Settings.video_qscale = static_cast<float>(q);
    return 0;
}

int OptRateControlOverride(const char* argument) {
    Settings.rc_override = argument;
    return 0;
}

int OptPass(const char* argument) {
    const int pass = std::atoi(argument);
    if (pass != 1 && pass != 2) return kRejected;
    Settings.do_pass = pass;
    return 0;
}

int OptVideoStats(const char*) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::snprintf(name, sizeof name, "vstats_%02d%02d%02d.log", local.tm_hour, local.tm_min,
                  local.tm_sec);
    Settings.vstats_filename = name;
    return 0;
}

int OptVideoStatsFile(const char* argument) {
    Settings.vstats_filename = argument;
    return 0;
}

// 64 comma-separated coefficients; a missing comma before the 64th rejects the matrix.
int ParseMatrix(const char* argument, std::vector<uint16_t>& matrix) {
    std::vector<uint16_t> coefficients(64);
    const char* cursor = argument;
    coefficients[0] = static_cast<uint16_t>(std::atoi(cursor));
    for (int i = 1; i < 64; ++i) {
        cursor = std::strchr(cursor, ',');
        if (cursor == nullptr) return kRejected;
        ++cursor;
        coefficients[i] = static_cast<uint16_t>(std::atoi(cursor));
    }
    matrix = std::move(coefficients);
    return 0;
}

int OptIntraMatrix(const char* a) { return ParseMatrix(a, Settings.intra_matrix); }
int OptInterMatrix(const char* a) { return ParseMatrix(a, Settings.inter_matrix); }

int OptTopFieldFirst(const char* argument) {
    Settings.top_field_first = std::atoi(argument);
    return 0;
}

// A number (base 0), or else the first four characters as a four-character code, taken as
// signed bytes; missing characters count as 0.
int ParseCodecTag(const char* argument) {
    char* end = nullptr;
    const long number = std::strtol(argument, &end, 0);
    if (*end == '\0') return static_cast<int>(number);
    const size_t length = std::strlen(argument);
    uint32_t tag = 0;
    for (size_t i = 0; i < 4; ++i) {
        const int byte = i < length ? static_cast<signed char>(argument[i]) : 0;
        tag += static_cast<uint32_t>(byte) << (8 * i);
    }
    return static_cast<int>(tag);
}

int OptVideoTag(const char* a) {
    Settings.video_codec_tag = ParseCodecTag(a);
    return 0;
}
int OptAudioTag(const char* a) {
    Settings.audio_codec_tag = ParseCodecTag(a);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Codecs, streams and the rest.

void SetCodecName(const char* argument, std::string& name, int& streamCopy) {
    if (std::strcmp(argument, "copy") == 0) {
        streamCopy = 1;
        name.clear();
    } else {
        name = argument;
    }
}

int OptVideoCodec(const char* a) {
    SetCodecName(a, Settings.video_codec_name, Settings.video_stream_copy);
    return 0;
}
int OptAudioCodec(const char* a) {
    SetCodecName(a, Settings.audio_codec_name, Settings.audio_stream_copy);
    return 0;
}
int OptSubtitleCodec(const char* a) {
    SetCodecName(a, Settings.subtitle_codec_name, Settings.subtitle_stream_copy);
    return 0;
}

// No output exists while the string is read: the output is created after the last token.
int OptNewStream(const char*) { return kRejected; }

// The five sample formats of the old list; any other name is none.
int OptSampleFormat(const char* argument) {
    if (std::strcmp(argument, "list") == 0) return 0;
    const std::pair<const char*, AVSampleFormat> formats[] = {{"u8", AV_SAMPLE_FMT_U8},
                                                              {"s16", AV_SAMPLE_FMT_S16},
                                                              {"s32", AV_SAMPLE_FMT_S32},
                                                              {"flt", AV_SAMPLE_FMT_FLT},
                                                              {"dbl", AV_SAMPLE_FMT_DBL}};
    Settings.audio_sample_fmt = AV_SAMPLE_FMT_NONE;
    for (const auto& [name, format] : formats) {
        if (std::strcmp(argument, name) == 0) Settings.audio_sample_fmt = format;
    }
    return 0;
}

int OptVideoChannel(const char* argument) {
    Settings.video_channel = static_cast<int>(std::strtol(argument, nullptr, 0));
    return 0;
}

int OptTelevisionStandard(const char* argument) {
    Settings.tvstd = argument;
    return 0;
}

int OptBitstreamFilter(const char* name, const char* argument) {
    if (av_bsf_get_by_name(argument) == nullptr) return -1;
    std::vector<std::string>& chain = name[0] == 'v'   ? Settings.video_bitstream_filters
                                      : name[0] == 'a' ? Settings.audio_bitstream_filters
                                                       : Settings.subtitle_bitstream_filters;
    chain.push_back(argument);
    return 0;
}

int OptPreset(const char* name, const char* argument) { return LoadPreset(name, argument); }

int OptDefault(const char* name, const char* argument) { return SetGenericOption(name, argument); }

}  // namespace engine::handlers
