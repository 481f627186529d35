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
#include <vector>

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

// Number of the last SIGINT/SIGTERM received during a run (the engine handles both for the
// whole of every run); non-zero ends the run as Stop does: a run in its loop writes a
// complete file, a run still opening or parsing transcodes nothing. Cleared when a run starts.
extern std::atomic<int32_t> ReceivedSignal;

// Copy of TotalFrames taken whenever probe results are published; the final report of a
// run that was not stopped sets CurrentFrame to it.
extern std::atomic<int32_t> FinalFrameCount;

// The seam between the engine and whoever runs it: told of each progress report and of the
// final report of a run. Both are called inside the run, one call at a time and in order, on
// a thread of the engine (the run's own, or the writer thread of its overlapped stages, which
// makes the progress reports), after the report's values were published in `state` (which is
// always &EngineRunState); an implementation must return quickly and must not run the engine.
class EngineProgressSink {
public:
    virtual ~EngineProgressSink() = default;
    // CurrentFrame and ProgressSeconds hold the frames encoded and the seconds written so far.
    virtual void OnProgress(EngineRunStateRecord& state) = 0;
    // The run ended without a stop: CurrentFrame now equals the probe's TotalFrames.
    virtual void OnFinalReport(EngineRunStateRecord& state) = 0;
};

// The sink of the run in progress, or null (the reports are then only published in
// EngineRunState). Set by whoever starts a run, for the length of that run; read by the
// engine.
extern std::atomic<EngineProgressSink*> ActiveProgressSink;

// Runs the engine once. `length` is the number of bytes of `*optionText` to read;
// `outputPath` is null for a probe. Returns 0.
int32_t RunEngine(int32_t length, const char* const* optionText, const char* outputPath,
                  int32_t taskIndex);

// Runs the engine once on option words already split (see engine/options.h,
// OptionsFromWords): the word after "-i" is the input path whole, whatever it holds. The
// worker and `reelsmith convert` hand sources to the engine this way. Returns 0.
int32_t RunEngineArgs(const std::vector<std::string>& words, const char* outputPath,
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

// True when the last run's transcode ended with every output's trailer written: after a
// completed run, and after a run that a stop or a signal ended within its loop (the complete
// file that Stop leaves). False when the run ended before or during its transcode otherwise.
bool EngineLastRunFinishedOutput();

// The first line of the last error message the last run printed, "" when it printed none.
// Read it after RunEngine returned (the next run clears it).
std::string EngineLastRunError();

// The number of video frames the last run wrote to its output's first video stream (empty
// frames that repeat the one before included); 0 when it wrote none or has no video.
int64_t EngineLastRunFramesWritten();
