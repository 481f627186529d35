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
#include "ffmpeg/run_report.h"

namespace engine::handlers {

// ---------------------------------------------------------------------------------------------
// Handlers of the exit rows and of formats, inputs and maps.

int ShowNothing(EngineRun& run, const char*) { return 0; }

void PrintLibraryVersion(const char* name, unsigned built, unsigned loaded) {
    std::printf("%slib%-10s %2d.%2d.%2d / %2d.%2d.%2d\n", "", name, built >> 16, (built >> 8) & 255,
                built & 255, loaded >> 16, (loaded >> 8) & 255, loaded & 255);
}

// The libraries the engine is linked with: the version built against, then the loaded one.
int ShowVersion(EngineRun& run, const char*) {
    PrintLibraryVersion("avutil", LIBAVUTIL_VERSION_INT, avutil_version());
    PrintLibraryVersion("avcodec", LIBAVCODEC_VERSION_INT, avcodec_version());
    PrintLibraryVersion("avformat", LIBAVFORMAT_VERSION_INT, avformat_version());
    PrintLibraryVersion("swscale", LIBSWSCALE_VERSION_INT, swscale_version());
    PrintLibraryVersion("swresample", LIBSWRESAMPLE_VERSION_INT, swresample_version());
    std::fflush(stdout);
    return 0;
}

int OptFormat(EngineRun& run, const char* argument) {
    const char* name = argument;
    if (std::strcmp(name, "pgmyuv") == 0) {
        run.settings.image_sequence_compat = 1;
        name = "image2";
    }
    run.settings.ForcedInputFormat = av_find_input_format(name);
    run.settings.ForcedOutputFormat = av_guess_format(name, nullptr, nullptr);
    return 0;
}

// An input past the tables' limit is reported by OpenInputFile; the run then ends, since
// converting without it would silently leave out a source the string names.
int OptInput(EngineRun& run, const char* argument) {
    const bool full = run.InputFiles.size() >= static_cast<size_t>(kMaxFiles);
    const int result = OpenInputFile(run, argument);
    if (full) RequestExit(run, 1);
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

int OptMap(EngineRun& run, const char* argument) {
    if (run.StreamMaps.size() >= static_cast<size_t>(kMaxStreamMaps)) return kRejected;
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
    run.StreamMaps.push_back(map);
    return 0;
}

int OptMapMetaData(EngineRun& run, const char* argument) {
    if (run.MetadataMaps.size() >= static_cast<size_t>(kMaxFiles)) return kRejected;
    MetadataMap map;
    const char* cursor = argument;
    map.out_file = static_cast<int>(ReadNumberAndSeparator(cursor));
    map.in_file = static_cast<int>(ReadNumberAndSeparator(cursor));
    run.MetadataMaps.push_back(map);
    return 0;
}

// Scale of a stream of the input that the next "-i" opens.
int OptInputTimestampScale(EngineRun& run, const char* argument) {
    const char* cursor = argument;
    const long stream = ReadNumberAndSeparator(cursor);
    const double scale = std::strtod(cursor, nullptr);
    const size_t file = run.InputFiles.size();
    if (stream < 0 || stream >= kMaxFileStreams || file >= static_cast<size_t>(kMaxFiles)) {
        return kRejected;
    }
    run.InputTimestampScales[file][stream] = scale;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Times and plain numbers.

// Times further than this from 0 (about 68 years, in µs) are refused: the engine adds times
// of the file to them, and sums near the 64-bit limits would overflow.
constexpr int64_t kLongestTimeUs = int64_t{INT32_MAX} * 1000000;

int ParseTimeOrExit(EngineRun& run, const char* name, const char* argument, bool duration,
                    int64_t& out) {
    int64_t us = 0;
    if (av_parse_time(&us, argument, duration ? 1 : 0) < 0 || us == INT64_MIN ||
        (duration && (us > kLongestTimeUs || us < -kLongestTimeUs))) {
        ReportRunError(&run.report, "Invalid %s specification for %s: %s\n",
                       duration ? "duration" : "date", name, argument);
        RequestExit(run, 1);
        return kFatal;
    }
    out = us;
    return 0;
}

// An input offset delays (or advances) every picture of the input by that much: the output
// repeats the first picture for the whole delay. Beyond an hour either way the run would write
// for hours without converting anything of the source, so such an offset is refused as a bad
// value, as a start before the beginning is.
constexpr int64_t kLongestInputOffsetUs = int64_t{3600} * 1000000;

int OptTime(EngineRun& run, const char* name, const char* argument) {
    int64_t* target = &run.settings.recording_time;
    if (std::strcmp(name, "ss") == 0) target = &run.settings.start_time;
    if (std::strcmp(name, "itsoffset") == 0) {
        int64_t offset = 0;
        if (ParseTimeOrExit(run, name, argument, true, offset) < 0) return kFatal;
        if (offset > kLongestInputOffsetUs || offset < -kLongestInputOffsetUs) {
            ReportRunError(&run.report, "Invalid duration specification for %s: %s\n", name,
                           argument);
            RequestExit(run, 1);
            return kFatal;
        }
        run.settings.input_ts_offset = offset;
        return 0;
    }
    return ParseTimeOrExit(run, name, argument, true, *target);
}

int OptRecordingTimestamp(EngineRun& run, const char* name, const char* argument) {
    int64_t us = 0;
    if (ParseTimeOrExit(run, name, argument, false, us) < 0) return kFatal;
    run.settings.rec_timestamp = us / 1000000;
    return 0;
}

// Parses an integer argument of a two-argument handler; false after the exit request.
bool ParseIntegerArgument(EngineRun& run, const char* name, const char* argument, double minimum,
                          double maximum, int& out) {
    const std::optional<double> value =
        ParseNumberOrExit(run, name, argument, NumberKind::kInteger, minimum, maximum);
    if (!value) return false;
    out = static_cast<int>(*value);
    return true;
}

int OptVerbose(EngineRun& run, const char* name, const char* argument) {
    if (!ParseIntegerArgument(run, name, argument, -10, 10, run.settings.verbose)) return kFatal;
    av_log_set_level(run.settings.verbose);
    return 0;
}

// More threads than this give a codec nothing but their stacks: tens of thousands of them
// take seconds to start and hundreds of megabytes.
constexpr int kMostThreads = 64;

int OptThreads(EngineRun& run, const char* name, const char* argument) {
    run.settings.thread_count_given = true;
    return ParseIntegerArgument(run, name, argument, 0, kMostThreads, run.settings.thread_count)
               ? 0
               : kFatal;
}

int OptMeThreshold(EngineRun& run, const char* name, const char* argument) {
    return ParseIntegerArgument(run, name, argument, INT_MIN, INT_MAX, run.settings.me_threshold)
               ? 0
               : kFatal;
}

int OptAudioRate(EngineRun& run, const char* name, const char* argument) {
    if (!ParseIntegerArgument(run, name, argument, 0, INT_MAX, run.next_output.audio_sample_rate)) {
        return kFatal;
    }
    run.next_output.audio_sample_rate_given = true;
    return 0;
}

int OptAudioChannels(EngineRun& run, const char* name, const char* argument) {
    return ParseIntegerArgument(run, name, argument, 0, INT_MAX, run.next_output.audio_channels)
               ? 0
               : kFatal;
}

// -b, -vb, -ab: the bit rates, through the generic option (compat.h maps the names).
int OptBitrate(EngineRun& run, const char* name, const char* argument) {
    SetGenericOption(run, name, argument);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Video picture.

int OptFrameRate(EngineRun& run, const char*, const char* argument) {
    AVRational rate{0, 0};
    if (av_parse_video_rate(&rate, argument) < 0) return -1;
    run.next_output.frame_rate = rate;
    return 0;
}

int OptFrameSize(EngineRun& run, const char* argument) {
    int width = 0, height = 0;
    if (av_parse_video_size(&width, &height, argument) < 0) return kRejected;
    if (width % 2 != 0 || height % 2 != 0) return kRejected;
    run.next_output.frame_width = width;
    run.next_output.frame_height = height;
    return 0;
}

// Any ratio but 0 (a negative one too); text that reads as no number at all ("nan", "inf")
// is refused like 0.
int OptAspect(EngineRun& run, const char* argument) {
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
    run.next_output.frame_aspect_ratio = static_cast<float>(ratio);
    return 0;
}

int OptPixelFormat(EngineRun& run, const char* argument) {
    if (std::strcmp(argument, "list") == 0) return 0;
    run.next_output.frame_pix_fmt = av_get_pix_fmt(argument);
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

int OptCropTop(EngineRun& run, const char* a) {
    return SetCropBand(a, run.settings.crop_top, run.next_output.frame_height);
}
int OptCropBottom(EngineRun& run, const char* a) {
    return SetCropBand(a, run.settings.crop_bottom, run.next_output.frame_height);
}
int OptCropLeft(EngineRun& run, const char* a) {
    return SetCropBand(a, run.settings.crop_left, run.next_output.frame_width);
}
int OptCropRight(EngineRun& run, const char* a) {
    return SetCropBand(a, run.settings.crop_right, run.next_output.frame_width);
}

int SetPadBand(const char* argument, int& band) {
    const int value = std::atoi(argument);
    if (value < 0 || value % 2 != 0) return kRejected;
    band = value;
    return 0;
}

int OptPadTop(EngineRun& run, const char* a) { return SetPadBand(a, run.settings.pad_top); }
int OptPadBottom(EngineRun& run, const char* a) { return SetPadBand(a, run.settings.pad_bottom); }
int OptPadLeft(EngineRun& run, const char* a) { return SetPadBand(a, run.settings.pad_left); }
int OptPadRight(EngineRun& run, const char* a) { return SetPadBand(a, run.settings.pad_right); }

// RRGGBB to Y, U, V in the studio range, in 32-bit arithmetic with arithmetic shifts.
int OptPadColor(EngineRun& run, const char* argument) {
    const int32_t rgb = static_cast<int32_t>(std::strtol(argument, nullptr, 16));
    const int32_t r = rgb >> 16, g = (rgb >> 8) & 255, b = rgb & 255;
    run.settings.padcolor[0] = (306 * r + 601 * g + 117 * b + 512) >> 10;
    run.settings.padcolor[1] = ((-173 * r - 339 * g + 512 * b + 511) >> 10) + 128;
    run.settings.padcolor[2] = ((512 * r - 429 * g - 83 * b + 511) >> 10) + 128;
    return 0;
}

int OptQuantiserScale(EngineRun& run, const char* argument) {
    const double q = std::strtod(argument, nullptr);
    if (!(q > 0 && q <= 255)) return kRejected;
    run.settings.video_qscale = static_cast<float>(q);
    return 0;
}

int OptRateControlOverride(EngineRun& run, const char* argument) {
    run.settings.rc_override = argument;
    return 0;
}

int OptPass(EngineRun& run, const char* argument) {
    const int pass = std::atoi(argument);
    if (pass != 1 && pass != 2) return kRejected;
    run.settings.do_pass = pass;
    return 0;
}

int OptVideoStats(EngineRun& run, const char*) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::snprintf(name, sizeof name, "vstats_%02d%02d%02d.log", local.tm_hour, local.tm_min,
                  local.tm_sec);
    run.settings.vstats_filename = name;
    return 0;
}

int OptVideoStatsFile(EngineRun& run, const char* argument) {
    run.settings.vstats_filename = argument;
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

int OptIntraMatrix(EngineRun& run, const char* a) {
    return ParseMatrix(a, run.settings.intra_matrix);
}
int OptInterMatrix(EngineRun& run, const char* a) {
    return ParseMatrix(a, run.settings.inter_matrix);
}

int OptTopFieldFirst(EngineRun& run, const char* argument) {
    run.settings.top_field_first = std::atoi(argument);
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

int OptVideoTag(EngineRun& run, const char* a) {
    run.settings.video_codec_tag = ParseCodecTag(a);
    return 0;
}
int OptAudioTag(EngineRun& run, const char* a) {
    run.settings.audio_codec_tag = ParseCodecTag(a);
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

int OptVideoCodec(EngineRun& run, const char* a) {
    SetCodecName(a, run.settings.video_codec_name, run.settings.video_stream_copy);
    return 0;
}
int OptAudioCodec(EngineRun& run, const char* a) {
    SetCodecName(a, run.settings.audio_codec_name, run.settings.audio_stream_copy);
    return 0;
}
int OptSubtitleCodec(EngineRun& run, const char* a) {
    SetCodecName(a, run.settings.subtitle_codec_name, run.settings.subtitle_stream_copy);
    return 0;
}

// No output exists while the string is read: the output is created after the last token.
int OptNewStream(EngineRun& run, const char*) { return kRejected; }

// The five sample formats of the old list; any other name is none.
int OptSampleFormat(EngineRun& run, const char* argument) {
    if (std::strcmp(argument, "list") == 0) return 0;
    const std::pair<const char*, AVSampleFormat> formats[] = {{"u8", AV_SAMPLE_FMT_U8},
                                                              {"s16", AV_SAMPLE_FMT_S16},
                                                              {"s32", AV_SAMPLE_FMT_S32},
                                                              {"flt", AV_SAMPLE_FMT_FLT},
                                                              {"dbl", AV_SAMPLE_FMT_DBL}};
    run.next_output.audio_sample_fmt = AV_SAMPLE_FMT_NONE;
    for (const auto& [name, format] : formats) {
        if (std::strcmp(argument, name) == 0) run.next_output.audio_sample_fmt = format;
    }
    return 0;
}

int OptVideoChannel(EngineRun& run, const char* argument) {
    run.settings.video_channel = static_cast<int>(std::strtol(argument, nullptr, 0));
    return 0;
}

int OptTelevisionStandard(EngineRun& run, const char* argument) {
    run.settings.tvstd = argument;
    return 0;
}

int OptBitstreamFilter(EngineRun& run, const char* name, const char* argument) {
    if (av_bsf_get_by_name(argument) == nullptr) return -1;
    std::vector<std::string>& chain = name[0] == 'v'   ? run.settings.video_bitstream_filters
                                      : name[0] == 'a' ? run.settings.audio_bitstream_filters
                                                       : run.settings.subtitle_bitstream_filters;
    chain.push_back(argument);
    return 0;
}

int OptPreset(EngineRun& run, const char* name, const char* argument) {
    return LoadPreset(run, name, argument);
}

int OptDefault(EngineRun& run, const char* name, const char* argument) {
    return SetGenericOption(run, name, argument);
}

}  // namespace engine::handlers
