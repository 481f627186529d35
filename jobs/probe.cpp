#include "jobs/probe.h"

#include <string>

#include "ffmpeg/engine.h"
#include "jobs/part_file.h"
#include "jobs/realmedia_script.h"

bool ProbeTask(CPartFile& task, int row) {
    if (task.FilePath.empty()) {
        CopyProbeResults(EngineRunState, task);
        return false;
    }
    // The path is one word: no part of it is read as an option.
    std::string scriptError;
    std::string input = ResolveEngineInput(task.FilePath, 0, &scriptError);
    // Without a script of its own the probe reads the source itself, never another's script;
    // a name no script can carry is not probed at all (its conversion is refused too).
    if (!scriptError.empty()) input = FitsAviSynthScript(task.FilePath) ? task.FilePath : "";
    bool opened = false;
    if (!input.empty()) {
        RunEngineArgs({"-i", input}, nullptr, row);
        opened = EngineLastRunOpenedInput();
    }
    RemoveAviSynthScript();
    // A source that could not be opened has unknown values, whatever an earlier probe found.
    if (opened)
        CopyProbeResults(EngineRunState, task);
    else
        ClearProbeResults(task);
    return opened;
}
