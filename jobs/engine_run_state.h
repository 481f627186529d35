// The run-state interface that the dialog and the older callers of the engine read: one
// process-wide record of the run in progress (EngineRunState), the stop flag (StopRequested),
// the last signal (ReceivedSignal), a progress sink told with the record's address, and the
// option-string entry RunEngine(length, text, output, index) with the last run's results.
//
// A thin adapter over the engine's values (ffmpeg/engine.h): each call here is one engine run
// whose RunControl watches StopRequested and whose progress reports are copied into
// EngineRunState before the active sink is told. Only one run through this interface may be
// active in the process at a time; callers that run the engine on several threads use the
// values directly.
//
// The record's fields are atomics of their width, so the dialog reads them without a lock and
// never sees half of an update.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ffmpeg/engine.h"

struct EngineRunStateRecord {
    std::atomic<int32_t> CurrentTaskIndex{0};
    // MediaProbeInfo: written when a run's probe values are published.
    std::atomic<int32_t> AudioChannels{0};
    std::atomic<int32_t> FrameHeight{0};
    std::atomic<int32_t> FrameWidth{0};
    std::atomic<int32_t> TotalFrames{0};
    // Progress of the running conversion.
    std::atomic<int32_t> CurrentFrame{0};
    std::atomic<float> DurationSeconds{0};
    std::atomic<double> ProgressSeconds{0};
    std::atomic<float> FrameRate{0};
};

// Written by the runs of this interface, read by the dialog's progress handler and the probe
// callers.
extern EngineRunStateRecord EngineRunState;

// 1 while no run is active. A run of this interface clears it when it starts and stops when it
// is set; Stop and the end of the worker set it.
extern std::atomic<int32_t> StopRequested;

// The SIGINT or SIGTERM that ended the last run of this interface, else 0 (cleared when a run
// starts).
extern std::atomic<int32_t> ReceivedSignal;

// Told of each progress report and of the final report of a run, after the report's values
// were published in `state` (always &EngineRunState); on a thread of the engine, one call at a
// time. An implementation must return quickly and must not run the engine.
class EngineProgressSink {
public:
    virtual ~EngineProgressSink() = default;
    // CurrentFrame and ProgressSeconds hold the frames encoded and the seconds written so far.
    virtual void OnProgress(EngineRunStateRecord& state) = 0;
    // The run ended without a stop: CurrentFrame now equals the probe's TotalFrames.
    virtual void OnFinalReport(EngineRunStateRecord& state) = 0;
};

// The sink of the run in progress, or null. Set by whoever starts a run, for its length.
extern std::atomic<EngineProgressSink*> ActiveProgressSink;

// Runs the engine once on `length` bytes of `*optionText` (stopping early at a zero byte);
// `outputPath` is null for a probe. Returns 0.
int32_t RunEngine(int32_t length, const char* const* optionText, const char* outputPath,
                  int32_t taskIndex);

// Runs the engine once on option words already split (RunRequest::words). Returns 0.
int32_t RunEngineArgs(const std::vector<std::string>& words, const char* outputPath,
                      int32_t taskIndex);

// The last run's RunResult, and its fields one by one.
RunResult EngineLastRunResult();
int EngineRequestedExitStatus();       // RunResult::exit_status
bool EngineLastRunOpenedInput();       // RunResult::opened_input
bool EngineLastRunCompleted();         // RunResult::completed, and no stop since
bool EngineLastRunFinishedOutput();    // RunResult::finished_output
std::string EngineLastRunError();      // RunResult::error
int64_t EngineLastRunFramesWritten();  // RunResult::frames_written
