// Registration of a component library through its own "DllRegisterServer" entry, loaded by
// the dynamic loader. A library that registered stays loaded for the rest of the process.
// GUI thread (the codec environment's set-up).
#pragma once

#include <string>

namespace platform {

// Loads the library at `path`, looks up "DllRegisterServer" (taking no arguments, returning a
// 32-bit status that is negative on failure) and calls it. False when the library cannot be
// loaded, has no such entry, or the entry fails; the library is unloaded again in the last two
// cases.
bool RegisterComServer(const std::string& path);

}  // namespace platform
