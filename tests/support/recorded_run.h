// Runs the engine as the worker does, with a progress sink that records every report the
// moment the engine makes it, so a test sees the whole sequence of a run without an event loop
// or a window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ffmpeg/engine.h"

namespace engine_test {

// The worker's profile, at a size that fits the small test pictures.
inline constexpr const char* kSmallPictureProfile =
    " -f avi -r 15 -vcodec libxvid -vtag XVID -s 160x112 -aspect 4:3 -qmin 3 -qmax 5"
    " -bufsize 4096 -mbd 2 -bf 2 -flags +4mv -trellis -aic -cmp 2 -subcmp 2 -g 300"
    " -acodec libmp3lame -ac 2";

struct ProgressRecord {
    int32_t current_frame = 0;
    int32_t total_frames = 0;
    double seconds = 0;
    bool final = false;  // the final report
};

class ProgressRecorder : public ProgressSink {
public:
    std::vector<ProgressRecord> events;
    // Called after each event is recorded, with the number recorded so far (on the engine's
    // thread, inside the run).
    std::function<void(size_t count)> on_event;

    void OnProgress(const ProgressReport& report) override { Record(report, false); }
    void OnFinalReport(const ProgressReport& report) override { Record(report, true); }

    // Events whose frame count is the run's total: the final report of a completed run.
    size_t CountAtTotal() const;

private:
    void Record(const ProgressReport& report, bool final);
};

// One conversion run of the option string to the output path; `recorder` (may be null) gets
// its progress reports, `control` (may be null) is the run's control (its sink is replaced by
// `recorder` when one is given).
RunResult RunConversion(const std::string& options, const std::string& outputPath,
                        ProgressRecorder* recorder = nullptr, RunControl* control = nullptr);

// One probe run ("-i path", no output).
RunResult RunProbe(const std::string& path);

// Size of a file in bytes, -1 when it does not exist.
int64_t FileSize(const std::string& path);

}  // namespace engine_test
