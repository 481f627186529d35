#include "jobs/conversion.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>

#include <sys/stat.h>

#include "jobs/part_file.h"
#include "jobs/realmedia_script.h"

double OutputFrameRate(const CPartFile& task) {
    return task.FrameRate > 0 && task.FrameRate < 15 ? task.FrameRate : 15.0;
}

void OutputFrameSize(const CPartFile& task, int* width, int* height) {
    if (task.FrameWidth > 480 || task.FrameHeight > 320 || task.FrameWidth < 1 ||
        task.FrameHeight < 1) {
        *width = 480;
        *height = 320;
    } else {
        // The size option and the XviD encoder take even sizes only: an odd source size is
        // rounded down to the even one below it, or the conversion would fail.
        *width = std::max(2, task.FrameWidth & ~1);
        *height = std::max(2, task.FrameHeight & ~1);
    }
}

namespace {

// "%f" without the C library, so the user's locale never turns the point into a comma.
std::string FormatSixDecimals(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

std::string BaseName(const std::string& fileName) {
    auto dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

}  // namespace

std::vector<std::string> ConversionWords(const std::string& engineInput, const CPartFile& task) {
    int width, height;
    OutputFrameSize(task, &width, &height);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // clang-format off
    return {"-i", engineInput, "-f", "avi", "-r", FormatSixDecimals(OutputFrameRate(task)),
            "-vcodec", "libxvid", "-vtag", "XVID", "-s", size, "-aspect", "4:3",
            "-qmin", "3", "-qmax", "5", "-bufsize", "4096", "-mbd", "2", "-bf", "2",
            "-flags", "+4mv", "-trellis", "-aic", "-cmp", "2", "-subcmp", "2", "-g", "300",
            "-acodec", "libmp3lame", "-ac", "2"};
    // clang-format on
}

std::string ConversionCommandLine(const std::string& engineInput, const CPartFile& task) {
    std::string line;
    for (const std::string& word : ConversionWords(engineInput, task))
        line += (line.empty() ? "" : " ") + word;
    return line;
}

namespace {

// The identity of an existing file (device and inode), after symbolic links.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator<(const FileIdentity& other) const {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
    return FileIdentity{facts.st_dev, facts.st_ino};
}

}  // namespace

std::vector<std::string> PlanOutputPaths(const std::vector<const CPartFile*>& tasks,
                                         const std::string& outputFolder) {
    std::set<std::string> taken;
    // The same file may be reached by another spelling (a folder through a symbolic link,
    // "//", ".."): an output that is a source by identity is taken as well.
    std::set<FileIdentity> sources;
    for (const CPartFile* task : tasks) {
        taken.insert(task->FilePath);
        if (const auto identity = IdentityOf(task->FilePath)) sources.insert(*identity);
    }
    const auto isTaken = [&](const std::string& path) {
        if (taken.count(path)) return true;
        const auto identity = IdentityOf(path);
        return identity && sources.count(*identity) > 0;
    };
    std::vector<std::string> paths;
    paths.reserve(tasks.size());
    for (const CPartFile* task : tasks) {
        const std::string base = outputFolder + BaseName(task->FileName);
        std::string path = base + ".avi";
        for (int n = 1; isTaken(path); ++n) path = base + " (" + std::to_string(n) + ").avi";
        taken.insert(path);
        paths.push_back(path);
    }
    return paths;
}

ConversionRun PrepareConversion(const CPartFile& task, const std::string& outputPath) {
    ConversionRun run;
    run.engineInput =
        ResolveEngineInput(task.FilePath, task.AudioChannels == 6 ? 1 : 0, &run.scriptError);
    run.words = ConversionWords(run.engineInput, task);
    run.commandLine = ConversionCommandLine(run.engineInput, task);
    run.outputPath = outputPath;
    return run;
}
