// The inputs that once crashed, overflowed or ran away under the fuzz targets (fuzz/), kept
// under tests/fuzz/ and replayed through the very steps the targets run. Under the sanitizer
// pass of the test command an overflow among them fails the run.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jobs/engine_run_state.h"
#include "tests/media/test_media.h"
#include "tests/support/fuzz_steps.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Regressions(const std::string& kind) {
    std::vector<fs::path> files;
    for (const auto& entry :
         fs::directory_iterator(fs::path(REELSMITH_SOURCE_DIR) / "tests" / "fuzz" / kind)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Option strings whose values overflowed in the output set-up: refused, nothing converted.
TEST(FuzzRegressionTest, OptionStringsAreRefused) {
    const std::vector<fs::path> files = Regressions("options");
    ASSERT_FALSE(files.empty());
    testmedia::TempDir dir;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string text = Bytes(file);
        fuzzsteps::RunOptionString(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                   dir.path().string());
        EXPECT_FALSE(EngineLastRunCompleted());
        EXPECT_NE(EngineLastRunError(), "");
    }
}

// Damaged files that made a run repeat pictures without end: each run ends with the length of
// its source (two seconds, at most 15 pictures a second).
TEST(FuzzRegressionTest, DamagedFilesEndInTheirTime) {
    const std::vector<fs::path> files = Regressions("media");
    ASSERT_FALSE(files.empty());
    testmedia::TempDir dir;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = Bytes(file);
        fuzzsteps::ProbeAndConvert(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                   dir.path().string());
        EXPECT_LE(EngineLastRunFramesWritten(), 32);
    }
}

}  // namespace
