/*
 * Checks where platform/folders puts the per-user folders. XDG variables are used when they hold
 * absolute paths; otherwise the fallbacks sit under the home folder. The home comes from HOME, or
 * from the password database when HOME is unset or empty. The expected fallbacks are built from
 * each TempHome's home(). The program folder is the executable's own unless overridden, and an
 * empty override restores it.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include "tests/support/temp_home.h"

namespace {

struct XdgCase {
    const char* what;
    const char* value;  // nullptr: unset
    const char* want;   // "~" stands for the home folder
};

// "~/.local/share" with home "/h" gives "/h/.local/share"; other values pass unchanged.
std::string Expand(const std::string& want, const std::string& home) {
    return want[0] == '~' ? home + want.substr(1) : want;
}

TEST(FoldersTest, XdgFoldersFollowTheVariablesOrFallBackUnderHome) {
    const XdgCase dataCases[] = {
        {"unset", nullptr, "~/.local/share"},
        {"empty", "", "~/.local/share"},
        {"relative paths are ignored", "data", "~/.local/share"},
        {"absolute", "/srv/data", "/srv/data"},
        {"trailing slashes dropped", "/srv/data//", "/srv/data"},
    };
    for (const auto& c : dataCases) {
        testsupport::TempHome home;
        // Both variables get the same value, so one table covers the data and configuration
        // folders.
        if (c.value) ::setenv("XDG_DATA_HOME", c.value, 1);
        if (c.value) ::setenv("XDG_CONFIG_HOME", c.value, 1);
        const std::string want = Expand(c.want, home.home().string());
        EXPECT_EQ(platform::ApplicationDataFolder(), want) << c.what;
        // "/srv/data//" gives "/srv/data/reelsmith/system".
        EXPECT_EQ(platform::SystemFolder(), want + "/reelsmith/system") << c.what;
        std::string wantConfig = want;
        // Unset, empty and relative values all give ~/.config.
        if (!c.value || c.value[0] != '/') wantConfig = home.home().string() + "/.config";
        EXPECT_EQ(platform::ConfigurationFolder(), wantConfig) << c.what;
    }
}

// Without HOME (a service, `env -i`) the folders are under the home the password database
// gives the user, never under "/".
TEST(FoldersTest, WithoutHomeTheUsersHomeComesFromThePasswordDatabase) {
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const std::string home = user->pw_dir;
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        testsupport::TempHome temp;
        if (value)
            ::setenv("HOME", value, 1);
        else
            ::unsetenv("HOME");
        EXPECT_EQ(platform::HomeFolder(), home);
        // A home of "/" gives "/.local/share", not "//.local/share".
        EXPECT_EQ(platform::ApplicationDataFolder(), (home == "/" ? "" : home) + "/.local/share");
    }
}

TEST(FoldersTest, TheStateFolderFollowsItsVariableOrFallsBackUnderHome) {
    // Saved here and restored after the loop, because the cases change the process environment.
    const char* const given = std::getenv("XDG_STATE_HOME");
    const std::string before = given ? given : "";
    const XdgCase cases[] = {
        {"unset", nullptr, "~/.local/state"},
        {"relative paths are ignored", "state", "~/.local/state"},
        {"absolute", "/srv/state/", "/srv/state"},
    };
    for (const auto& c : cases) {
        testsupport::TempHome home;
        if (c.value)
            ::setenv("XDG_STATE_HOME", c.value, 1);
        else
            ::unsetenv("XDG_STATE_HOME");
        EXPECT_EQ(platform::StateFolder(), Expand(c.want, home.home().string())) << c.what;
    }
    if (given)
        ::setenv("XDG_STATE_HOME", before.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
}

TEST(FoldersTest, ProgramFolderIsTheExecutablesUnlessOverridden) {
    namespace fs = std::filesystem;
    // weakly_canonical resolves the ".." so that the paths compare equal.
    const fs::path testsFolder = fs::weakly_canonical(fs::path(REELSMITH_BIN_DIR) / ".." / "tests");
    EXPECT_EQ(fs::path(platform::ProgramFolder()), testsFolder);
    platform::OverrideProgramFolder("/opt/elsewhere");
    EXPECT_EQ(platform::ProgramFolder(), "/opt/elsewhere");
    platform::OverrideProgramFolder("");
    EXPECT_EQ(fs::path(platform::ProgramFolder()), testsFolder);
}

}  // namespace
