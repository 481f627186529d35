// reelsmith probe FILE...: probes each file the way the dialog does when it is added (in a
// child process that probes them all in turn; "-" reads standard input) and prints one JSON
// object per line from the task record the probe filled. Open failures are reported by the
// engine on standard error.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/json_text.h"
#include "jobs/conversion_child.h"
#include "jobs/messages.h"
#include "jobs/part_file.h"

namespace {

// The playing time, or null when the probe found none (it leaves a negative marker then).
std::string JsonDuration(float seconds) { return seconds >= 0 ? JsonNumber(seconds) : "null"; }

}  // namespace

int RunProbeCommand(int argc, char** argv) {
    if (argc < 1) {
        std::fputs(Translated("usage: reelsmith probe FILE...\n").c_str(), stderr);
        return 2;
    }
    bool allOpened = true;
    ChildProgram program = ConversionChildProgram();
    program.keepStandardInput = true;
    ProbeChild probes(program);
    for (int i = 0; i < argc; ++i) {
        const std::string path = argv[i];
        const size_t slash = path.find_last_of('/');
        CPartFile task(slash == std::string::npos ? path : path.substr(slash + 1), path);
        if (!probes.Probe(task, 0)) allOpened = false;
        const std::string line = "{\"file\":" + JsonString(path) +
                                 ",\"duration\":" + JsonDuration(task.DurationSeconds) +
                                 ",\"width\":" + std::to_string(task.FrameWidth) +
                                 ",\"height\":" + std::to_string(task.FrameHeight) +
                                 ",\"fps\":" + JsonNumber(task.FrameRate) +
                                 ",\"frames\":" + std::to_string(task.TotalFrames) +
                                 ",\"channels\":" + std::to_string(task.AudioChannels) + "}\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
    return allOpened ? 0 : 1;
}
