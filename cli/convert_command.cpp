#include <cstdio>

#include "cli/commands.h"

int RunConvertCommand(int argc, char** argv) {
    std::fprintf(stderr, "reelsmith: convert is not available yet\n");
    return 2;
}
