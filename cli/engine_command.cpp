#include <cstdio>

#include "cli/commands.h"

int RunEngineCommand(int argc, char** argv) {
    std::fprintf(stderr, "reelsmith: engine is not available yet\n");
    return 2;
}
