// Library version differences and legacy spellings, in one place.
//
// The engine's option strings were written for the 2009 generation of the codec and container
// libraries. Some option names, flag names and value forms they use have since been renamed,
// moved into the codecs' and formats' own option lists, or read differently. The generic
// option (options.cpp) passes every name and value through the functions below before it asks
// the libraries, so the same string sets the same encoder settings as it did then.
//
// Pure functions over the libraries' option tables; any thread.
#pragma once

extern "C" {
#include <libavutil/opt.h>
}

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace engine::compat {

// An option name as the old libraries knew it, resolved for the installed ones.
struct LegacyOption {
    std::string libraryName;  // the name to ask the libraries for
    int flags = 0;            // media and direction flags it had then; 0: the library's own
};

// "gop" is now "g"; "ab" and "vb" are the audio and the video bit rate ("b"), and "b" alone
// is the video bit rate: the installed library also flags "b" as an audio option, which would
// hand -b's value to the audio encoder as well. ("ab" still exists in libavcodec 59 but is
// gone from later versions, so it is always asked for as "b".)
inline LegacyOption ResolveLegacyOption(const std::string& name) {
    constexpr int kVideoEncoding = AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM;
    constexpr int kAudioEncoding = AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_ENCODING_PARAM;
    if (name == "gop") return {"g", 0};
    if (name == "b" || name == "vb") return {"b", kVideoEncoding};
    if (name == "ab") return {"b", kAudioEncoding};
    return {name, 0};
}

// An option that the old libraries kept in their common codec or container option list and
// that the installed ones keep only in some codecs' or formats' own lists. It is accepted by
// its old name, its value is checked on `owner` (an encoder or an output format that has it)
// when the option is read, and it reaches every context whose codec or format has it.
struct MovedOption {
    const char* oldName;
    const char* libraryName;
    bool container;     // a container option, else a codec option
    const char* owner;  // encoder or output format name that has the option
};

namespace detail {
constexpr MovedOption kMovedOptions[] = {
    // Rate control and coding decisions of the MPEG-family encoders.
    {"b_strategy", "b_strategy", false, "mpeg4"},
    {"brd_scale", "brd_scale", false, "mpeg4"},
    {"border_mask", "border_mask", false, "mpeg4"},
    {"celim", "chroma_elim_threshold", false, "mpeg4"},
    {"error_rate", "error_rate", false, "mpeg4"},
    {"lelim", "luma_elim_threshold", false, "mpeg4"},
    {"lmax", "lmax", false, "mpeg4"},
    {"lmin", "lmin", false, "mpeg4"},
    {"mepc", "mepc", false, "mpeg4"},
    {"mpeg_quant", "mpeg_quant", false, "mpeg4"},
    {"nr", "noise_reduction", false, "mpeg4"},
    {"ps", "ps", false, "mpeg4"},
    {"qns", "quantizer_noise_shaping", false, "mpeg4"},
    {"qsquish", "qsquish", false, "mpeg4"},
    {"rc_buf_aggressivity", "rc_buf_aggressivity", false, "mpeg4"},
    {"rc_eq", "rc_eq", false, "mpeg4"},
    {"rc_init_cplx", "rc_init_cplx", false, "mpeg4"},
    {"rc_qmod_amp", "rc_qmod_amp", false, "mpeg4"},
    {"rc_qmod_freq", "rc_qmod_freq", false, "mpeg4"},
    {"sc_threshold", "sc_threshold", false, "mpeg4"},
    {"skip_cmp", "skip_cmp", false, "mpeg4"},
    {"skip_exp", "skip_exp", false, "mpeg4"},
    {"skip_factor", "skip_factor", false, "mpeg4"},
    {"skip_threshold", "skip_threshold", false, "mpeg4"},
    {"timecode_frame_start", "timecode_frame_start", false, "mpeg2video"},
    // The FLAC encoder's prediction settings.
    {"lpc_coeff_precision", "lpc_coeff_precision", false, "flac"},
    {"max_partition_order", "max_partition_order", false, "flac"},
    {"max_prediction_order", "max_prediction_order", false, "flac"},
    {"min_partition_order", "min_partition_order", false, "flac"},
    {"min_prediction_order", "min_prediction_order", false, "flac"},
    {"prediction_order_method", "prediction_order_method", false, "flac"},
    // The MPEG program stream muxers' rate (-target vcd and dvd set it).
    {"muxrate", "muxrate", true, "vcd"},
};
}  // namespace detail

// The moved option of that old name, or null.
inline const MovedOption* FindMovedOption(const std::string& name) {
    for (const MovedOption& moved : detail::kMovedOptions) {
        if (name == moved.oldName) return &moved;
    }
    return nullptr;
}

// A flag that the old "flags" option held and that now lives as an option of its own in the
// encoders' private option lists ("+scan_offset" became the mpeg2 encoder's "scan_offset").
struct MovedFlagSetting {
    std::string option;  // private option name
    std::string value;   // value that sets (for "+name") or clears (for "-name") the flag
};

// The result of translating one value of a generic option.
struct TranslatedValue {
    std::string value;  // for the library option; empty with private settings: set nothing
    std::vector<MovedFlagSetting> private_settings;  // flags that moved to private options
    bool changed = false;                            // a legacy spelling was translated
};

namespace detail {

struct RenamedFlag {
    const char* oldName;
    const char* newName;
};
constexpr RenamedFlag kRenamedFlags[] = {{"4mv", "mv4"}};

struct MovedFlag {
    const char* oldName;
    const char* option;
    const char* setValue;
    const char* clearValue;
};
constexpr MovedFlag kMovedFlags[] = {
    {"scan_offset", "scan_offset", "1", "0"},  {"alt", "alternate_scan", "1", "0"},
    {"part", "data_partitioning", "1", "0"},   {"cbp", "mpv_flags", "+cbp_rd", "-cbp_rd"},
    {"qprd", "mpv_flags", "+qp_rd", "-qp_rd"}, {"mv0", "mpv_flags", "+mv0", "-mv0"},
    {"naq", "mpv_flags", "+naq", "-naq"},
};

// Names the library's own value parser resolves itself (its constants and expression names).
inline bool IsParserName(const std::string& name) {
    for (const char* known : {"default", "max", "min", "E", "PI", "PHI", "QP2LAMBDA"}) {
        if (name == known) return true;
    }
    return false;
}

struct Term {
    char sign = 0;  // '+', '-' or 0 (no sign: the term replaces the value)
    std::string name;
};

// Splits "+a-b+c" or "a+b" into signed terms; false when a term is empty.
inline bool SplitTerms(const std::string& value, std::vector<Term>& terms) {
    size_t i = 0;
    while (i < value.size()) {
        Term term;
        if (value[i] == '+' || value[i] == '-') term.sign = value[i++];
        const size_t end = value.find_first_of("+-", i);
        term.name = value.substr(i, end == std::string::npos ? std::string::npos : end - i);
        if (term.name.empty()) return false;
        terms.push_back(term);
        i = end == std::string::npos ? value.size() : end;
    }
    return !terms.empty();
}

inline bool IsIdentifier(const std::string& name) {
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) {
        return false;
    }
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

// A named constant of the class's own option list (any unit), or null.
inline const AVOption* FindAnyConstant(const AVClass* objectClass, const std::string& name) {
    const AVOption* option = nullptr;
    while ((option = av_opt_next(&objectClass, option)) != nullptr) {
        if (option->type == AV_OPT_TYPE_CONST && name == option->name) return option;
    }
    return nullptr;
}

inline bool IsConstantOfUnit(const AVClass* objectClass, const char* unit,
                             const std::string& name) {
    return unit != nullptr &&
           av_opt_find(&objectClass, name.c_str(), unit, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

}  // namespace detail

// Translates legacy spellings in the value of the library option `option` (found on an
// object of class `objectClass`):
//  - flag sets: renamed flag names ("+4mv" becomes "+mv4"), and flags that moved to private
//    options are split off;
//  - a numeric option given only terms "+name"/"-name" of the library's flag constants: the
//    old parser set (+) or cleared (-) those bits in the current value, so "trellis" given
//    "-aic" keeps its value (0) with the bits of "aic" cleared.
// `currentValue` is the option's value before the change. A name the installed library
// resolves itself is never translated. Values that need no translation come back unchanged
// with `changed` false.
inline TranslatedValue TranslateLegacyValue(const AVClass* objectClass, const AVOption* option,
                                            const std::string& value, int64_t currentValue) {
    using namespace detail;
    TranslatedValue result{value, {}, false};
    std::vector<Term> terms;
    if (option == nullptr || !SplitTerms(value, terms)) return result;

    if (option->type == AV_OPT_TYPE_FLAGS) {
        std::string rebuilt;
        for (Term& term : terms) {
            bool moved = false;
            if (!IsConstantOfUnit(objectClass, option->unit, term.name)) {
                for (const RenamedFlag& renamed : kRenamedFlags) {
                    if (term.name == renamed.oldName &&
                        IsConstantOfUnit(objectClass, option->unit, renamed.newName)) {
                        term.name = renamed.newName;
                        result.changed = true;
                    }
                }
                if (option->unit != nullptr && std::string(option->unit) == "flags") {
                    for (const MovedFlag& flag : kMovedFlags) {
                        if (term.name != flag.oldName) continue;
                        result.private_settings.push_back(
                            {flag.option, term.sign == '-' ? flag.clearValue : flag.setValue});
                        result.changed = moved = true;
                    }
                }
            }
            if (moved) continue;
            if (term.sign != 0) rebuilt += term.sign;
            rebuilt += term.name;
        }
        if (result.changed) result.value = rebuilt;
        return result;
    }

    const bool numeric = option->type == AV_OPT_TYPE_INT || option->type == AV_OPT_TYPE_INT64;
    if (!numeric) return result;
    int64_t bits = currentValue;
    for (const Term& term : terms) {
        if (term.sign == 0 || !IsIdentifier(term.name) || IsParserName(term.name) ||
            IsConstantOfUnit(objectClass, option->unit, term.name)) {
            return result;
        }
        const AVOption* constant = FindAnyConstant(objectClass, term.name);
        if (constant == nullptr) return result;
        if (term.sign == '+') {
            bits |= constant->default_val.i64;
        } else {
            bits &= ~constant->default_val.i64;
        }
    }
    result.value = std::to_string(bits);
    result.changed = true;
    return result;
}

}  // namespace engine::compat
