/*
 * Each engine report becomes a ProgressRecord appended to `events`, after which `on_event` gets
 * the new count. The run helpers build a RunRequest from option text and pass it to RunEngine with
 * a RunControl.
 */
#include "tests/support/recorded_run.h"

#include <filesystem>

namespace engine_test {

void ProgressRecorder::Record(const ProgressReport& report, bool final) {
    ProgressRecord record;
    record.current_frame = report.current_frame;
    record.total_frames = report.probe.total_frames;
    record.seconds = report.progress_seconds;
    record.final = final;
    events.push_back(record);
    if (on_event) on_event(events.size());
}

size_t ProgressRecorder::CountAtTotal() const {
    size_t count = 0;
    // Equal frames count, e.g. 120 of 120; a report with 0 of 0 counts too.
    for (const ProgressRecord& e : events) count += e.current_frame == e.total_frames ? 1 : 0;
    return count;
}

RunResult RunConversion(const std::string& options, const std::string& outputPath,
                        ProgressRecorder* recorder, RunControl* control) {
    RunControl own;
    // A local control stands in when none is given; a given recorder overwrites the caller's sink.
    RunControl& used = control != nullptr ? *control : own;
    if (recorder != nullptr) used.progress = recorder;
    return RunEngine(RunRequest::FromText(options, outputPath), used);
}

RunResult RunProbe(const std::string& path) {
    RunControl control;
    return RunEngine(RunRequest::FromText("-i " + path), control);
}

int64_t FileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // Any filesystem error, not only absence, gives -1.
    return error ? -1 : static_cast<int64_t>(size);
}

}  // namespace engine_test
