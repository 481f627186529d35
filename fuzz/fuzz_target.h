// What every fuzz target shares: a private working folder (also the home folder, so scripts
// and settings stay inside) made once per process, and the libraries kept quiet.
#pragma once

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace fuzztarget {

// The folder, made and entered at the first call.
inline const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/reelsmith-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        const std::string path = made != nullptr ? made : "/tmp";
        ::setenv("HOME", path.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        if (::chdir(path.c_str()) != 0) std::abort();
        av_log_set_level(AV_LOG_QUIET);
        return path;
    }();
    return folder;
}

}  // namespace fuzztarget
