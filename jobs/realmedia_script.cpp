#include "jobs/realmedia_script.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "platform/folders.h"
#include "platform/frame_server_script.h"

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

std::string AviSynthScriptPath() { return ScriptFolder() + "/convert.avs"; }

namespace {

// Removes an earlier run's script; false when one may still be there to be read.
bool RemoveOldScript(const std::string& scriptPath, std::string* error) {
    if (::unlink(scriptPath.c_str()) == 0 || errno == ENOENT) return true;
    if (error)
        *error = "could not write the RealMedia script " + scriptPath + ": " + std::strerror(errno);
    return false;
}

}  // namespace

bool WriteAviSynthScript(const std::string& sourcePath, int leftChannel, std::string* error) {
    const std::string scriptPath = AviSynthScriptPath();
    // The engine is given the script's path whatever happens below: when the script cannot
    // be written, the engine finds no script and fails to open its input.
    EngineInputPath = scriptPath;

    std::string script;
    if (!ComposeScript(platform::ProgramFolder(), sourcePath, leftChannel, &script)) {
        std::fprintf(stderr,
                     "%s: the file name cannot be passed to the RealMedia script (it holds a "
                     "line break or three double quotes in a row)\n",
                     sourcePath.c_str());
        // A script left behind by an earlier run must not be read in this one's place.
        return RemoveOldScript(scriptPath, error);
    }

    // A missing application-data folder is created with its parents.
    std::error_code ignored;
    std::filesystem::create_directories(ScriptFolder(), ignored);

    std::FILE* file = std::fopen(scriptPath.c_str(), "wb");
    if (!file) {
        const int reason = errno;
        std::perror(scriptPath.c_str());
        RemoveOldScript(scriptPath, nullptr);
        if (error)
            *error =
                "could not write the RealMedia script " + scriptPath + ": " + std::strerror(reason);
        return false;
    }
    const bool written = std::fwrite(script.data(), 1, script.size(), file) == script.size();
    if (std::fclose(file) != 0 || !written) {
        const int reason = errno;
        std::perror(scriptPath.c_str());
        // A script cut short could have lost its left-channel request.
        ::unlink(scriptPath.c_str());
        if (error)
            *error =
                "could not write the RealMedia script " + scriptPath + ": " + std::strerror(reason);
        return false;
    }
    return true;
}

std::string ResolveEngineInput(const std::string& sourcePath, int leftChannel, std::string* error) {
    if (error) error->clear();
    if (IsRealMediaFile(sourcePath)) WriteAviSynthScript(sourcePath, leftChannel, error);
    if (EngineInputPath.empty()) EngineInputPath = sourcePath;
    return EngineInputPath;
}

void RemoveAviSynthScript() {
    ::unlink(AviSynthScriptPath().c_str());
    EngineInputPath.clear();
}
