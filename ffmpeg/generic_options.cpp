#include "ffmpeg/generic_options.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cstdio>
#include <string>

#include "ffmpeg/av_ptr.h"
#include "ffmpeg/compat.h"
#include "ffmpeg/engine_state.h"
#include "ffmpeg/run_report.h"

namespace engine {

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

void AddPrivateOption(EngineRun& run, const std::string& name, const std::string& value,
                      bool container) {
    const AVOption* option =
        FindPrivateOption(container ? avformat_get_class() : avcodec_get_class(), name.c_str());
    // A flag that moved into a private list this library build lacks is dropped.
    if (option == nullptr) return;
    for (const PrivateOption& known : run.PrivateOptions) {
        if (known.name == name && known.value == value && known.container == container) return;
    }
    run.PrivateOptions.push_back({name, value, option->flags, container});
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
int SetOnObject(EngineRun& run, void* object, const AVOption* option, const std::string& value) {
    int64_t current = 0;
    if (option->type == AV_OPT_TYPE_FLAGS || option->type == AV_OPT_TYPE_INT ||
        option->type == AV_OPT_TYPE_INT64) {
        av_opt_get_int(object, option->name, 0, &current);
    }
    const AVClass* objectClass = *static_cast<const AVClass* const*>(object);
    const compat::TranslatedValue translated =
        compat::TranslateLegacyValue(objectClass, option, value, current);
    for (const compat::MovedFlagSetting& moved : translated.private_settings) {
        AddPrivateOption(run, moved.option, moved.value, false);
    }
    if (translated.changed && translated.value.empty()) return 0;
    return av_opt_set(object, option->name, translated.value.c_str(), 0);
}

}  // namespace

int SetGenericOption(EngineRun& run, const char* nameText, const char* valueText) {
    const std::string name = nameText;
    const std::string value = valueText != nullptr ? valueText : "";
    if (name.empty() || run.CodecDefaults[0].get() == nullptr) return -1;
    const compat::LegacyOption legacy = compat::ResolveLegacyOption(name);
    const char* lib = legacy.libraryName.c_str();

    const AVOption* found = nullptr;
    std::string recordedName;
    int result = 0;

    // Codec options, by media type, on every type whose flag the option carries.
    if (const AVOption* option = av_opt_find(run.CodecDefaults[0].get(), lib, nullptr, 0, 0)) {
        const int flags = legacy.flags != 0 ? legacy.flags : option->flags;
        for (int type = 0; type < 5 && result >= 0; ++type) {
            if ((flags & kMediaTypeFlags[type]) != kMediaTypeFlags[type]) continue;
            result = SetOnObject(run, run.CodecDefaults[type].get(), option, value);
            found = option;
        }
        // Renamed options with their old flags keep the old name, so that copying them into
        // new contexts applies the same flags.
        recordedName = legacy.flags != 0 ? name : option->name;
    }
    if (found == nullptr && run.FormatDefaults.get() != nullptr) {
        if (const AVOption* option = av_opt_find(run.FormatDefaults.get(), lib, nullptr, 0, 0)) {
            result = SetOnObject(run, run.FormatDefaults.get(), option, value);
            found = option;
            recordedName = option->name;
        }
    }
    if (found == nullptr && run.ScalerDefaults.get() != nullptr) {
        if (const AVOption* option = av_opt_find(run.ScalerDefaults.get(), lib, nullptr, 0, 0)) {
            result = SetOnObject(run, run.ScalerDefaults.get(), option, value);
            found = option;
            recordedName = option->name;
        }
    }
    // "-vprofile", "-aflags"...: the name without its media letter, on that type only.
    if (found == nullptr) {
        const int type = MediaTypeOfPrefix(name[0]);
        if (type >= 0) {
            if (const AVOption* option =
                    av_opt_find(run.CodecDefaults[type].get(), name.c_str() + 1, nullptr, 0, 0)) {
                result = SetOnObject(run, run.CodecDefaults[type].get(), option, value);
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
            AddPrivateOption(run, moved->libraryName, value, moved->container);
            return 0;
        }
        result = checked;
    }
    if (result < 0) {
        ReportRunError(&run.report, "Invalid value '%s' for option '%s'\n", value.c_str(),
                       name.c_str());
        RequestExit(run, 1);
        return kFatal;
    }
    run.SetOptionNames.push_back(recordedName);
    if (run.CodecDefaults[0]->debug != 0 ||
        (run.FormatDefaults.get() != nullptr && run.FormatDefaults->debug != 0)) {
        av_log_set_level(kDebugLogLevel);
    }
    return 0;
}

void ApplyOptionsToContext(EngineRun& run, void* context, void* defaults, int requiredFlags) {
    if (context == nullptr || defaults == nullptr) return;
    for (const std::string& name : run.SetOptionNames) {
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
    for (const PrivateOption& option : run.PrivateOptions) {
        if (option.container != container) continue;
        if ((option.flags & requiredFlags) != requiredFlags) continue;
        const int result =
            av_opt_set(context, option.name.c_str(), option.value.c_str(), AV_OPT_SEARCH_CHILDREN);
        // A codec or format without that option ignores it, as the old libraries did.
        if (result == AVERROR_OPTION_NOT_FOUND || result >= 0) continue;
        ReportRunError(&run.report, "Invalid value '%s' for option '%s'\n", option.value.c_str(),
                       option.name.c_str());
        RequestExit(run, 1);
        return;
    }
}

}  // namespace engine
