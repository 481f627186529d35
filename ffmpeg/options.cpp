// The option parser, the option table and its handlers.
#include "ffmpeg/options.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/avutil.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string_view>

#include "ffmpeg/av_ptr.h"
#include "ffmpeg/compat.h"
#include "ffmpeg/input.h"
#include "ffmpeg/output.h"

namespace engine {
namespace {

// The result a validating handler gives for a rejected argument; the parser ignores it.
constexpr int kRejected = kFatal;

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

// ---------------------------------------------------------------------------------------------
// -target: the settings of video CDs, super video CDs, DVDs and DV.

enum class TelevisionNorm { kPal, kNtsc, kFilm, kUnknown };

TelevisionNorm NormOfRate(int64_t milliHertz) {
    if (milliHertz == 25000) return TelevisionNorm::kPal;
    if (milliHertz == 29970 || milliHertz == 23976) return TelevisionNorm::kNtsc;
    return TelevisionNorm::kUnknown;
}

// From the -r setting, else from the first video stream of the inputs with a telling rate.
TelevisionNorm GuessNorm() {
    const AVRational rate = Settings.frame_rate;
    if (rate.den != 0) {
        const TelevisionNorm norm =
            NormOfRate(static_cast<int64_t>(rate.num) * 1000 / static_cast<int64_t>(rate.den));
        if (norm != TelevisionNorm::kUnknown) return norm;
    }
    for (const InputFileEntry& input : Run.InputFiles) {
        if (input.container == nullptr) continue;
        for (unsigned i = 0; i < input.container->nb_streams; ++i) {
            const AVStream* stream = input.container->streams[i];
            if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
            AVRational streamRate = stream->r_frame_rate;
            if (streamRate.num == 0 || streamRate.den == 0) streamRate = stream->avg_frame_rate;
            if (streamRate.num == 0 || streamRate.den == 0) continue;
            const TelevisionNorm norm =
                NormOfRate(static_cast<int64_t>(streamRate.num) * 1000 / streamRate.den);
            if (norm != TelevisionNorm::kUnknown) return norm;
        }
    }
    return TelevisionNorm::kUnknown;
}

void SetAudioRate(int rate) {
    Settings.audio_sample_rate = rate;
    Settings.audio_sample_rate_given = true;
}

struct GenericSetting {
    const char* name;
    const char* value;
};

// False when a setting is unknown or an exit was requested.
bool SetGenericOptions(std::initializer_list<GenericSetting> settings) {
    for (const GenericSetting& setting : settings) {
        if (SetGenericOption(setting.name, setting.value) != 0) return false;
    }
    return true;
}

int OptTarget(const char* argument) {
    std::string type = argument;
    TelevisionNorm norm = TelevisionNorm::kUnknown;
    const std::pair<const char*, TelevisionNorm> prefixes[] = {{"pal-", TelevisionNorm::kPal},
                                                               {"ntsc-", TelevisionNorm::kNtsc},
                                                               {"film-", TelevisionNorm::kFilm}};
    for (const auto& [prefix, prefixNorm] : prefixes) {
        if (type.compare(0, std::strlen(prefix), prefix) == 0) {
            norm = prefixNorm;
            type.erase(0, std::strlen(prefix));
            break;
        }
    }
    if (norm == TelevisionNorm::kUnknown) norm = GuessNorm();
    if (norm == TelevisionNorm::kUnknown) return kRejected;

    const bool pal = norm == TelevisionNorm::kPal;
    const char* const frameRate = pal                             ? "25"
                                  : norm == TelevisionNorm::kNtsc ? "30000/1001"
                                                                  : "24000/1001";
    const char* const gop = pal ? "15" : "18";

    if (type == "vcd") {
        OptVideoCodec("mpeg1video");
        OptAudioCodec("mp2");
        OptFormat("vcd");
        if (OptFrameSize(pal ? "352x288" : "352x240") < 0) return kRejected;
        if (OptFrameRate("r", frameRate) < 0) return kRejected;
        if (!SetGenericOptions({{"gop", gop},
                                {"b", "1150000"},
                                {"maxrate", "1150000"},
                                {"minrate", "1150000"},
                                {"bufsize", "327680"},
                                {"ab", "224000"},
                                {"packetsize", "2324"},
                                {"muxrate", "1411200"}})) {
            return kRejected;
        }
        SetAudioRate(44100);
        Settings.audio_channels = 2;
        Settings.mux_preload = 0.44f;
        return 0;
    }
    if (type == "svcd") {
        OptVideoCodec("mpeg2video");
        OptAudioCodec("mp2");
        OptFormat("svcd");
        if (OptFrameSize(pal ? "480x576" : "480x480") < 0) return kRejected;
        if (OptFrameRate("r", frameRate) < 0) return kRejected;
        if (!SetGenericOptions({{"gop", gop},
                                {"b", "2040000"},
                                {"maxrate", "2516000"},
                                {"minrate", "0"},
                                {"bufsize", "1835008"},
                                {"flags", "+scan_offset"},
                                {"ab", "224000"},
                                {"packetsize", "2324"}})) {
            return kRejected;
        }
        SetAudioRate(44100);
        return 0;
    }
    if (type == "dvd") {
        OptVideoCodec("mpeg2video");
        OptAudioCodec("ac3");
        OptFormat("dvd");
        if (OptFrameSize(pal ? "720x576" : "720x480") < 0) return kRejected;
        if (OptFrameRate("r", frameRate) < 0) return kRejected;
        if (!SetGenericOptions({{"gop", gop},
                                {"b", "6000000"},
                                {"maxrate", "9000000"},
                                {"minrate", "0"},
                                {"bufsize", "1835008"},
                                {"packetsize", "2048"},
                                {"muxrate", "10080000"},
                                {"ab", "448000"}})) {
            return kRejected;
        }
        SetAudioRate(48000);
        return 0;
    }
    if (type.compare(0, 2, "dv") == 0) {
        OptFormat("dv");
        if (OptFrameSize(pal ? "720x576" : "720x480") < 0) return kRejected;
        OptPixelFormat(type == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
        if (OptFrameRate("r", frameRate) < 0) return kRejected;
        SetAudioRate(48000);
        Settings.audio_channels = 2;
        return 0;
    }
    return kRejected;
}

// ---------------------------------------------------------------------------------------------
// The table.

constexpr OptionDef Row(const char* name, int flags, const char* help,
                        const char* argumentName = nullptr) {
    return OptionDef{name,    flags,   nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, help,    argumentName};
}
constexpr OptionDef IntRow(const char* name, int flags, int EngineSettings::*target,
                           const char* help, const char* argumentName = nullptr) {
    OptionDef row = Row(name, flags, help, argumentName);
    row.int_target = target;
    return row;
}
constexpr OptionDef Int64Row(const char* name, int flags, int64_t EngineSettings::*target,
                             const char* help, const char* argumentName = nullptr) {
    OptionDef row = Row(name, flags, help, argumentName);
    row.int64_target = target;
    return row;
}
constexpr OptionDef FloatRow(const char* name, int flags, float EngineSettings::*target,
                             const char* help, const char* argumentName = nullptr) {
    OptionDef row = Row(name, flags, help, argumentName);
    row.float_target = target;
    return row;
}
constexpr OptionDef TextRow(const char* name, int flags, std::string EngineSettings::*target,
                            const char* help, const char* argumentName = nullptr) {
    OptionDef row = Row(name, flags, help, argumentName);
    row.text_target = target;
    return row;
}
constexpr OptionDef HandlerRow(const char* name, int flags, OneArgumentHandler handler,
                               const char* help, const char* argumentName = nullptr) {
    OptionDef row = Row(name, flags, help, argumentName);
    row.handler = handler;
    return row;
}
constexpr OptionDef Handler2Row(const char* name, int flags, TwoArgumentHandler handler,
                                const char* help, const char* argumentName = nullptr) {
    OptionDef row = Row(name, flags, help, argumentName);
    row.two_argument_handler = handler;
    return row;
}

using S = EngineSettings;

}  // namespace

const OptionDef OptionTable[kOptionCount + 1] = {
    HandlerRow("L", 0x1000, ShowNothing, "show license"),
    HandlerRow("h", 0x1000, ShowNothing, "show help"),
    HandlerRow("version", 0x1000, ShowVersion, "show version"),
    HandlerRow("formats", 0x1000, ShowNothing, "show available formats, codecs, protocols..."),
    HandlerRow("f", 0x0001, OptFormat, "force format", "fmt"),
    HandlerRow("i", 0x0001, OptInput, "input file name", "filename"),
    IntRow("y", 0x0002, &S::y, "overwrite output files"),
    HandlerRow("map", 0x0005, OptMap, "set input stream mapping",
               "file:stream[:syncfile:syncstream]"),
    HandlerRow("map_meta_data", 0x0005, OptMapMetaData,
               "set meta data information of outfile "
               "from infile",
               "outfile:infile"),
    Handler2Row("t", 0x0401, OptTime, "record or transcode \"duration\" seconds of audio/video",
                "duration"),
    Int64Row("fs", 0x0801, &S::limit_filesize, "set the limit file size in bytes", "limit_size"),
    Handler2Row("ss", 0x0401, OptTime, "set the start time offset", "time_off"),
    Handler2Row("itsoffset", 0x0401, OptTime, "set the input ts offset", "time_off"),
    HandlerRow("itsscale", 0x0001, OptInputTimestampScale, "set the input ts scale",
               "stream:scale"),
    TextRow("title", 0x0009, &S::title, "set the title", "string"),
    Handler2Row("timestamp", 0x0401, OptRecordingTimestamp, "set the timestamp", "time"),
    TextRow("author", 0x0009, &S::author, "set the author", "string"),
    TextRow("copyright", 0x0009, &S::copyright, "set the copyright", "string"),
    TextRow("comment", 0x0009, &S::comment, "set the comment", "string"),
    TextRow("genre", 0x0009, &S::genre, "set the genre", "string"),
    TextRow("album", 0x0009, &S::album, "set the album", "string"),
    IntRow("dframes", 0x0081, &S::max_data_frames, "set the number of data frames to record",
           "number"),
    IntRow("benchmark", 0x0006, &S::benchmark, "add timings for benchmarking"),
    IntRow("dump", 0x0006, &S::do_pkt_dump, "dump each input packet"),
    IntRow("hex", 0x0006, &S::do_hex_dump, "when dumping packets, also dump the payload"),
    IntRow("re", 0x0006, &S::rate_emu, "read input at native frame rate"),
    IntRow("loop_input", 0x0006, &S::loop_input, "loop (current only works with images)"),
    IntRow("loop_output", 0x0085, &S::loop_output,
           "number of times to loop output in formats that support looping (0 loops forever)"),
    Handler2Row("v", 0x0401, OptVerbose, "control amount of logging", "number"),
    HandlerRow("target", 0x0001, OptTarget,
               "specify target file type (\"vcd\", \"svcd\", \"dvd\", \"dv\", \"dv50\", "
               "\"pal-vcd\", \"ntsc-svcd\", ...)",
               "type"),
    Handler2Row("threads", 0x0405, OptThreads, "thread count", "count"),
    IntRow("vsync", 0x0085, &S::video_sync_method, "video sync method"),
    IntRow("async", 0x0085, &S::audio_sync_method, "audio sync method"),
    FloatRow("adrift_threshold", 0x0105, &S::audio_drift_threshold, "audio drift threshold",
             "threshold"),
    IntRow("vglobal", 0x0085, &S::video_global_header, "video global header storage type"),
    IntRow("copyts", 0x0006, &S::copy_ts, "copy timestamps"),
    IntRow("shortest", 0x0006, &S::opt_shortest, "finish encoding within shortest input"),
    FloatRow("dts_delta_threshold", 0x0105, &S::dts_delta_threshold,
             "timestamp discontinuity delta threshold", "threshold"),
    IntRow("programid", 0x0085, &S::opt_programid, "desired program number"),
    IntRow("xerror", 0x0002, &S::exit_on_error, "exit on error", "error"),
    IntRow("copyinkf", 0x0006, &S::copy_initial_nonkeyframes, "copy initial non-keyframes"),
    Handler2Row("b", 0x0411, OptBitrate, "set bitrate (in bits/s)", "bitrate"),
    Handler2Row("vb", 0x0411, OptBitrate, "set bitrate (in bits/s)", "bitrate"),
    IntRow("vframes", 0x0091, &S::max_video_frames, "set the number of video frames to record",
           "number"),
    Handler2Row("r", 0x0411, OptFrameRate, "set frame rate (Hz value, fraction or abbreviation)",
                "rate"),
    HandlerRow("s", 0x0011, OptFrameSize, "set frame size (WxH or abbreviation)", "size"),
    HandlerRow("aspect", 0x0011, OptAspect, "set aspect ratio (4:3, 16:9 or 1.3333, 1.7777)",
               "aspect"),
    HandlerRow("pix_fmt", 0x0015, OptPixelFormat,
               "set pixel format, 'list' as argument shows all the pixel formats supported",
               "format"),
    HandlerRow("croptop", 0x0011, OptCropTop, "set top crop band size (in pixels)", "size"),
    HandlerRow("cropbottom", 0x0011, OptCropBottom, "set bottom crop band size (in pixels)",
               "size"),
    HandlerRow("cropleft", 0x0011, OptCropLeft, "set left crop band size (in pixels)", "size"),
    HandlerRow("cropright", 0x0011, OptCropRight, "set right crop band size (in pixels)", "size"),
    HandlerRow("padtop", 0x0011, OptPadTop, "set top pad band size (in pixels)", "size"),
    HandlerRow("padbottom", 0x0011, OptPadBottom, "set bottom pad band size (in pixels)", "size"),
    HandlerRow("padleft", 0x0011, OptPadLeft, "set left pad band size (in pixels)", "size"),
    HandlerRow("padright", 0x0011, OptPadRight, "set right pad band size (in pixels)", "size"),
    HandlerRow("padcolor", 0x0011, OptPadColor, "set color of pad bands (Hex 000000 thru FFFFFF)",
               "color"),
    IntRow("intra", 0x0016, &S::intra_only, "use only intra frames"),
    IntRow("vn", 0x0012, &S::video_disable, "disable video"),
    IntRow("vdt", 0x0095, &S::video_discard, "discard threshold", "n"),
    HandlerRow("qscale", 0x0015, OptQuantiserScale, "use fixed video quantizer scale (VBR)", "q"),
    HandlerRow("rc_override", 0x0015, OptRateControlOverride,
               "rate control override for specific intervals", "override"),
    HandlerRow("vcodec", 0x0011, OptVideoCodec, "force video codec ('copy' to copy stream)",
               "codec"),
    Handler2Row("me_threshold", 0x0415, OptMeThreshold, "motion estimaton threshold", "threshold"),
    IntRow("sameq", 0x0012, &S::same_quality, "use same video quality as source (implies VBR)"),
    HandlerRow("pass", 0x0011, OptPass, "select the pass number (1 or 2)", "n"),
    TextRow("passlogfile", 0x0019, &S::pass_logfilename_prefix,
            "select two pass log file name prefix", "prefix"),
    IntRow("deinterlace", 0x0016, &S::do_deinterlace, "deinterlace pictures"),
    IntRow("psnr", 0x0016, &S::do_psnr, "calculate PSNR of compressed frames"),
    HandlerRow("vstats", 0x0014, OptVideoStats, "dump video coding statistics to file"),
    HandlerRow("vstats_file", 0x0015, OptVideoStatsFile, "dump video coding statistics to file",
               "file"),
    HandlerRow("intra_matrix", 0x0015, OptIntraMatrix, "specify intra matrix coeffs", "matrix"),
    HandlerRow("inter_matrix", 0x0015, OptInterMatrix, "specify inter matrix coeffs", "matrix"),
    HandlerRow("top", 0x0015, OptTopFieldFirst, "top=1/bottom=0/auto=-1 field first"),
    IntRow("dc", 0x0095, &S::intra_dc_precision, "intra_dc_precision", "precision"),
    HandlerRow("vtag", 0x0015, OptVideoTag, "force video tag/fourcc", "fourcc/tag"),
    HandlerRow("newvideo", 0x0010, OptNewStream,
               "add a new video stream to the current output "
               "stream"),
    IntRow("qphist", 0x0016, &S::qp_hist, "show QP histogram"),
    IntRow("force_fps", 0x0016, &S::force_fps,
           "force the selected framerate, disable the best supported framerate selection"),
    Handler2Row("ab", 0x0421, OptBitrate, "set bitrate (in bits/s)", "bitrate"),
    IntRow("aframes", 0x00A1, &S::max_audio_frames, "set the number of audio frames to record",
           "number"),
    FloatRow("aq", 0x0121, &S::audio_qscale, "set audio quality (codec-specific)", "quality"),
    Handler2Row("ar", 0x0421, OptAudioRate, "set audio sampling rate (in Hz)", "rate"),
    Handler2Row("ac", 0x0421, OptAudioChannels, "set number of audio channels", "channels"),
    IntRow("an", 0x0022, &S::audio_disable, "disable audio"),
    HandlerRow("acodec", 0x0021, OptAudioCodec, "force audio codec ('copy' to copy stream)",
               "codec"),
    HandlerRow("atag", 0x0025, OptAudioTag, "force audio tag/fourcc", "fourcc/tag"),
    IntRow("vol", 0x00A1, &S::audio_volume, "change audio volume (256=normal)", "volume"),
    HandlerRow("newaudio", 0x0020, OptNewStream,
               "add a new audio stream to the current output stream"),
    TextRow("alang", 0x0029, &S::audio_language,
            "set the ISO 639 language code (3 letters) of the current audio stream", "code"),
    HandlerRow("sample_fmt", 0x0025, OptSampleFormat,
               "set sample format, 'list' as argument shows all the sample formats supported",
               "format"),
    IntRow("sn", 0x0202, &S::subtitle_disable, "disable subtitle"),
    HandlerRow("scodec", 0x0201, OptSubtitleCodec, "force subtitle codec ('copy' to copy stream)",
               "codec"),
    HandlerRow("newsubtitle", 0x0200, OptNewStream,
               "add a new subtitle stream to the current output stream"),
    TextRow("slang", 0x0209, &S::subtitle_language,
            "set the ISO 639 language code (3 letters) of the current subtitle stream", "code"),
    HandlerRow("vc", 0x0055, OptVideoChannel, "set video grab channel (DV1394 only)", "channel"),
    HandlerRow("tvstd", 0x0055, OptTelevisionStandard,
               "set television standard (NTSC, PAL (SECAM))", "standard"),
    IntRow("isync", 0x0046, &S::input_sync, "sync read on input"),
    FloatRow("muxdelay", 0x0105, &S::mux_max_delay, "set the maximum demux-decode delay",
             "seconds"),
    FloatRow("muxpreload", 0x0105, &S::mux_preload, "set the initial demux-decode delay",
             "seconds"),
    Handler2Row("absf", 0x0425, OptBitstreamFilter, "", "bitstream_filter"),
    Handler2Row("vbsf", 0x0415, OptBitstreamFilter, "", "bitstream_filter"),
    Handler2Row("sbsf", 0x0605, OptBitstreamFilter, "", "bitstream_filter"),
    Handler2Row("apre", 0x0425, OptPreset, "set the audio options to the indicated preset",
                "preset"),
    Handler2Row("vpre", 0x0415, OptPreset, "set the video options to the indicated preset",
                "preset"),
    Handler2Row("spre", 0x0605, OptPreset, "set the subtitle options to the indicated preset",
                "preset"),
    Handler2Row("default", 0x0435, OptDefault, "generic catch all option", ""),
    Row(nullptr, 0, nullptr),
};

const OptionDef* FindOption(const char* name) {
    const OptionDef* row = OptionTable;
    while (row->name != nullptr && std::strcmp(row->name, name) != 0) ++row;
    return row;
}

// ---------------------------------------------------------------------------------------------
// Numbers.

namespace {
// 9223372036854775807 as a double: the top of the 64-bit range, one above INT64_MAX.
constexpr double kTwoToThe63 = 9223372036854775808.0;
}  // namespace

std::optional<double> ParseNumberOrExit(const char* context, const char* text, NumberKind kind,
                                        double minimum, double maximum) {
    char* tail = nullptr;
    const double value = std::strtod(text, &tail);
    if (*tail != '\0') {
        std::fprintf(stderr, "Expected number for %s but found: %s\n", context, text);
    } else if (std::isnan(value) || value < minimum || value > maximum) {
        std::fprintf(stderr, "The value for %s was %s which is not within %f - %f\n", context, text,
                     minimum, maximum);
    } else if (kind != NumberKind::kFloat && value < kTwoToThe63 &&
               static_cast<double>(static_cast<int64_t>(value)) != value) {
        std::fprintf(stderr, "Expected int64 for %s but found %s\n", context, text);
    } else {
        return value;
    }
    RequestExit(1);
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The generic option.

namespace {

// The library log level a non-zero "debug" option sets (the engine's own numbering, like -v).
constexpr int kDebugLogLevel = 2;

// The codec library's media-type flag of each CodecDefaults entry; 0 accepts every option.
constexpr int kMediaTypeFlags[5] = {AV_OPT_FLAG_VIDEO_PARAM, AV_OPT_FLAG_AUDIO_PARAM, 0,
                                    AV_OPT_FLAG_SUBTITLE_PARAM, 0};

const AVOption* FindOnClass(const AVClass* objectClass, const char* name, int searchFlags = 0) {
    return av_opt_find(&objectClass, name, nullptr, 0, searchFlags | AV_OPT_SEARCH_FAKE_OBJ);
}

const AVOption* FindPrivateOption(const AVClass* objectClass, const char* name) {
    return FindOnClass(objectClass, name, AV_OPT_SEARCH_CHILDREN);
}

int MediaTypeOfPrefix(char prefix) {
    switch (prefix) {
        case 'a':
            return AVMEDIA_TYPE_AUDIO;
        case 'v':
            return AVMEDIA_TYPE_VIDEO;
        case 's':
            return AVMEDIA_TYPE_SUBTITLE;
        default:
            return -1;
    }
}

void AddPrivateOption(const std::string& name, const std::string& value, bool container) {
    const AVOption* option =
        FindPrivateOption(container ? avformat_get_class() : avcodec_get_class(), name.c_str());
    // A flag that moved into a private list this library build lacks is dropped.
    if (option == nullptr) return;
    for (const PrivateOption& known : Run.PrivateOptions) {
        if (known.name == name && known.value == value && known.container == container) return;
    }
    Run.PrivateOptions.push_back({name, value, option->flags, container});
}

// Sets `value` on a fresh context of the moved option's owner: the library's verdict on the
// value (AVERROR_OPTION_NOT_FOUND when this library build lacks the owner or the option).
int CheckMovedOptionValue(const compat::MovedOption& moved, const std::string& value) {
    if (moved.container) {
        AVFormatContext* owner = nullptr;
        if (avformat_alloc_output_context2(&owner, nullptr, moved.owner, nullptr) < 0 ||
            owner == nullptr) {
            return AVERROR_OPTION_NOT_FOUND;
        }
        const int result =
            av_opt_set(owner, moved.libraryName, value.c_str(), AV_OPT_SEARCH_CHILDREN);
        avformat_free_context(owner);
        return result;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(moved.owner);
    if (codec == nullptr) return AVERROR_OPTION_NOT_FOUND;
    const CodecContextPtr owner(avcodec_alloc_context3(codec));
    if (owner == nullptr) return AVERROR(ENOMEM);
    return av_opt_set(owner.get(), moved.libraryName, value.c_str(), AV_OPT_SEARCH_CHILDREN);
}

// Sets one option on one defaults object, translating legacy spellings first (compat.h).
int SetOnObject(void* object, const AVOption* option, const std::string& value) {
    int64_t current = 0;
    if (option->type == AV_OPT_TYPE_FLAGS || option->type == AV_OPT_TYPE_INT ||
        option->type == AV_OPT_TYPE_INT64) {
        av_opt_get_int(object, option->name, 0, &current);
    }
    const AVClass* objectClass = *static_cast<const AVClass* const*>(object);
    const compat::TranslatedValue translated =
        compat::TranslateLegacyValue(objectClass, option, value, current);
    for (const compat::MovedFlagSetting& moved : translated.private_settings) {
        AddPrivateOption(moved.option, moved.value, false);
    }
    if (translated.changed && translated.value.empty()) return 0;
    return av_opt_set(object, option->name, translated.value.c_str(), 0);
}

}  // namespace

int SetGenericOption(const char* nameText, const char* valueText) {
    const std::string name = nameText;
    const std::string value = valueText != nullptr ? valueText : "";
    if (name.empty() || Run.CodecDefaults[0] == nullptr) return -1;
    const compat::LegacyOption legacy = compat::ResolveLegacyOption(name);
    const char* lib = legacy.libraryName.c_str();

    const AVOption* found = nullptr;
    std::string recordedName;
    int result = 0;

    // Codec options, by media type, on every type whose flag the option carries.
    if (const AVOption* option = av_opt_find(Run.CodecDefaults[0], lib, nullptr, 0, 0)) {
        const int flags = legacy.flags != 0 ? legacy.flags : option->flags;
        for (int type = 0; type < 5 && result >= 0; ++type) {
            if ((flags & kMediaTypeFlags[type]) != kMediaTypeFlags[type]) continue;
            result = SetOnObject(Run.CodecDefaults[type], option, value);
            found = option;
        }
        // Renamed options with their old flags keep the old name, so that copying them into
        // new contexts applies the same flags.
        recordedName = legacy.flags != 0 ? name : option->name;
    }
    if (found == nullptr && Run.FormatDefaults != nullptr) {
        if (const AVOption* option = av_opt_find(Run.FormatDefaults, lib, nullptr, 0, 0)) {
            result = SetOnObject(Run.FormatDefaults, option, value);
            found = option;
            recordedName = option->name;
        }
    }
    if (found == nullptr && Run.ScalerDefaults != nullptr) {
        if (const AVOption* option = av_opt_find(Run.ScalerDefaults, lib, nullptr, 0, 0)) {
            result = SetOnObject(Run.ScalerDefaults, option, value);
            found = option;
            recordedName = option->name;
        }
    }
    // "-vprofile", "-aflags"...: the name without its media letter, on that type only.
    if (found == nullptr) {
        const int type = MediaTypeOfPrefix(name[0]);
        if (type >= 0) {
            if (const AVOption* option =
                    av_opt_find(Run.CodecDefaults[type], name.c_str() + 1, nullptr, 0, 0)) {
                result = SetOnObject(Run.CodecDefaults[type], option, value);
                found = option;
                recordedName = option->name;
            }
        }
    }
    // An old common option that now lives in some codecs' or formats' own lists: its value is
    // checked now, kept as text and given to the contexts whose codec or format has it. Any
    // other name of those lists is unknown here.
    if (found == nullptr) {
        const compat::MovedOption* moved = compat::FindMovedOption(name);
        if (moved == nullptr) return -1;
        const int checked = CheckMovedOptionValue(*moved, value);
        if (checked == AVERROR_OPTION_NOT_FOUND) return -1;
        if (checked >= 0) {
            AddPrivateOption(moved->libraryName, value, moved->container);
            return 0;
        }
        result = checked;
    }
    if (result < 0) {
        std::fprintf(stderr, "Invalid value '%s' for option '%s'\n", value.c_str(), name.c_str());
        RequestExit(1);
        return kFatal;
    }
    Run.SetOptionNames.push_back(recordedName);
    if (Run.CodecDefaults[0]->debug != 0 ||
        (Run.FormatDefaults != nullptr && Run.FormatDefaults->debug != 0)) {
        av_log_set_level(kDebugLogLevel);
    }
    return 0;
}

void ApplyOptionsToContext(void* context, void* defaults, int requiredFlags) {
    if (context == nullptr || defaults == nullptr) return;
    for (const std::string& name : Run.SetOptionNames) {
        const compat::LegacyOption legacy = compat::ResolveLegacyOption(name);
        const char* lib = legacy.libraryName.c_str();
        const AVOption* option = av_opt_find(defaults, lib, nullptr, 0, 0);
        if (option == nullptr) continue;
        const int flags = legacy.flags != 0 ? legacy.flags : option->flags;
        if ((flags & requiredFlags) != requiredFlags) continue;
        uint8_t* value = nullptr;
        if (av_opt_get(defaults, lib, 0, &value) < 0 || value == nullptr) continue;
        av_opt_set(context, lib, reinterpret_cast<const char*>(value), 0);
        av_free(value);
    }

    const AVClass* contextClass = *static_cast<const AVClass* const*>(context);
    const bool container = contextClass == avformat_get_class();
    if (!container && contextClass != avcodec_get_class()) return;
    for (const PrivateOption& option : Run.PrivateOptions) {
        if (option.container != container) continue;
        if ((option.flags & requiredFlags) != requiredFlags) continue;
        const int result =
            av_opt_set(context, option.name.c_str(), option.value.c_str(), AV_OPT_SEARCH_CHILDREN);
        // A codec or format without that option ignores it, as the old libraries did.
        if (result == AVERROR_OPTION_NOT_FOUND || result >= 0) continue;
        std::fprintf(stderr, "Invalid value '%s' for option '%s'\n", option.value.c_str(),
                     option.name.c_str());
        RequestExit(1);
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Presets.

namespace {

bool OpenPreset(const std::string& path, std::ifstream& file) {
    file.open(path);
    return file.is_open();
}

}  // namespace

int LoadPreset(const char* option, const char* presetName) {
    const std::string& codecName = option[0] == 'v'   ? Settings.video_codec_name
                                   : option[0] == 'a' ? Settings.audio_codec_name
                                                      : Settings.subtitle_codec_name;
    std::vector<std::pair<std::string, std::string>> folders;
    if (const char* home = std::getenv("HOME")) folders.emplace_back(home, "/.ffmpeg");
    folders.emplace_back("../", "");

    std::ifstream file;
    for (const auto& [base, sub] : folders) {
        if (OpenPreset(base + sub + "/" + presetName + ".ffpreset", file)) break;
        if (!codecName.empty() &&
            OpenPreset(base + sub + "/" + codecName + "-" + presetName + ".ffpreset", file)) {
            break;
        }
    }
    if (!file.is_open()) return -1;

    std::string line;
    while (std::getline(file, line)) {
        // Leading white space and blank lines vanish; a Windows line end is dropped.
        const size_t start = line.find_first_not_of(" \t\r\n\v\f");
        if (start == std::string::npos) continue;
        line.erase(0, start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line[0] == '#') continue;
        const size_t equals = line.find('=');
        if (equals == 0 || equals == std::string::npos || equals + 1 == line.size()) return -1;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "acodec") {
            OptAudioCodec(value.c_str());
        } else if (key == "vcodec") {
            OptVideoCodec(value.c_str());
        } else if (key == "scodec") {
            OptSubtitleCodec(value.c_str());
        } else if (SetGenericOption(key.c_str(), value.c_str()) < 0) {
            return -1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The parser.

namespace {

// The text up to the next space (consumed) or the end.
std::string NextToken(std::string_view line, size_t& position) {
    const size_t space = line.find(' ', position);
    const size_t end = space == std::string_view::npos ? line.size() : space;
    std::string token(line.substr(position, end - position));
    position = space == std::string_view::npos ? line.size() : space + 1;
    return token;
}

// True when the token at `dash` is one the parser reads as an option: "-" and at least one
// more character. A lone "-" is skipped by the parser, so it belongs to a path.
bool StartsOption(std::string_view line, size_t dash) {
    return dash + 1 < line.size() && line[dash] == '-' && line[dash + 1] != ' ';
}

// The argument of an option whose name begins with "i": it may hold spaces (a path), and ends
// at a space followed by a token that the parser reads as an option, or at the end of the
// text. Whether that option is then accepted is the parser's affair: a path never takes in a
// misspelt option after it.
std::string ReadPathArgument(std::string_view line, size_t& position) {
    size_t search = position;
    while (true) {
        const size_t space = line.find(" -", search);
        if (space == std::string_view::npos) break;
        if (StartsOption(line, space + 1)) {
            std::string argument(line.substr(position, space - position));
            position = space + 1;
            return argument;
        }
        search = space + 1;
    }
    std::string argument(line.substr(position));
    position = line.size();
    return argument;
}

void ReportUnrecognised(std::string_view line, const std::string& token) {
    std::fprintf(stderr, "%.*s: unrecognized option '%s'\n", static_cast<int>(line.size()),
                 line.data(), token.c_str());
    RequestExit(1);
}

// The number rows whose values become products or casts in the engine, with the range that
// leaves room for; the other number rows take their type's whole range.
struct RowRange {
    const char* name;
    double minimum, maximum;
};
constexpr RowRange kNarrowerRanges[] = {
    {"aq", -INT_MAX / FF_QP2LAMBDA, INT_MAX / FF_QP2LAMBDA},  // times FF_QP2LAMBDA, an int
    {"muxdelay", -INT_MAX / 1e6, INT_MAX / 1e6},              // seconds, held in µs as an int
    {"muxpreload", -INT_MAX / 1e6, INT_MAX / 1e6},
    {"vdt", AVDISCARD_NONE, AVDISCARD_ALL},  // a discard level
};

// Narrows [minimum, maximum] to the row's own range, if it has one.
void NarrowRange(const std::string& name, double& minimum, double& maximum) {
    for (const RowRange& range : kNarrowerRanges) {
        if (name != range.name) continue;
        minimum = range.minimum;
        maximum = range.maximum;
    }
}

// Applies one row; false when the run must end.
bool ApplyRow(const OptionDef& row, const std::string& name, const char* argument,
              std::string_view line, const std::string& token) {
    const int flags = row.flags;
    const char* text = argument != nullptr ? argument : "";
    if (flags & kText) {
        Settings.*(row.text_target) = text;
    } else if (flags & kBoolean) {
        Settings.*(row.int_target) = 1;
    } else if (flags & kInteger) {
        double minimum = INT_MIN, maximum = INT_MAX;
        NarrowRange(name, minimum, maximum);
        const auto value =
            ParseNumberOrExit(name.c_str(), text, NumberKind::kInteger, minimum, maximum);
        if (!value) return false;
        Settings.*(row.int_target) = static_cast<int>(*value);
    } else if (flags & kInteger64) {
        const auto value = ParseNumberOrExit(name.c_str(), text, NumberKind::kInteger64,
                                             -9223372036854775808.0, 9223372036854775807.0);
        if (!value) return false;
        // The top of the range reads as 2^63, which only INT64_MAX stands for.
        Settings.*(row.int64_target) =
            *value >= kTwoToThe63 ? INT64_MAX : static_cast<int64_t>(*value);
    } else if (flags & kFloat) {
        // Float settings take any value a float holds: their defaults (10.0, -99999.0) lie
        // outside -1..1, and so do the mux delays in seconds.
        double minimum = -FLT_MAX, maximum = FLT_MAX;
        NarrowRange(name, minimum, maximum);
        const auto value =
            ParseNumberOrExit(name.c_str(), text, NumberKind::kFloat, minimum, maximum);
        if (!value) return false;
        Settings.*(row.float_target) = static_cast<float>(*value);
    } else if (!(flags & kTwoArgumentHandler)) {
        row.handler(argument);
    } else if (row.two_argument_handler(name.c_str(), text) < 0) {
        if (!PendingExit.requested) ReportUnrecognised(line, token);
        return false;
    }
    return !PendingExit.requested;
}

}  // namespace

std::vector<ParsedOption> SplitOptions(std::string_view line) {
    static const OptionDef* const genericRow = FindOption("default");
    std::vector<ParsedOption> options;
    size_t position = 0;
    while (position < line.size()) {
        std::string token = NextToken(line, position);
        if (token.size() < 2 || token[0] != '-') continue;
        if (token == "--") break;
        const OptionDef* row = FindOption(token.c_str() + 1);
        if (row->name == nullptr) row = genericRow;
        ParsedOption option{std::move(token), row, std::nullopt};
        if (row->flags & kHasArgument) {
            option.argument = option.token[1] == 'i' ? ReadPathArgument(line, position)
                                                     : NextToken(line, position);
        }
        options.push_back(std::move(option));
    }
    return options;
}

namespace {

// Applies `options` in order (`line` is their text, for messages), then creates the output.
int ApplyOptions(const std::vector<ParsedOption>& options, std::string_view line,
                 const char* outputPath) {
    for (const ParsedOption& option : options) {
        const char* argument = option.argument ? option.argument->c_str() : nullptr;
        if (!ApplyRow(*option.row, option.token.substr(1), argument, line, option.token)) {
            return kFatal;
        }
        if (option.row->flags & kExit) {
            RequestExit(0);
            return kFatal;
        }
    }
    if (outputPath != nullptr) return OpenOutputFile(outputPath);
    return kOk;
}

}  // namespace

int ParseOptions(int32_t length, const char* const* optionText, const char* outputPath) {
    const char* text = optionText != nullptr && *optionText != nullptr ? *optionText : "";
    const size_t size = length > 0 ? strnlen(text, static_cast<size_t>(length)) : 0;
    const std::string_view line(text, size);
    return ApplyOptions(SplitOptions(line), line, outputPath);
}

std::vector<ParsedOption> OptionsFromWords(const std::vector<std::string>& words) {
    static const OptionDef* const genericRow = FindOption("default");
    std::vector<ParsedOption> options;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& token = words[i];
        if (token.size() < 2 || token[0] != '-') continue;
        if (token == "--") break;
        const OptionDef* row = FindOption(token.c_str() + 1);
        if (row->name == nullptr) row = genericRow;
        ParsedOption option{token, row, std::nullopt};
        if (row->flags & kHasArgument) option.argument = i + 1 < words.size() ? words[++i] : "";
        options.push_back(std::move(option));
    }
    return options;
}

int ParseOptionWords(const std::vector<std::string>& words, const char* outputPath) {
    std::string line;
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
    return ApplyOptions(OptionsFromWords(words), line, outputPath);
}

}  // namespace engine
