// Which files count as sources: the chooser's filter without letter case, and the files of
// offered kinds in a dropped folder tree.
#include "app/source_kinds.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/control_table.h"
#include "tests/media/test_media.h"

namespace {

// Only the pattern parts, the odd fields between "|", are rewritten; descriptions, digits and
// "*.*" stay as they are.
TEST(SourceKindsTest, FilterPatternsBecomeBlindToCaseAndDescriptionsStay) {
    EXPECT_EQ(CaseBlindWildcard("AVI File(*.avi;*.mp4)|*.avi;*.mp4|All(*.*)|*.*"),
              "AVI File(*.avi;*.mp4)|*.[aA][vV][iI];*.[mM][pP]4|All(*.*)|*.*");
    // Every kind of the real filter still matches, whatever the case of the name.
    const std::string blind = CaseBlindWildcard(kSourceFileWildcard);
    // After the rewrite no pattern is left in lower case only.
    EXPECT_EQ(blind.find("|*.avi"), std::string::npos) << blind;
    EXPECT_NE(blind.find("Windows Media Files (*.wmv;*.asf)|*.[wW][mM][vV];*.[aA][sS][fF]|"),
              std::string::npos)
        << blind;
}

// The suffix must end the name and follow a dot: ".part" after ".avi", a bare "avi" and "rmvbx"
// are not offered.
TEST(SourceKindsTest, NamesOfOfferedKindsInAnyCase) {
    const struct {
        const char* name;
        bool offered;
    } cases[] = {
        {"clip.avi", true},       {"CLIP.AVI", true}, {"Movie.Wmv", true},
        {"a.asf", true},          {"b.MP4", true},    {"c.rm", true},
        {"d.RMVB", true},         {"e.mpg", true},    {"f.mpeg", true},
        {"vcd.DAT", true},        {"g.flv", true},    {"notes.txt", false},
        {"clip.avi.part", false}, {"avi", false},     {"clip.mkv", false},
        {"cover.jpg", false},     {"", false},        {"clip.rmvbx", false},
        {"\xff\xfe.avi", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsOfferedSourceName(c.name), c.offered) << c.name;
}

TEST(SourceKindsTest, PatternsMatchWithStarsAndQuestionMarks) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.avi", "x.AVI", true},  {"*.avi", ".avi", true}, {"*.avi", "x.avix", false},
        {"*dat", "vcd.dat", true}, {"*dat", "data", false}, {"a?c", "abc", true},
        {"a?c", "ac", false},      {"*a*b", "xaxxb", true}, {"*a*b", "xaxxbx", false},
        {"*", "", true},           {"x", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    // The catch-alls "*.*" and "*" are dropped, and the repeated "*.avi" is kept once. "*.AVI"
    // stays as an entry of its own.
    EXPECT_EQ(OfferedPatterns("All|*.*|V|*.avi;*.AVI;*|W|*.avi"),
              (std::vector<std::string>{"*.avi", "*.AVI"}));
}

TEST(SourceKindsTest, AFolderTreeGivesItsFilesOfOfferedKindsInNameOrder) {
    namespace fs = std::filesystem;
    testmedia::TempDir tree;
    const fs::path root = tree.path() / "drop";
    for (const char* file : {"b.AVI", "a.wmv", "notes.txt", "sub/c.flv", "sub/deeper/D.Mp4",
                             "sub/cover.jpg", "z.rmvb"}) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << "x";
    }
    // A folder whose name ends like a source is left out, because only files count.
    fs::create_directories(root / "folder.avi");                // a folder, not a file
    fs::create_directory_symlink(root, root / "sub" / "loop");  // never followed
    const std::string base = root.string() + "/";
    // Subfolders are searched, and the result is sorted by full path, so "sub/..." comes before
    // "z.rmvb".
    EXPECT_EQ(OfferedSourcesIn(root.string()),
              (std::vector<std::string>{base + "a.wmv", base + "b.AVI", base + "sub/c.flv",
                                        base + "sub/deeper/D.Mp4", base + "z.rmvb"}));
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(OfferedSourcesIn((root / "missing").string()).empty());
}

}  // namespace
