#include "platform/files.h"

#include <gtest/gtest.h>

#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

TEST(FilesTest, CopyReplacesTheTargetAndCreatesItsFolder) {
    testsupport::TempHome home;
    const fs::path source = home.Scratch("codecs/avisynth.dll");
    const fs::path target = home.Scratch("system/deeper/avisynth.dll");
    WriteWholeFile(source, std::string("new\0bytes", 9));
    ASSERT_EQ(platform::CopyFileReplacing(source.string(), target.string()), 0);
    EXPECT_EQ(ReadWholeFile(target), std::string("new\0bytes", 9));

    // Replacing puts a new file in place: a reader holding the old one keeps its content.
    std::ifstream held(target, std::ios::binary);
    WriteWholeFile(source, "newer");
    ASSERT_EQ(platform::CopyFileReplacing(source.string(), target.string()), 0);
    EXPECT_EQ(ReadWholeFile(target), "newer");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(held)), {}),
              std::string("new\0bytes", 9));
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), {}), 1);
}

TEST(FilesTest, AMissingSourceChangesNothing) {
    testsupport::TempHome home;
    const fs::path target = home.Scratch("system/devil.dll");
    EXPECT_NE(platform::CopyFileReplacing(home.Scratch("missing.dll").string(), target.string()),
              0);
    EXPECT_FALSE(fs::exists(target.parent_path()));
    WriteWholeFile(target, "old");
    EXPECT_NE(platform::CopyFileReplacing(home.Scratch("missing.dll").string(), target.string()),
              0);
    EXPECT_NE(platform::CopyFileReplacing(home.home().string(), target.string()), 0);
    EXPECT_EQ(ReadWholeFile(target), "old");
}

}  // namespace
