// `cmake --install` of this build: the programs with their skin under lib/reelsmith/ and
// linked into bin/, a menu entry that validates and opens every kind of video the chooser
// offers, the icon at every size, and the manual pages.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/bmpbndl.h>
#include <wx/image.h>

#include "tests/desktop/process_fixture.h"

namespace desktoptest {
namespace {

std::map<std::string, std::string> DesktopEntry(const fs::path& path) {
    std::map<std::string, std::string> keys;
    std::istringstream in(ReadWholeFile(path));
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> items;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ';'))
        if (!item.empty()) items.push_back(item);
    return items;
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Installed().error.empty()) << Installed().error;
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    }
    const fs::path& prefix() const { return Installed().prefix; }
};

TEST_F(InstallTest, LaysOutTheProgramFolderAndLinksTheProgramsIntoBin) {
    for (const char* file : {"lib/reelsmith/reelsmith", "lib/reelsmith/reelsmith-cli",
                             "lib/reelsmith/image/backbrnd.png", kMenuEntry.c_str(),
                             "share/man/man1/reelsmith.1", "share/man/man1/reelsmith-cli.1"}) {
        EXPECT_TRUE(fs::is_regular_file(prefix() / file)) << file;
    }
    for (const char* folder : {"lib/reelsmith/plugins", "lib/reelsmith/codecs"})
        EXPECT_TRUE(fs::is_directory(prefix() / folder)) << folder;
    // The program folder is the executable's real folder: bin/ holds relative links to it, so
    // the tree works wherever DESTDIR put it and wherever it is moved.
    for (const char* program : {"reelsmith", "reelsmith-cli"}) {
        const fs::path link = prefix() / "bin" / program;
        ASSERT_TRUE(fs::is_symlink(link)) << link;
        EXPECT_EQ(fs::read_symlink(link), fs::path("../lib/reelsmith") / program);
        EXPECT_TRUE(fs::equivalent(link, prefix() / "lib/reelsmith" / program));
        EXPECT_TRUE(::access(link.c_str(), X_OK) == 0) << link;
    }
}

TEST_F(InstallTest, DesktopEntryValidatesAndOpensEveryKindTheChooserOffers) {
    const fs::path entry = prefix() / kMenuEntry;
    const RunResult validate =
        RunProgram({{"/usr/bin/desktop-file-validate", entry.string()}, {}, {}});
    EXPECT_EQ(validate.status, 0);
    EXPECT_EQ(validate.out + validate.err, "");  // not even a hint

    auto keys = DesktopEntry(entry);
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name[zh_CN]"], "\xE8\xA7\x86\xE9\xA2\x91\xE8\xBD\xAC\xE7\xA0\x81");
    EXPECT_NE(keys["Name"].find("Reelsmith"), std::string::npos);
    // The full path of the installed link, and every file chosen in the file manager.
    EXPECT_EQ(keys["Exec"], "/usr/local/bin/reelsmith %F");
    EXPECT_EQ(keys["Icon"], "reelsmith");
    EXPECT_EQ(keys["Terminal"], "false");
    const std::vector<std::string> types = Split(keys["MimeType"]);
    for (const char* type :
         {"video/x-msvideo", "video/mp4", "video/x-ms-wmv", "video/x-ms-asf", "video/x-flv",
          "application/vnd.rn-realmedia", "application/vnd.rn-realmedia-vbr", "video/mpeg"}) {
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
    }
}

// The prefix given to `cmake --install` (not only the configured one) decides where the menu
// entry sends the file manager.
TEST(InstallPrefix, EntryNamesTheProgramUnderThePrefixGivenAtInstallTime) {
    TempFolder destdir;
    const RunResult install = RunProgram({{REELSMITH_CMAKE_COMMAND, "--install",
                                           REELSMITH_BUILD_DIR, "--prefix", "/opt/reelsmith test"},
                                          {{"DESTDIR", destdir.path().string()}},
                                          {}},
                                         std::chrono::minutes(5));
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const fs::path prefix = destdir.path() / "opt/reelsmith test";
    EXPECT_EQ(DesktopEntry(prefix / kMenuEntry)["Exec"], "/opt/reelsmith test/bin/reelsmith %F");
    EXPECT_TRUE(fs::equivalent(prefix / "bin/reelsmith", prefix / "lib/reelsmith/reelsmith"));
}

TEST_F(InstallTest, IconAtEverySizeAndScalableShowTheSamePicture) {
    const fs::path icons = prefix() / "share/icons/hicolor";
    wxImage largest;
    for (int size : {16, 32, 48, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        wxImage icon;
        ASSERT_TRUE(
            icon.LoadFile((icons / name / "apps/reelsmith.png").string(), wxBITMAP_TYPE_PNG))
            << name;
        EXPECT_EQ(icon.GetWidth(), size);
        EXPECT_EQ(icon.GetHeight(), size);
        ASSERT_TRUE(icon.HasAlpha()) << name;
        EXPECT_EQ(icon.GetAlpha(0, 0), 0) << name << ": the rounded corner shows the desktop";
        EXPECT_EQ(icon.GetAlpha(size / 2, size / 2), 255) << name;
        if (size == 256) largest = icon;
    }
    // The scalable icon, drawn at 256 pixels, matches the 256-pixel picture where it matters:
    // the face, the film and the play sign, and the transparent corner.
    const wxBitmapBundle svg = wxBitmapBundle::FromSVGFile(
        (icons / "scalable/apps/reelsmith.svg").string(), wxSize(256, 256));
    ASSERT_TRUE(svg.IsOk());
    const wxImage drawn = svg.GetBitmap(wxSize(256, 256)).ConvertToImage();
    ASSERT_EQ(drawn.GetSize(), wxSize(256, 256));
    const struct {
        int x, y;
    } points[] = {{128, 20}, {20, 128}, {128, 236}, {60, 100}, {125, 135}, {150, 128}, {75, 85}};
    for (const auto& p : points) {
        for (int channel = 0; channel < 3; ++channel) {
            const int a = drawn.GetData()[(p.y * 256 + p.x) * 3 + channel];
            const int b = largest.GetData()[(p.y * 256 + p.x) * 3 + channel];
            EXPECT_NEAR(a, b, 24) << "at " << p.x << "," << p.y << " channel " << channel;
        }
    }
    ASSERT_TRUE(drawn.HasAlpha());
    EXPECT_EQ(drawn.GetAlpha(1, 1), 0);
}

TEST_F(InstallTest, ManualPagesFormatWithoutWarnings) {
    for (const char* page : {"reelsmith.1", "reelsmith-cli.1"}) {
        const fs::path path = prefix() / "share/man/man1" / page;
        const RunResult format = RunProgram(
            {{"/usr/bin/groff", "-man", "-ww", "-Tutf8", "-P-bcou", path.string()}, {}, {}});
        EXPECT_EQ(format.status, 0) << page;
        EXPECT_EQ(format.err, "") << page;
        EXPECT_NE(format.out.find("SYNOPSIS"), std::string::npos) << page;
    }
}

// Every path under `root`, folders included, relative to it.
std::set<std::string> TreeOf(const fs::path& root) {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.insert(fs::relative(entry.path(), root).string());
    return paths;
}

// The uninstall target takes away what the install put and the folders it made that are
// empty again; what was there before stays, also an empty folder the install wrote into, and
// the menu's MIME-type cache forgets the entry.
TEST(UninstallTest, RemovesWhatTheInstallPutAndTheFoldersItMade) {
    TempFolder destdir;
    const fs::path prefix = destdir.path() / "usr/local";
    fs::create_directories(prefix / "share/man/man1");
    fs::create_directories(prefix / "share/applications");
    {
        std::ofstream other(prefix / "share/applications/other.desktop");
        other << "[Desktop Entry]\nType=Application\nName=Other\nExec=other %F\n"
                 "MimeType=video/x-flv;\n";
    }
    const RunResult indexed = RunProgram(
        {{"/usr/bin/update-desktop-database", (prefix / "share/applications").string()}, {}, {}});
    ASSERT_EQ(indexed.status, 0) << indexed.err;
    const std::set<std::string> before = TreeOf(destdir.path());

    const std::map<std::string, std::optional<std::string>> environment = {
        {"DESTDIR", destdir.path().string()}};
    const RunResult install =
        RunProgram({{REELSMITH_CMAKE_COMMAND, "--install", REELSMITH_BUILD_DIR}, environment, {}},
                   std::chrono::minutes(5));
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    ASSERT_TRUE(fs::exists(prefix / "lib/reelsmith/reelsmith"));
    // As a system's trigger would: the cache now names the entry.
    RunProgram(
        {{"/usr/bin/update-desktop-database", (prefix / "share/applications").string()}, {}, {}});
    ASSERT_NE(ReadWholeFile(prefix / "share/applications/mimeinfo.cache").find("reelsmith"),
              std::string::npos);

    const RunResult uninstall = RunProgram(
        {{REELSMITH_CMAKE_COMMAND, "--build", REELSMITH_BUILD_DIR, "--target", "uninstall"},
         environment,
         {}},
        std::chrono::minutes(5));
    ASSERT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
    EXPECT_EQ(TreeOf(destdir.path()), before) << uninstall.out;
    EXPECT_EQ(ReadWholeFile(prefix / "share/applications/mimeinfo.cache").find("reelsmith"),
              std::string::npos);
}

}  // namespace
}  // namespace desktoptest
