// Folders the program locates itself by. The only place that knows how the OS names them.
#pragma once

#include <string>

namespace platform {

// The executable's folder, without a trailing "/": the skin, plugins/ and codecs/ lie under it.
std::string ProgramFolder();

// The user's home folder, without a trailing "/" (the initial output folder).
std::string HomeFolder();

}  // namespace platform
