// The command-line front-end: probe, engine and convert without a window.
#include <cstdio>
#include <cstring>

#include "cli/commands.h"

int main(int argc, char** argv) {
    if (argc >= 2) {
        // Each command sees its own arguments after its name.
        if (std::strcmp(argv[1], "probe") == 0) return RunProbeCommand(argc - 2, argv + 2);
        if (std::strcmp(argv[1], "engine") == 0) return RunEngineCommand(argc - 2, argv + 2);
        if (std::strcmp(argv[1], "convert") == 0) return RunConvertCommand(argc - 2, argv + 2);
    }
    std::fprintf(stderr,
                 "usage: reelsmith probe FILE...\n"
                 "       reelsmith engine 'OPTION STRING' [OUTPUT]\n"
                 "       reelsmith convert [-o DIR] FILE...\n");
    return 2;
}
