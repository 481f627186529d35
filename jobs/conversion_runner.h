// One task's whole conversion, the same for the worker, `reelsmith convert` and the benchmark:
// prepare the engine input (the source, or the RealMedia script written for this run), run the
// engine on the fixed profile's option words, remove the script, and state the outcome.
//
// Enters: a probed task, its output path (from PlanOutputPaths) and an optional progress sink
// that the engine reports to for the length of the run. Leaves: the output file when the run
// converted or was stopped, and the outcome. A failed run never leaves an output that it
// created itself; a file that was there before the run is never removed.
// The forms with a RunControl run on any thread, beside other runs; the forms with a sink run
// through the run-state interface (jobs/engine_run_state.h), one such run at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ffmpeg/engine.h"
#include "platform/files.h"

class CPartFile;
class EngineProgressSink;

enum class ConversionResult { Converted, Failed, Stopped };

struct ConversionOutcome {
    ConversionResult result = ConversionResult::Failed;
    std::string message;        // why it failed: the engine's last error text, or a reason
    int64_t framesWritten = 0;  // video frames in the output file
    // The file the run left and its stamp: the planned output path, or the next free name when
    // something the task may not replace appeared there meanwhile. Empty when none was left.
    std::string outputPath;
    platform::FileStamp outputStamp;
    // How long the output plays: its pictures at the profile's frame rate; -1 when unknown (no
    // pictures).
    double outputSeconds = -1;
};

// "19.5 s of 60.0 s: the source ends early" when a converted output plays markedly shorter
// (under 90 %) than the probe's playing time of its source, `sourceSeconds` (a source cut
// short, or a header that promises more than the file holds); empty otherwise.
std::string SourceEndsEarlyNote(double sourceSeconds, const ConversionOutcome& outcome);

// Whether an output of `outputSeconds` (-1: unknown) plays under 90 % of `sourceSeconds`.
bool SourceEndedEarly(double sourceSeconds, double outputSeconds);

// Converts `task` into `outputPath` (from PlanOutputPaths; see jobs/output_name.h for what it
// may replace) under `control`: its stop token ends the run (Stopped, the complete file kept),
// its sink gets the progress reports (task_index `taskIndex`), its hooks are the engine's.
ConversionOutcome RunConversion(const CPartFile& task, const std::string& outputPath,
                                RunControl& control, int32_t taskIndex = 0);

// The same through the run-state interface: StopRequested ends the run, `sink` (may be null)
// receives the run's progress reports with EngineRunState, `taskIndex` is published as
// EngineRunState.CurrentTaskIndex (the dialog's row).
ConversionOutcome RunConversion(const CPartFile& task, const std::string& outputPath,
                                EngineProgressSink* sink, int32_t taskIndex = 0);

// The same conversion in two halves, for a run whose engine works in another process: the
// files of the run (ConversionFiles) stay with the caller, the engine run (RunConversionEngine)
// may happen anywhere that can write the partial file and read the input.

// How one engine run ended, as the process that ran it saw it.
struct EngineRunOutcome {
    bool completed = false;       // EngineLastRunCompleted
    bool finishedOutput = false;  // EngineLastRunFinishedOutput
    bool stopped = false;         // Stop or a signal ended it
    bool openedInput = false;     // EngineLastRunOpenedInput
    int64_t framesWritten = 0;
    std::string error;  // EngineLastRunError
};

// Runs the engine on `words` (ConversionFiles::Words), writing `partPath`. `stopped` says
// whether a stop came from outside the engine's own flags (a child's stop signal).
EngineRunOutcome RunConversionEngine(const std::vector<std::string>& words,
                                     const std::string& partPath, EngineProgressSink* sink,
                                     int32_t taskIndex, bool stopped = false);

// The same under `control` (its stop token, its sink, its hooks). Any thread.
EngineRunOutcome RunConversionEngine(const std::vector<std::string>& words,
                                     const std::string& partPath, RunControl& control,
                                     int32_t taskIndex);

// How the engine's result reads as the outcome of a conversion's run.
EngineRunOutcome OutcomeOf(const RunResult& result);

// The files of one conversion: the partial file in the output's folder (made when this is
// made) and the RealMedia script (written when the source needs one). Removes both on
// destruction, except a partial file that Finish gave the output's name. Any thread; two at
// once on two threads are fine.
class ConversionFiles {
public:
    // `task` outlives this object.
    ConversionFiles(const CPartFile& task, const std::string& outputPath);
    ~ConversionFiles();
    ConversionFiles(const ConversionFiles&) = delete;
    ConversionFiles& operator=(const ConversionFiles&) = delete;

    // Why no engine may run (no partial file, no script); empty when it may.
    const std::string& Error() const { return error_; }
    const std::vector<std::string>& Words() const { return words_; }
    const std::string& PartPath() const { return partPath_; }
    // The engine's input: the source, or its script.
    const std::string& EngineInput() const { return engineInput_; }
    const std::string& ScriptPath() const { return scriptPath_; }

    // The outcome of the run: a whole file (converted, or the complete file a stop leaves)
    // takes the output's name (PublishOutput, jobs/output_name.h); anything else is left for the
    // destructor to remove.
    ConversionOutcome Finish(const EngineRunOutcome& run);

private:
    const CPartFile& task_;
    std::string outputPath_;
    std::string partPath_;
    std::string scriptPath_;
    std::string engineInput_;
    std::vector<std::string> words_;
    std::string error_;
};
