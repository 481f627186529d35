// A component library for the registration tests: its entry answers the status named by
// REELSMITH_TEST_REGISTER_RESULT (0 when unset) and notes each call in the file named by
// REELSMITH_TEST_REGISTER_LOG.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer() {
    if (const char* log = std::getenv("REELSMITH_TEST_REGISTER_LOG")) {
        if (std::FILE* file = std::fopen(log, "a")) {
            std::fputs("registered\n", file);
            std::fclose(file);
        }
    }
    const char* result = std::getenv("REELSMITH_TEST_REGISTER_RESULT");
    return result ? static_cast<int32_t>(std::strtol(result, nullptr, 10)) : 0;
}
