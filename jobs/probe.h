// The probe of a source, as the probe child runs it when a file is added: one "-i" engine run
// on the source (or its RealMedia script), then the probe results are copied into the task.
// Any thread, beside other runs.
#pragma once

#include <string>

#include "ffmpeg/engine.h"

class CPartFile;

// Probes task.FilePath (when not empty) and copies the probe results into the task; a source
// that cannot be opened leaves unknown values. Returns true when the engine opened the source.
bool ProbeTask(CPartFile& task);

// The same under `control` (its stop, its hooks); the result is the engine's (opened_input: the
// source was opened). A task without a path, or whose name no script can carry, is not probed:
// the result is then that of no run.
RunResult ProbeTask(CPartFile& task, RunControl& control);
