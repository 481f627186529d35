/*
 * Computes per-user folder paths from the environment, the password database and /proc/self/exe.
 * The XDG getters share XdgFolder. RuntimeFolder and SystemFolder append the program's own
 * subfolder to those results. ProgramFolder prefers a process-wide override string set by
 * OverrideProgramFolder.
 */
#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

std::string& ProgramFolderOverride() {
    // One string per process, where empty means no override. As a function-local static it is
    // built on first use.
    static std::string folder;
    return folder;
}

// An XDG base folder: the variable when it holds an absolute path (relative ones are
// invalid and ignored), otherwise the fallback under the home folder.
std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') {
        // Trailing slashes are trimmed but a lone "/" stays, so "/data//" gives "/data".
        std::string folder = value;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return folder;
    }
    std::string home = HomeFolder();
    // A home of "/" is cleared so the result is "/.local/share" rather than "//.local/share".
    if (home == "/") home.clear();
    return home + fallbackUnderHome;
}

}  // namespace

std::string ProgramFolder() {
    if (!ProgramFolderOverride().empty()) return ProgramFolderOverride();
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink writes no terminating NUL. A result that fills the whole buffer may be cut off,
        // so the buffer doubles and the read is repeated.
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return ".";
        if (static_cast<size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), n);
            auto slash = path.rfind('/');
            // "/opt/rs/bin/prog" gives "/opt/rs/bin".
            return slash == std::string::npos ? "." : path.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

void OverrideProgramFolder(const std::string& folder) { ProgramFolderOverride() = folder; }

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    // Without HOME (a service, `env -i`) the password database knows the user's home.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r reports ERANGE when the buffer is too small. The buffer doubles on each ERANGE
    // until it reaches 1 MiB, and then the loop stops.
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // A missing or relative home entry is not used.
    if (found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

std::string ApplicationDataFolder() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }

std::string ConfigurationFolder() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

std::string StateFolder() { return XdgFolder("XDG_STATE_HOME", "/.local/state"); }

std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        std::string folder = runtime;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // A bare "/" is cleared so the result is "/reelsmith".
        if (folder == "/") folder.clear();
        return folder + "/reelsmith";
    }
    return ConfigurationFolder() + "/reelsmith";
}

std::string SystemFolder() { return ApplicationDataFolder() + "/reelsmith/system"; }

}  // namespace platform
