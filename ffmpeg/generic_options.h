// The generic option: every option name the option table does not know is looked up on the
// run's codec, container and scaler defaults and set there by name; the old common options
// that moved into some codecs' or formats' own lists (compat.h) are kept as text. Contexts
// made later (decoders, encoders, containers) take what was set from here.
//
// Enters: option names and values of the option string, and the run's defaults objects.
// Leaves: those defaults, the run's SetOptionNames and PrivateOptions; the options applied to
// a new context. Runs on the thread that called RunEngine.
#pragma once

#include "ffmpeg/engine_state.h"

namespace engine {

// Sets the option `name` from `value` on the run's codec defaults (by media type), else the
// container defaults, else the scaler defaults, else as one of the old common options that
// moved into some codecs' or formats' own lists (compat.h; other names of those lists are
// unknown). Returns 0 when set, -1 when no context knows the name; a value the library
// rejects, checked now for every kind, prints "Invalid value '%s' for option '%s'" and
// requests exit status 1 (result -2).
int SetGenericOption(EngineRun& run, const char* name, const char* value);

// Copies the generic options set so far from `defaults` (one of Run's defaults objects) into
// `context` (a codec or container context of the same library), each only when its option
// carries all of `requiredFlags` (AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM...).
// The moved options (compat.h) reach `context` when its codec or format has them.
void ApplyOptionsToContext(EngineRun& run, void* context, void* defaults, int requiredFlags);

}  // namespace engine
