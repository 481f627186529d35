// Runs the engine on an option string and lets a test look at the run after parsing, before
// the run is released.
#pragma once

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/opt.h>
}

#include <functional>
#include <string>

#include "ffmpeg/engine.h"
#include "ffmpeg/engine_state.h"

namespace optionstest {

struct RunOutcome {
    int exitStatus = -1;  // EngineRequestedExitStatus()
    std::string errors;   // standard error of the run
    std::string output;   // standard output of the run
};

// One RunEngine call with `options`; `inspect` runs after parsing, before the run is released,
// with the run.
inline RunOutcome RunOptions(const std::string& options,
                             const std::function<void(engine::EngineRun& run)>& inspect = {},
                             const char* outputPath = nullptr) {
    engine::AfterParseHook = [&](int, engine::EngineRun& run) {
        if (inspect) inspect(run);
    };
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const char* text = options.c_str();
    RunEngine(static_cast<int32_t>(options.size()), &text, outputPath, 0);
    RunOutcome outcome;
    outcome.output = testing::internal::GetCapturedStdout();
    outcome.errors = testing::internal::GetCapturedStderr();
    outcome.exitStatus = EngineRequestedExitStatus();
    engine::AfterParseHook = nullptr;
    return outcome;
}

// `errors` without the libraries' own log lines ("[name @ 0x...] ...").
inline std::string WithoutLibraryLog(const std::string& errors) {
    std::string kept;
    size_t start = 0;
    while (start < errors.size()) {
        const size_t end = errors.find('\n', start);
        const size_t next = end == std::string::npos ? errors.size() : end + 1;
        if (errors[start] != '[') kept += errors.substr(start, next - start);
        start = next;
    }
    return kept;
}

// An integer option of a library object (a defaults object or a codec context).
inline int64_t OptionInt(void* object, const char* name, int searchFlags = 0) {
    int64_t value = -12345;
    av_opt_get_int(object, name, searchFlags, &value);
    return value;
}

}  // namespace optionstest
