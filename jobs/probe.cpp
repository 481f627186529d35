#include "jobs/probe.h"

#include <string>

#include "ffmpeg/engine.h"
#include "jobs/part_file.h"
#include "jobs/realmedia_script.h"

bool ProbeTask(CPartFile& task, int row) {
    bool opened = false;
    if (!task.FilePath.empty()) {
        const std::string commandLine = "-i " + ResolveEngineInput(task.FilePath, 0);
        const char* text = commandLine.c_str();
        RunEngine(static_cast<int32_t>(commandLine.size()), &text, nullptr, row);
        opened = EngineLastRunOpenedInput();
        RemoveAviSynthScript();
    }
    CopyProbeResults(EngineRunState, task);
    return opened;
}
