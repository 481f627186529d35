// reelsmith engine 'OPTION STRING' [OUTPUT]: one engine run, as the GUI makes it, from the
// command line. The option string is one argument; the exit status is the one the run asked
// for (1 for an option error, 0 for -h, -L, -version, -formats), else 0.
#include <cstdio>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "ffmpeg/engine.h"

int RunEngineCommand(int argc, char** argv) {
    if (argc < 1 || argc > 2) {
        std::fprintf(stderr, "usage: reelsmith engine 'OPTION STRING' [OUTPUT]\n");
        return 2;
    }
    std::optional<std::string> outputPath;
    if (argc == 2) outputPath = argv[1];
    RunControl control;
    const RunResult result = RunEngine(RunRequest::FromText(argv[0], outputPath), control);
    std::fflush(stdout);
    return result.exit_status < 0 ? 0 : result.exit_status;
}
