// The versions of the FFmpeg libraries the program runs on, for --version: what was loaded at
// run time (which may be newer than what the program was built against). Any thread.
#pragma once

#include <string>

// One line per library, "libavcodec 59.37.100", after a line naming the FFmpeg release the
// libraries come from; every line ends in "\n".
std::string EngineLibraryVersions();
