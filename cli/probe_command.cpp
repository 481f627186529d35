#include <cstdio>

#include "cli/commands.h"

int RunProbeCommand(int argc, char** argv) {
    std::fprintf(stderr, "reelsmith: probe is not available yet\n");
    return 2;
}
