#include "jobs/probe.h"

#include <string>

#include "jobs/part_file.h"
#include "jobs/realmedia_script.h"

namespace {

// The engine's input for a probe of `task`: its source or its script; "" when it must not be
// probed. The path is one word: no part of it is read as an option.
std::string ProbeInput(const CPartFile& task) {
    std::string scriptError;
    std::string input = ResolveEngineInput(task.FilePath, 0, &scriptError);
    // Without a script of its own the probe reads the source itself, never another's script;
    // a name no script can carry is not probed at all (its conversion is refused too).
    if (!scriptError.empty()) input = FitsAviSynthScript(task.FilePath) ? task.FilePath : "";
    return input;
}

}  // namespace

RunResult ProbeTask(CPartFile& task, RunControl& control) {
    RunResult result;
    if (task.FilePath.empty()) {
        ClearProbeResults(task);
        return result;
    }
    const std::string input = ProbeInput(task);
    if (!input.empty()) result = RunEngine(RunRequest::FromWords({"-i", input}), control);
    RemoveAviSynthScript();
    if (result.opened_input)
        CopyProbeResults(result.probe, task);
    else
        ClearProbeResults(task);
    return result;
}

bool ProbeTask(CPartFile& task) {
    RunControl control;
    return ProbeTask(task, control).opened_input;
}
