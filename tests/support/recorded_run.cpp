#include "tests/support/recorded_run.h"

#include <filesystem>

namespace engine_test {

void ProgressRecorder::Record(const EngineRunStateRecord& state) {
    ProgressRecord record;
    record.current_frame = state.CurrentFrame;
    record.total_frames = state.TotalFrames;
    record.seconds = state.ProgressSeconds;
    events.push_back(record);
    if (on_event) on_event(events.size());
}

size_t ProgressRecorder::CountAtTotal() const {
    size_t count = 0;
    for (const ProgressRecord& e : events) count += e.current_frame == e.total_frames ? 1 : 0;
    return count;
}

RecordingWorker::RecordingWorker(ProgressRecorder& recorder) { ActiveProgressSink = &recorder; }

RecordingWorker::~RecordingWorker() { ActiveProgressSink = nullptr; }

void RunConversion(const std::string& options, const std::string& outputPath) {
    const char* text = options.c_str();
    RunEngine(static_cast<int32_t>(options.size()), &text, outputPath.c_str(), 0);
}

void RunProbe(const std::string& path) {
    const std::string options = "-i " + path;
    const char* text = options.c_str();
    RunEngine(static_cast<int32_t>(options.size()), &text, nullptr, 0);
}

int64_t FileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<int64_t>(size);
}

}  // namespace engine_test
