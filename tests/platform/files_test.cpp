/*
 * Checks the replacing writes in platform/files. CopyFileReplacing puts a new file in place of the
 * target and creates missing folders. When the source is missing or is a folder, it fails and
 * changes nothing. RemoveInterruptedReplacements deletes only regular files named like the given
 * file plus a dot and six letters or digits.
 */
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
    // The embedded zero byte, with an explicit length of 9, checks that the copy is byte-exact and
    // does not stop at the first zero.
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
    // Only the target remains in its folder, with no temporary file from either copy beside it.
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
    // The home folder is a directory, so it cannot serve as a source.
    EXPECT_NE(platform::CopyFileReplacing(home.home().string(), target.string()), 0);
    EXPECT_EQ(ReadWholeFile(target), "old");
}

// A write killed between its temporary file and the rename leaves "NAME.XXXXXX"; the sweep
// takes those and nothing else of the folder.
TEST(FilesTest, TheSweepTakesWhatAKilledReplacementLeftAndNothingElse) {
    testsupport::TempHome home;
    const fs::path folder = home.Scratch("state");
    fs::create_directories(folder);
    const fs::path kept = folder / "tasks";
    // The real file comes from the same replacing write, and the sweep must spare it.
    ASSERT_EQ(platform::WriteFileReplacing(kept.string(), "the list"), 0);
    const char* leftovers[] = {"tasks.a1B2c3", "tasks.ZZZZZZ"};
    // Each misses the pattern by one point: a suffix too long or too short, a hyphen, another
    // name, a space for the dot, or non-ASCII bytes.
    const char* others[] = {"tasks.unreadable",
                            "tasks.a1B2c",
                            "tasks.a1B2c3d",
                            "tasks.a1-2c3",
                            "other.a1B2c3",
                            "tasks a1B2c3",
                            "tasks.\xe4\xb8\xad\xe6\x96\x87"};
    for (const char* name : leftovers) WriteWholeFile(folder / name, "half");
    for (const char* name : others) WriteWholeFile(folder / name, "mine");
    fs::create_directory(folder / "tasks.folder");  // a folder of that shape stays too
    fs::create_directory(folder / "tasks.dirABC");
    // The folders and this link have six-character suffixes too, and all must survive.
    fs::create_symlink(kept, folder / "tasks.link12");

    platform::RemoveInterruptedReplacements(kept.string());
    for (const char* name : leftovers) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const char* name : others) EXPECT_EQ(ReadWholeFile(folder / name), "mine") << name;
    EXPECT_TRUE(fs::is_directory(folder / "tasks.dirABC"));
    EXPECT_TRUE(fs::is_symlink(folder / "tasks.link12"));
    EXPECT_EQ(ReadWholeFile(kept), "the list");
}

}  // namespace
