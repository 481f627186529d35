/*
 * Implements the run-state adapter over RunEngine(request, control). Both entry points build a
 * RunRequest and hand it to RunThroughState, which clears the stop and signal flags, runs the
 * engine with a publisher that copies each report into EngineRunState before telling whichever
 * sink ActiveProgressSink holds, and then stores the RunResult under a mutex. The EngineLast*
 * readers each take a locked copy of that stored result, so a reader on another thread never sees
 * a half-written one.
 */
#include "jobs/engine_run_state.h"

#include <cstring>
#include <mutex>

EngineRunStateRecord EngineRunState;
std::atomic<int32_t> StopRequested{1};
std::atomic<int32_t> ReceivedSignal{0};
std::atomic<EngineProgressSink*> ActiveProgressSink{nullptr};

namespace {

// The last run's result: written when a run ends, read after it returned.
std::mutex LastResultMutex;
RunResult LastResult;

void PublishProbe(const ProbeValues& probe) {
    EngineRunState.DurationSeconds = probe.duration_seconds;
    EngineRunState.FrameWidth = probe.frame_width;
    EngineRunState.FrameHeight = probe.frame_height;
    EngineRunState.FrameRate = probe.frame_rate;
    EngineRunState.TotalFrames = probe.total_frames;
    EngineRunState.AudioChannels = probe.audio_channels;
}

// Copies each report into EngineRunState, then tells the active sink.
class RunStatePublisher : public ProgressSink {
public:
    void OnProgress(const ProgressReport& report) override {
        Publish(report);
        // The sink is loaded anew for each report, so a sink set or cleared during a run takes
        // effect at the next report.
        if (EngineProgressSink* sink = ActiveProgressSink.load()) sink->OnProgress(EngineRunState);
    }
    void OnFinalReport(const ProgressReport& report) override {
        Publish(report);
        if (EngineProgressSink* sink = ActiveProgressSink.load())
            sink->OnFinalReport(EngineRunState);
    }
    bool Reported() const { return reported_; }

private:
    void Publish(const ProgressReport& report) {
        // Only the first report carries the probe values into the record; later reports update the
        // frame and the seconds alone.
        if (!reported_) PublishProbe(report.probe);
        reported_ = true;
        EngineRunState.CurrentFrame = report.current_frame;
        EngineRunState.ProgressSeconds = report.progress_seconds;
    }

    bool reported_ = false;  // on the thread that makes the reports, read after the run
};

int32_t RunThroughState(const RunRequest& request) {
    // Both flags are cleared before the engine starts: the stop token below watches StopRequested,
    // so the 1 it holds while idle would otherwise end this run at once.
    ReceivedSignal = 0;
    StopRequested = 0;
    EngineRunState.CurrentTaskIndex = request.task_index;
    RunStatePublisher publisher;
    RunControl control;
    control.stop = StopToken::Watching(StopRequested);
    control.progress = &publisher;
    const RunResult result = RunEngine(request, control);
    // A run that reported progress published its probe values with its first report; one that
    // did not (a probe) publishes them now, as they were when its inputs were opened.
    if (result.probed && !publisher.Reported()) {
        PublishProbe(result.probe);
        // A probe that found no frame rate leaves CurrentFrame as the previous run left it, and
        // one that could not open its input leaves ProgressSeconds likewise.
        if (result.probe.frame_rate != 0) EngineRunState.CurrentFrame = 0;
        if (result.opened_input) EngineRunState.ProgressSeconds = 0.0;
    }
    ReceivedSignal = result.signal;
    const std::lock_guard<std::mutex> lock(LastResultMutex);
    LastResult = result;
    return 0;
}

}  // namespace

int32_t RunEngine(int32_t length, const char* const* optionText, const char* outputPath,
                  int32_t taskIndex) {
    // A null pointer or a null string reads as empty. With length 10 and "abc" followed by a zero
    // byte, strnlen gives 3; a length of 0 or below gives an empty request.
    const char* text = optionText != nullptr && *optionText != nullptr ? *optionText : "";
    const size_t size = length > 0 ? strnlen(text, static_cast<size_t>(length)) : 0;
    RunRequest request;
    request.text.assign(text, size);
    if (outputPath != nullptr) request.output_path = outputPath;
    request.task_index = taskIndex;
    return RunThroughState(request);
}

int32_t RunEngineArgs(const std::vector<std::string>& words, const char* outputPath,
                      int32_t taskIndex) {
    RunRequest request;
    request.words = words;
    if (outputPath != nullptr) request.output_path = outputPath;
    request.task_index = taskIndex;
    return RunThroughState(request);
}

RunResult EngineLastRunResult() {
    const std::lock_guard<std::mutex> lock(LastResultMutex);
    return LastResult;
}

int EngineRequestedExitStatus() { return EngineLastRunResult().exit_status; }

bool EngineLastRunOpenedInput() { return EngineLastRunResult().opened_input; }

bool EngineLastRunCompleted() {
    // A stop or signal recorded after the run also counts: once Stop or the worker's end sets
    // StopRequested back to 1, a result that said completed reads as not completed.
    return EngineLastRunResult().completed && StopRequested == 0 && ReceivedSignal == 0;
}

bool EngineLastRunFinishedOutput() { return EngineLastRunResult().finished_output; }

std::string EngineLastRunError() { return EngineLastRunResult().error; }

int64_t EngineLastRunFramesWritten() { return EngineLastRunResult().frames_written; }
