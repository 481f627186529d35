// libFuzzer target: a short file probed and converted as the worker does.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_target.h"
#include "tests/support/fuzz_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsteps::ProbeAndConvert(data, size, fuzztarget::Folder());
    return 0;
}
