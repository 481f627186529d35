// The probe of a source, as the dialog runs it when a file is added: one "-i" engine run on
// the source (or its RealMedia script), then the probe results are copied into the task.
// Runs the engine: never while another engine run is active.
#pragma once

class CPartFile;

#include <string>

// Runs the engine's probe ("-i input") of an engine input (a source or its script) and, when it
// opened the input, copies the probe results into `values` (as CopyProbeResults). Returns
// whether it opened the input.
bool ProbeEngineInput(const std::string& input, int row, CPartFile& values);

// Probes task.FilePath (when not empty) and copies the probe results into the task.
// Returns true when the engine opened the source.
bool ProbeTask(CPartFile& task, int row);
