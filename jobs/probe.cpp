#include "jobs/probe.h"

#include <string>

#include "jobs/engine_run_state.h"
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

bool ProbeTask(CPartFile& task, int row) {
    if (task.FilePath.empty()) {
        CopyProbeResults(EngineRunState, task);
        return false;
    }
    const std::string input = ProbeInput(task);
    const bool opened = !input.empty() && ProbeEngineInput(input, row, task);
    RemoveAviSynthScript();
    // A source that could not be opened has unknown values, whatever an earlier probe found.
    if (!opened) ClearProbeResults(task);
    return opened;
}

bool ProbeEngineInput(const std::string& input, int row, CPartFile& values) {
    RunEngineArgs({"-i", input}, nullptr, row);
    if (!EngineLastRunOpenedInput()) return false;
    CopyProbeResults(EngineRunState, values);
    return true;
}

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
