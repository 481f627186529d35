// libFuzzer target: option strings through the parser and the output set-up.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_target.h"
#include "tests/support/fuzz_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsteps::RunOptionString(data, size, fuzztarget::Folder());
    return 0;
}
