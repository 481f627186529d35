// One task's whole conversion, the same for the worker, `reelsmith convert` and the benchmark:
// prepare the engine input (the source, or the RealMedia script written for this run), run the
// engine on the fixed profile's option words, remove the script, and state the outcome.
//
// Enters: a probed task, its output path (from PlanOutputPaths) and an optional progress sink
// that the engine reports to for the length of the run. Leaves: the output file when the run
// converted or was stopped, and the outcome. A failed run never leaves an output that it
// created itself; a file that was there before the run is never removed.
// Runs the engine: on one thread at a time, never beside another engine run in the process.
#pragma once

#include <cstdint>
#include <string>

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
};

// Converts `task` into `outputPath` (from PlanOutputPaths; see jobs/output_name.h for what it
// may replace). `sink` (may be null) receives the run's progress reports;
// `taskIndex` is published as EngineRunState.CurrentTaskIndex (the dialog's row).
ConversionOutcome RunConversion(const CPartFile& task, const std::string& outputPath,
                                EngineProgressSink* sink, int32_t taskIndex = 0);
