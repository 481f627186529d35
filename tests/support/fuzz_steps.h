// The steps the fuzz targets (fuzz/) run on each input, shared with the test that replays the
// inputs they once crashed on (tests/conversion/fuzz_regression_test.cpp), so a regression file
// goes through exactly what found it. Header-only. One step at a time, on one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "jobs/conversion_runner.h"
#include "jobs/engine_run_state.h"
#include "jobs/part_file.h"
#include "jobs/probe.h"

namespace fuzzsteps {

// One option string as `reelsmith engine` takes it, with an output in `folder`. Strings with
// a ':' or a '/' are skipped: they could name a network address or a file elsewhere on the
// machine, and the parser's handling of names is not what is tried here. Run it with `folder`
// as the working folder, so the relative names it may open or write stay inside.
inline void RunOptionString(const uint8_t* data, size_t size, const std::string& folder) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find_first_of(":/") != std::string::npos) return;
    const std::string output = folder + "/out.avi";
    const char* option = text.c_str();
    RunEngine(static_cast<int32_t>(text.size()), &option, output.c_str(), 0);
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
}

// A file of these bytes, probed and converted as the worker does, in `folder`.
inline void ProbeAndConvert(const uint8_t* data, size_t size, const std::string& folder) {
    const std::string source = folder + "/input.media";
    const std::string output = folder + "/input.avi";
    {
        std::ofstream file(source, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CPartFile task("input.media", source);
    if (ProbeTask(task)) RunConversion(task, output, nullptr);
    std::error_code ignored;
    std::filesystem::remove(source, ignored);
    std::filesystem::remove(output, ignored);
}

}  // namespace fuzzsteps
