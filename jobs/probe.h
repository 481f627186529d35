// The probe of a source, as the dialog runs it when a file is added: one "-i" engine run on
// the source (or its RealMedia script), then the probe results are copied into the task.
// The form with a RunControl runs on any thread, beside other runs; the others run through the
// run-state interface (jobs/engine_run_state.h), never beside another run of that interface.
#pragma once

#include <string>

#include "ffmpeg/engine.h"

class CPartFile;

// Runs the engine's probe ("-i input") of an engine input (a source or its script) and, when it
// opened the input, copies the probe results into `values` (as CopyProbeResults). Returns
// whether it opened the input.
bool ProbeEngineInput(const std::string& input, int row, CPartFile& values);

// Probes task.FilePath (when not empty) and copies the probe results into the task.
// Returns true when the engine opened the source.
bool ProbeTask(CPartFile& task, int row);

// The same under `control` (its stop, its hooks); the result is the engine's (opened_input: the
// source was opened). A task without a path, or whose name no script can carry, is not probed:
// the result is then that of no run.
RunResult ProbeTask(CPartFile& task, RunControl& control);
