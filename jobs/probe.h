// The probe of a source, as the dialog runs it when a file is added: one "-i" engine run on
// the source (or its RealMedia script), then the probe results are copied into the task.
// Runs the engine: never while another engine run is active.
#pragma once

class CPartFile;

// Probes task.FilePath (when not empty) and copies the probe results into the task.
// Returns true when the engine opened the source.
bool ProbeTask(CPartFile& task, int row);
