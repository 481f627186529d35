// Runs the engine as the worker does, with a progress sink that records every report the
// moment the engine makes it (the run state as it was then), so a test sees the whole sequence
// of a run without an event loop or a window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ffmpeg/engine.h"

namespace engine_test {

struct ProgressRecord {
    int32_t current_frame = 0;
    int32_t total_frames = 0;
    double seconds = 0;
};

class ProgressRecorder : public EngineProgressSink {
public:
    std::vector<ProgressRecord> events;
    // Called after each event is recorded, with the number recorded so far (on the engine's
    // thread, inside the run).
    std::function<void(size_t count)> on_event;

    void OnProgress(EngineRunStateRecord& state) override { Record(state); }
    void OnFinalReport(EngineRunStateRecord& state) override { Record(state); }

    // Events whose frame count is the run's total: the final report of a completed run.
    size_t CountAtTotal() const;

private:
    void Record(const EngineRunStateRecord& state);
};

// Makes `recorder` the engine's progress sink for its lifetime.
class RecordingWorker {
public:
    explicit RecordingWorker(ProgressRecorder& recorder);
    ~RecordingWorker();
    RecordingWorker(const RecordingWorker&) = delete;
    RecordingWorker& operator=(const RecordingWorker&) = delete;
};

// One conversion run: RunEngine with the option string and the output path.
void RunConversion(const std::string& options, const std::string& outputPath);

// One probe run ("-i path", no output).
void RunProbe(const std::string& path);

// Size of a file in bytes, -1 when it does not exist.
int64_t FileSize(const std::string& path);

}  // namespace engine_test
