// The conversion engine's entry: the only engine header that jobs/, app/ and cli/ include.
//
// One RunEngine call is one complete run: parse the option string (which opens the inputs
// and, with an output path, creates the output), transcode when there is something to
// transcode, release everything and return every setting to its default. Only one run may
// be active in the process at a time (probes on the GUI thread, conversions on the worker).
//
// The run state below is written by the engine and read by the dialog without a lock; each
// field is an atomic of its width so a reader never sees half of an update.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class wxEvtHandler;

// Identifier of the progress command event (wxEVT_COMMAND_MENU_SELECTED) that the engine
// queues on the worker's dialog; its client data is &EngineRunState.
constexpr int ID_CONVERT_PROGRESS = 210;

struct EngineRunStateRecord {
    std::atomic<int32_t> CurrentTaskIndex{0};
    // MediaProbeInfo: written only when an input's probe results are published.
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

// Written by the engine, read by the dialog's progress handler and the probe callers.
extern EngineRunStateRecord EngineRunState;

// 1 while no run is active. RunEngine clears it; Stop and the end of the worker set it.
extern std::atomic<int32_t> StopRequested;

// Number of the last SIGINT/SIGTERM received during a run; non-zero ends the loop.
extern std::atomic<int32_t> ReceivedSignal;

// Copy of TotalFrames taken whenever probe results are published; the final report of a
// run that was not stopped sets CurrentFrame to it.
extern std::atomic<int32_t> FinalFrameCount;

// The seam between the engine and whoever runs it: the worker names the handler (its
// dialog) that receives progress events. The engine only reads it.
class EngineWorker {
public:
    virtual ~EngineWorker() = default;
    virtual wxEvtHandler* ProgressTarget() const = 0;
};
extern std::atomic<EngineWorker*> ActiveWorkerThread;

// Runs the engine once. `length` is the number of bytes of `*optionText` to read;
// `outputPath` is null for a probe. Returns 0.
int32_t RunEngine(int32_t length, const char* const* optionText, const char* outputPath,
                  int32_t taskIndex);

// What a command-line program would have done with the last run: -1 when the run did not
// ask to end the process, otherwise the exit status it asked for (0 for -h, -L, -version,
// -formats; 1 for a fatal option error). The GUI ignores it; the front-end exits with it.
int EngineRequestedExitStatus();

// True when the last run opened at least one input (its probe results are then fresh).
bool EngineLastRunOpenedInput();

// True when the last run transcoded to its end: an output was written with its trailer, no
// stop was requested, no signal arrived and nothing failed; and the output holds something
// (a packet at all, and a picture in every video stream it has).
bool EngineLastRunCompleted();

// The first line of the last error message the last run printed, "" when it printed none.
// Read it after RunEngine returned (the next run clears it).
std::string EngineLastRunError();

// The number of video frames the last run wrote to its output's first video stream (empty
// frames that repeat the one before included); 0 when it wrote none or has no video.
int64_t EngineLastRunFramesWritten();
