#include "platform/com_server.h"

#include <cstdint>

#include <dlfcn.h>

namespace platform {

bool RegisterComServer(const std::string& path) {
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    using RegisterServer = int32_t (*)();
    auto entry = reinterpret_cast<RegisterServer>(::dlsym(library, "DllRegisterServer"));
    if (!entry || entry() < 0) {
        ::dlclose(library);
        return false;
    }
    // Registered: the handle is dropped on purpose so the library stays loaded.
    return true;
}

}  // namespace platform
