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
    RunResult result;
    int exitStatus = -1;  // result.exit_status
    std::string errors;   // standard error of the run
    std::string output;   // standard output of the run
};

// One RunEngine call with `options`; `inspect` runs after parsing, before the run is released,
// with the run.
inline RunOutcome RunOptions(const std::string& options,
                             const std::function<void(engine::EngineRun& run)>& inspect = {},
                             const char* outputPath = nullptr) {
    RunControl control;
    control.hooks.after_parse = [&](int, engine::EngineRun& run) {
        if (inspect) inspect(run);
    };
    RunRequest request = RunRequest::FromText(options);
    if (outputPath != nullptr) request.output_path = outputPath;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    RunOutcome outcome;
    outcome.result = RunEngine(request, control);
    outcome.output = testing::internal::GetCapturedStdout();
    outcome.errors = testing::internal::GetCapturedStderr();
    outcome.exitStatus = outcome.result.exit_status;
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
