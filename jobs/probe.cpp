#include "jobs/probe.h"

#include <string>

#include "ffmpeg/engine.h"
#include "jobs/part_file.h"
#include "jobs/realmedia_script.h"

bool ProbeTask(CPartFile& task, int row) {
    bool opened = false;
    if (!task.FilePath.empty()) {
        // The path is one word: no part of it is read as an option.
        std::string scriptError;
        std::string input = ResolveEngineInput(task.FilePath, 0, &scriptError);
        // Without its own script the probe reads the source itself, never another's script.
        if (!scriptError.empty()) input = task.FilePath;
        RunEngineArgs({"-i", input}, nullptr, row);
        opened = EngineLastRunOpenedInput();
        RemoveAviSynthScript();
    }
    CopyProbeResults(EngineRunState, task);
    return opened;
}
