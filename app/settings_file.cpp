/*
 * Finds the settings file under the configuration folder, moves a file left at the home folder's
 * old name into it, and installs a wxFileConfig on the new path as the toolkit's global settings
 * object. UseSettingsFile runs the move before it opens the store, so the store reads the moved
 * keys.
 */
#include "app/settings_file.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>
#include <wx/fileconf.h>

#include "platform/files.h"
#include "platform/folders.h"

namespace {

std::string SettingsFolder() { return platform::ConfigurationFolder() + "/reelsmith"; }

std::string OldSettingsFilePath() {
    std::string home = platform::HomeFolder();
    // A home of "/" would give "//.reelsmith"; clearing it gives "/.reelsmith" instead.
    if (home == "/") home.clear();
    return home + "/.reelsmith";
}

}  // namespace

std::string SettingsFilePath() { return SettingsFolder() + "/settings"; }

int MoveOldSettingsFile() {
    const std::string old = OldSettingsFilePath(), now = SettingsFilePath();
    struct stat facts {};
    if (::stat(old.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return 0;
    // lstat, not stat: even a dangling link at the new path counts as present and stops the move.
    if (::lstat(now.c_str(), &facts) == 0) return 0;  // moved before: the new file rules
    ::mkdir(platform::ConfigurationFolder().c_str(), 0700);
    ::mkdir(SettingsFolder().c_str(), 0700);
    // A copy, then the old name goes: this works across file systems and through a link.
    if (const int error = platform::CopyFileReplacing(old, now)) return error;
    return ::unlink(old.c_str()) == 0 ? 0 : errno;
}

void UseSettingsFile() {
    MoveOldSettingsFile();
    ::mkdir(platform::ConfigurationFolder().c_str(), 0700);
    ::mkdir(SettingsFolder().c_str(), 0700);
    auto* store =
        new wxFileConfig(wxEmptyString, wxEmptyString, wxString::FromUTF8(SettingsFilePath()),
                         wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    delete wxConfigBase::Set(store);
}
