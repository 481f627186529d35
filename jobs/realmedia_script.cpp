#include "jobs/realmedia_script.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include "jobs/leftover_files.h"
#include "platform/folders.h"
#include "platform/frame_server_script.h"
#include "platform/printable_text.h"

std::string EngineInputPath;

namespace {

const char* const kPlugins[] = {"DirectShowSource.dll", "VSFilter.dll", "AutoCrop.dll",
                                "SimpleResize.dll"};

std::string ScriptFolder() { return platform::ApplicationDataFolder() + "/TALVOCONVERT"; }

// The script's text, or false when a path cannot be written into it safely.
bool ComposeScript(const std::string& programFolder, const std::string& sourcePath, int leftChannel,
                   std::string* script) {
    std::string literal;
    for (const char* plugin : kPlugins) {
        if (!platform::FrameServerStringLiteral(programFolder + "/plugins/" + plugin, &literal))
            return false;
        *script += "LoadPlugin(" + literal + ")\n";
    }
    if (!platform::FrameServerStringLiteral(sourcePath, &literal)) return false;
    *script += "DirectShowSource(" + literal + ",convertfps=true)\n";
    if (leftChannel == 1) *script += "GetLeftChannel()\n";
    return true;
}

}  // namespace

bool IsRealMediaFile(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string extension = name.substr(dot + 1);
    return extension == "rm" || extension == "rmvb";
}

std::string AviSynthScriptFolder() { return ScriptFolder(); }

bool FitsAviSynthScript(const std::string& sourcePath) {
    std::string literal;
    return platform::FrameServerStringLiteral(sourcePath, &literal);
}

namespace {

// The script this process wrote for the run in hand; empty when none stands.
std::string OwnScript;

// Numbers the scripts of this process, so that each run's name is new.
std::atomic<unsigned> ScriptCounter{0};

bool Fail(const std::string& reason, std::string* error) {
    std::fprintf(stderr, "%s\n", platform::PrintableText(reason).c_str());
    if (error) *error = reason;
    return false;
}

// Writes all of `text` to `fd`; false with errno set on a failure.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteAviSynthScript(const std::string& sourcePath, int leftChannel, std::string* error) {
    EngineInputPath.clear();
    std::string script;
    if (!ComposeScript(platform::ProgramFolder(), sourcePath, leftChannel, &script)) {
        return Fail(sourcePath +
                        ": the file name cannot be passed to the RealMedia script (it holds a "
                        "line break or three double quotes in a row)",
                    error);
    }

    // A missing application-data folder is created with its parents.
    std::error_code ignored;
    std::filesystem::create_directories(ScriptFolder(), ignored);

    // A name no file has: made exclusively, so that no other run's script is ever taken.
    std::string path;
    int fd = -1;
    for (int attempt = 0; attempt < 1000 && fd < 0; ++attempt) {
        path = ScriptFolder() + "/" + ScriptPrefix() + std::to_string(ScriptCounter++) + ".avs";
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        return Fail("could not write the RealMedia script " + path + ": " + std::strerror(errno),
                    error);
    }
    int reason = WriteAll(fd, script) ? 0 : errno;
    if (::close(fd) != 0 && reason == 0) reason = errno;
    if (reason != 0) {
        // A script cut short could have lost its left-channel request.
        ::unlink(path.c_str());
        return Fail("could not write the RealMedia script " + path + ": " + std::strerror(reason),
                    error);
    }
    OwnScript = path;
    EngineInputPath = path;
    return true;
}

std::string ResolveEngineInput(const std::string& sourcePath, int leftChannel, std::string* error) {
    if (error) error->clear();
    RemoveAviSynthScript();
    if (!IsRealMediaFile(sourcePath)) {
        EngineInputPath = sourcePath;
    } else {
        WriteAviSynthScript(sourcePath, leftChannel, error);
    }
    return EngineInputPath;
}

std::string ResolveOwnEngineInput(const std::string& sourcePath, int leftChannel,
                                  std::string* scriptPath, std::string* error) {
    // The module's last-script state is shared: one resolution at a time.
    static std::mutex resolving;
    const std::lock_guard<std::mutex> lock(resolving);
    scriptPath->clear();
    std::string input = ResolveEngineInput(sourcePath, leftChannel, error);
    scriptPath->swap(OwnScript);
    EngineInputPath.clear();
    return input;
}

void RemoveAviSynthScript() {
    if (!OwnScript.empty()) ::unlink(OwnScript.c_str());
    OwnScript.clear();
    EngineInputPath.clear();
}
