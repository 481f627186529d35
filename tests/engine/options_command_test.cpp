// The engine front-end: `reelsmith-cli engine 'OPTION STRING' [OUTPUT]` exits with the status
// the run asked for, as a command-line transcoder would have.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

struct CommandResult {
    int status = -1;
    std::string output;  // standard output and standard error together
};

CommandResult RunCommand(const std::string& arguments) {
    const std::string command =
        std::string("'") + REELSMITH_BIN_DIR + "/reelsmith-cli' engine " + arguments + " 2>&1";
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[512];
    size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, count);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(EngineCommand, ExitsWithTheStatusTheRunAskedFor) {
    if (!std::filesystem::exists(std::string(REELSMITH_BIN_DIR) + "/reelsmith-cli")) {
        GTEST_SKIP() << "reelsmith-cli is not built";
    }
    struct Case {
        const char* arguments;
        int status;
        const char* output;  // expected at the start of the output, or null
    };
    const Case cases[] = {
        {"'-an -vsync 1'", 0, ""},
        {"'-h'", 0, "Usage: reelsmith-cli engine 'OPTIONS' [OUTPUT]\n"},  // the front-end's help
        {"'-L -threads 1.5'", 0, ""},
        {"'-version'", 0, "libavutil"},
        {"'-threads 1.5'", 1, "Expected int64 for threads but found 1.5\n"},
        {"'-nosuch 1'", 1, "-nosuch 1: unrecognized option '-nosuch'\n"},
        {"", 2, "usage: reelsmith engine"},
    };
    for (const Case& c : cases) {
        const CommandResult result = RunCommand(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments << "\n" << result.output;
        EXPECT_EQ(result.output.rfind(c.output, 0), 0u) << c.arguments << "\n" << result.output;
        if (c.output[0] == '\0') {
            EXPECT_EQ(result.output, "") << c.arguments;
        }
    }
}

}  // namespace
