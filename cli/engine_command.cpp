// reelsmith engine 'OPTION STRING' [OUTPUT]: one engine run, as the GUI makes it, from the
// command line. The option string is one argument; the exit status is the one the run asked
// for (1 for an option error, 0 for -h, -L, -version, -formats), else 0.
#include <cstdio>
#include <cstring>

#include "cli/commands.h"
#include "jobs/engine_run_state.h"

int RunEngineCommand(int argc, char** argv) {
    if (argc < 1 || argc > 2) {
        std::fprintf(stderr, "usage: reelsmith engine 'OPTION STRING' [OUTPUT]\n");
        return 2;
    }
    const char* optionText = argv[0];
    const char* outputPath = argc == 2 ? argv[1] : nullptr;
    RunEngine(static_cast<int32_t>(std::strlen(optionText)), &optionText, outputPath, 0);
    std::fflush(stdout);
    const int status = EngineRequestedExitStatus();
    return status < 0 ? 0 : status;
}
