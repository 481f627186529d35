// Folders the program locates itself by. The only place that knows how the OS names them.
// Nothing here creates a folder; callers create what they write into. Any thread, but
// OverrideProgramFolder only while no other thread asks for the program folder.
#pragma once

#include <string>

namespace platform {

// The executable's folder, without a trailing "/": the skin, plugins/ and codecs/ lie under it.
std::string ProgramFolder();

// Tests point the program folder elsewhere (a temporary or missing folder); an empty string
// returns to the executable's folder.
void OverrideProgramFolder(const std::string& folder);

// The user's home folder, without a trailing "/" (the initial output folder): $HOME, or the
// password database's home of the user when HOME is unset or empty ("/" when neither says).
std::string HomeFolder();

// The user's application-data folder: $XDG_DATA_HOME when it is an absolute path, otherwise
// ~/.local/share.
std::string ApplicationDataFolder();

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, otherwise
// ~/.config.
std::string ConfigurationFolder();

// The user's state folder (what a program keeps between its runs): $XDG_STATE_HOME when it is
// an absolute path, otherwise ~/.local/state.
std::string StateFolder();

// The program's folder for the files of a running program (the window's lock and socket):
// "reelsmith" under $XDG_RUNTIME_DIR when that is an absolute path, otherwise under the
// configuration folder. Only the user may enter it: callers create it with mode 0700.
std::string RuntimeFolder();

// Stands in for the system folder that shared codec libraries are copied into: a folder of
// our own under the application-data folder.
std::string SystemFolder();

}  // namespace platform
