// Folders the program locates itself by. The only place that knows how the OS names them.
#pragma once

#include <string>

namespace platform {

// The executable's folder, without a trailing "/": the skin, plugins/ and codecs/ lie under it.
std::string ProgramFolder();

// Tests point the program folder elsewhere (a temporary or missing folder); an empty string
// returns to the executable's folder.
void OverrideProgramFolder(const std::string& folder);

// The user's home folder, without a trailing "/" (the initial output folder).
std::string HomeFolder();

}  // namespace platform
