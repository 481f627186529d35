// The settings file lives in the configuration folder, and an old ~/.reelsmith moves there
// once with its keys as they were.
#include "app/settings_file.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <wx/config.h>

#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

const char kOldSettings[] =
    "[Reelsmith]\nOutputFolder=/srv/out\n[eMule]\nTableWidthsDownload=30,260,100,100,170\n";

// Reads a key through the store UseSettingsFile installs, then puts the run's store back.
wxString ReadThroughStore(const char* key) {
    UseSettingsFile();
    wxString value;
    wxConfigBase::Get()->Read(key, &value);
    delete wxConfigBase::Set(nullptr);
    return value;
}

TEST(SettingsFileTest, OldFileMovesOnceIntoTheConfigurationFolder) {
    testsupport::TempHome home;
    const fs::path old = home.home() / ".reelsmith";
    const fs::path now = home.home() / ".config/reelsmith/settings";
    EXPECT_EQ(SettingsFilePath(), now.string());
    WriteWholeFile(old, kOldSettings);

    EXPECT_EQ(ReadThroughStore("/Reelsmith/OutputFolder"), "/srv/out");
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(ReadWholeFile(now), kOldSettings);
    EXPECT_EQ(ReadThroughStore("/eMule/TableWidthsDownload"), "30,260,100,100,170");

    // An old file that turns up again later does not replace the settings in use.
    WriteWholeFile(old, "[Reelsmith]\nOutputFolder=/stale\n");
    EXPECT_EQ(ReadThroughStore("/Reelsmith/OutputFolder"), "/srv/out");
    EXPECT_TRUE(fs::exists(old));
}

TEST(SettingsFileTest, FollowsXdgConfigHomeAndWritesTheFolderItNeeds) {
    testsupport::TempHome home;
    const fs::path config = home.Scratch("config");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    WriteWholeFile(home.home() / ".reelsmith", kOldSettings);
    EXPECT_EQ(SettingsFilePath(), (config / "reelsmith/settings").string());
    EXPECT_EQ(ReadThroughStore("/Reelsmith/OutputFolder"), "/srv/out");

    // No old file: the first write makes the file.
    fs::remove_all(config);
    UseSettingsFile();
    wxConfigBase::Get()->Write("/Reelsmith/FileChooserFolder", "/srv/in");
    delete wxConfigBase::Set(nullptr);
    EXPECT_NE(ReadWholeFile(config / "reelsmith/settings").find("FileChooserFolder=/srv/in"),
              std::string::npos);
}

}  // namespace
