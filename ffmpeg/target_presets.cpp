// -target: the settings of video CDs, super video CDs, DVDs and DV, as a table of presets. A
// preset is applied as the options it stands for would be, in this order: codecs, format,
// frame size, pixel format, frame rate, generic options, sound.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "ffmpeg/generic_options.h"
#include "ffmpeg/option_handlers.h"

namespace engine::handlers {
namespace {

// kFilm comes only from a "film-" prefix, because NormOfRate never returns it. Film then counts as
// not PAL, so it takes the NTSC sizes and pixel formats, with 24000/1001 as its frame rate.
enum class TelevisionNorm { kPal, kNtsc, kFilm, kUnknown };

struct GenericSetting {
    const char* name;
    const char* value;
};

// Up to this many generic settings follow the group of pictures in a preset.
constexpr int kMaxPresetSettings = 8;

struct TargetPreset {
    const char* name;
    // FindPreset takes the first entry that matches, in table order. "dvd" and "dv50" therefore
    // reach their own entries before the prefix entry "dv" catches every other type that starts
    // with "dv". Moving "dv" higher would capture them.
    bool name_is_prefix;      // every target that starts with `name` (after the ones above it)
    const char* video_codec;  // null: unchanged
    const char* audio_codec;  // null: unchanged
    const char* format;
    const char* pal_size;  // PAL; NTSC and film take `ntsc_size`
    const char* ntsc_size;
    const char* pal_pixel_format;  // null: unchanged
    const char* ntsc_pixel_format;
    bool sets_gop;  // "gop" 15 for PAL, else 18, before the settings below
    // No preset lists more than seven settings, so the entries after the last one are
    // zero-initialised with a null name, and that ends the loop in ApplyGenericSettings.
    GenericSetting settings[kMaxPresetSettings];  // ends at the first null name
    int audio_sample_rate;
    int audio_channels;  // 0: unchanged
    float mux_preload;   // negative: unchanged
};

constexpr TargetPreset kTargetPresets[] = {
    {"vcd",
     false,
     "mpeg1video",
     "mp2",
     "vcd",
     "352x288",
     "352x240",
     nullptr,
     nullptr,
     true,
     {{"b", "1150000"},
      {"maxrate", "1150000"},
      {"minrate", "1150000"},
      {"bufsize", "327680"},
      {"ab", "224000"},
      {"packetsize", "2324"},
      {"muxrate", "1411200"}},
     44100,
     2,
     0.44f},
    {"svcd",
     false,
     "mpeg2video",
     "mp2",
     "svcd",
     "480x576",
     "480x480",
     nullptr,
     nullptr,
     true,
     {{"b", "2040000"},
      {"maxrate", "2516000"},
      {"minrate", "0"},
      {"bufsize", "1835008"},
      {"flags", "+scan_offset"},
      {"ab", "224000"},
      {"packetsize", "2324"}},
     44100,
     0,
     -1},
    {"dvd",
     false,
     "mpeg2video",
     "ac3",
     "dvd",
     "720x576",
     "720x480",
     nullptr,
     nullptr,
     true,
     {{"b", "6000000"},
      {"maxrate", "9000000"},
      {"minrate", "0"},
      {"bufsize", "1835008"},
      {"packetsize", "2048"},
      {"muxrate", "10080000"},
      {"ab", "448000"}},
     48000,
     0,
     -1},
    {"dv50",
     false,
     nullptr,
     nullptr,
     "dv",
     "720x576",
     "720x480",
     "yuv422p",
     "yuv422p",
     false,
     {},
     48000,
     2,
     -1},
    {"dv",
     true,
     nullptr,
     nullptr,
     "dv",
     "720x576",
     "720x480",
     "yuv420p",
     "yuv411p",
     false,
     {},
     48000,
     2,
     -1},
};

// The rate arrives in thousandths of a hertz, truncated. Traced: 25/1 gives 25000; 30000/1001
// gives 29970 (29970.03 cut); 24000/1001 gives 23976. Both NTSC-family rates map to kNtsc, and any
// other rate is kUnknown.
TelevisionNorm NormOfRate(int64_t milliHertz) {
    if (milliHertz == 25000) return TelevisionNorm::kPal;
    if (milliHertz == 29970 || milliHertz == 23976) return TelevisionNorm::kNtsc;
    return TelevisionNorm::kUnknown;
}

// From the -r setting, else from the first video stream of the inputs with a telling rate.
TelevisionNorm GuessNorm(const EngineRun& run) {
    const AVRational rate = run.next_output.frame_rate;
    // A zero denominator skips the -r setting. A rate that maps to no norm falls through to the
    // input scan.
    if (rate.den != 0) {
        const TelevisionNorm norm =
            NormOfRate(static_cast<int64_t>(rate.num) * 1000 / static_cast<int64_t>(rate.den));
        if (norm != TelevisionNorm::kUnknown) return norm;
    }
    // Null containers are skipped. The first video stream, in file and stream order, whose
    // r_frame_rate (or, if that has a zero part, avg_frame_rate) maps to a norm decides the
    // result.
    for (const InputFileEntry& input : run.InputFiles) {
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

const TargetPreset* FindPreset(const std::string& type) {
    for (const TargetPreset& preset : kTargetPresets) {
        const size_t length = std::strlen(preset.name);
        if (preset.name_is_prefix ? type.compare(0, length, preset.name) == 0
                                  : type == preset.name) {
            return &preset;
        }
    }
    return nullptr;
}

// False when a setting is unknown or an exit was requested.
bool ApplyGenericSettings(EngineRun& run, const TargetPreset& preset, bool pal) {
    // The gop value goes in before the listed settings, so a listed setting with the same name
    // would override it.
    if (preset.sets_gop && SetGenericOption(run, "gop", pal ? "15" : "18") != 0) return false;
    for (const GenericSetting& setting : preset.settings) {
        if (setting.name == nullptr) break;
        if (SetGenericOption(run, setting.name, setting.value) != 0) return false;
    }
    return true;
}

}  // namespace

// A norm prefix is stripped first: "ntsc-svcd" gives kNtsc and type "svcd". With no prefix the
// norm is guessed. An unknown norm or type returns kRejected before any option is touched. After
// that, options are applied one by one. A failed frame size, frame rate or generic setting returns
// kRejected but leaves the earlier options in place. The results of the codec, format and
// pixel-format calls are ignored.
int OptTarget(EngineRun& run, const char* argument) {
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
    if (norm == TelevisionNorm::kUnknown) norm = GuessNorm(run);
    if (norm == TelevisionNorm::kUnknown) return kRejected;

    const TargetPreset* preset = FindPreset(type);
    if (preset == nullptr) return kRejected;
    const bool pal = norm == TelevisionNorm::kPal;
    // PAL uses 25, NTSC uses 30000/1001, and film uses 24000/1001. This rate replaces any -r given
    // earlier.
    const char* const frameRate = pal                             ? "25"
                                  : norm == TelevisionNorm::kNtsc ? "30000/1001"
                                                                  : "24000/1001";

    if (preset->video_codec != nullptr) OptVideoCodec(run, preset->video_codec);
    if (preset->audio_codec != nullptr) OptAudioCodec(run, preset->audio_codec);
    OptFormat(run, preset->format);
    // Every non-PAL norm, film included, takes ntsc_size. For example, "film-dvd" gets 720x480.
    if (OptFrameSize(run, pal ? preset->pal_size : preset->ntsc_size) < 0) return kRejected;
    const char* pixelFormat = pal ? preset->pal_pixel_format : preset->ntsc_pixel_format;
    if (pixelFormat != nullptr) OptPixelFormat(run, pixelFormat);
    if (OptFrameRate(run, "r", frameRate) < 0) return kRejected;
    if (!ApplyGenericSettings(run, *preset, pal)) return kRejected;
    // The sample rate is always set and marked as given. Channels stay unchanged when the preset
    // says 0, and the mux preload stays unchanged when it is negative; only "vcd" sets the preload
    // (0.44).
    run.next_output.audio_sample_rate = preset->audio_sample_rate;
    run.next_output.audio_sample_rate_given = true;
    if (preset->audio_channels != 0) run.next_output.audio_channels = preset->audio_channels;
    if (preset->mux_preload >= 0) run.settings.mux_preload = preset->mux_preload;
    return 0;
}

}  // namespace engine::handlers
