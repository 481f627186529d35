#include "jobs/output_name.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "jobs/part_file.h"

namespace {

std::string BaseName(const std::string& fileName) {
    auto dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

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

// `folder` + `base` + `suffix`, the base cut at its end so that the name fits the longest file
// name of the folder's file system. A cut never splits a UTF-8 character.
std::string FittedPath(const std::string& folder, std::string base, const std::string& suffix) {
    const size_t longest = platform::LongestFileName(folder);
    if (base.size() + suffix.size() > longest) {
        size_t keep = longest > suffix.size() ? longest - suffix.size() : 0;
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xc0) == 0x80) --keep;
        base.resize(keep);
    }
    return folder + base + suffix;
}

bool IsFolder(const std::string& path) {
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

bool IsOwnEarlierOutput(const CPartFile& task, const std::string& path) {
    return !task.WrittenOutputPath.empty() && task.WrittenOutputPath == path &&
           task.WrittenOutputStamp.Known() && platform::StampOf(path) == task.WrittenOutputStamp;
}

// Takes `path` as the file's name, replacing only the task's own earlier output: the two are
// swapped in one step and the one swapped out is looked at where nothing else can take its
// place; anything else is swapped back. 0, EEXIST when the name is not the task's to take, or
// another errno code.
int ReplaceOwnEarlierOutput(const std::string& partialPath, const std::string& path,
                            const CPartFile& task) {
    if (!IsOwnEarlierOutput(task, path)) return EEXIST;
    const int error = platform::ExchangeFiles(partialPath, path);
    if (error == EINVAL || error == ENOSYS) {
        // No exchange on this file system: the check just made is as close as it gets.
        return std::rename(partialPath.c_str(), path.c_str()) == 0 ? 0 : errno;
    }
    if (error != 0) return error;
    if (platform::StampOf(partialPath) == task.WrittenOutputStamp) {
        ::unlink(partialPath.c_str());
        return 0;
    }
    platform::ExchangeFiles(partialPath, path);  // not ours after all: it goes back
    return EEXIST;
}

}  // namespace

bool TaskMayWriteAt(const CPartFile& task, const std::string& path) {
    if (!platform::PathIsTaken(path)) return true;
    if (task.ReplaceExistingOutput) return !IsFolder(path);
    return IsOwnEarlierOutput(task, path);
}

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
    const auto isTaken = [&](const CPartFile& task, const std::string& path) {
        if (taken.count(path)) return true;
        const auto identity = IdentityOf(path);
        if (identity && sources.count(*identity) > 0) return true;
        return !TaskMayWriteAt(task, path);
    };
    std::vector<std::string> paths;
    paths.reserve(tasks.size());
    for (const CPartFile* task : tasks) {
        const std::string planned = FittedPath(outputFolder, BaseName(task->FileName), ".avi");
        std::string path = planned;
        for (int n = 1; isTaken(*task, path); ++n) path = NumberedOutputPath(planned, n);
        taken.insert(path);
        paths.push_back(path);
    }
    return paths;
}

std::string NumberedOutputPath(const std::string& plannedPath, int n) {
    const size_t slash = plannedPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : plannedPath.substr(0, slash + 1);
    std::string base = plannedPath.substr(folder.size());
    if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".avi") == 0)
        base.erase(base.size() - 4);
    return FittedPath(folder, base, " (" + std::to_string(n) + ").avi");
}

bool OutputNameShortened(const CPartFile& task, const std::string& outputPath) {
    const std::string base = BaseName(task.FileName);
    const size_t slash = outputPath.rfind('/');
    const std::string name = slash == std::string::npos ? outputPath : outputPath.substr(slash + 1);
    return name.compare(0, base.size(), base) != 0;
}

PublishedOutput PublishOutput(const std::string& partialPath, const std::string& plannedPath,
                              const CPartFile& task) {
    PublishedOutput published;
    std::string path = plannedPath;
    for (int n = 1;; ++n) {
        int error;
        if (task.ReplaceExistingOutput && !IsFolder(path)) {
            error = std::rename(partialPath.c_str(), path.c_str()) == 0 ? 0 : errno;
        } else {
            error = platform::RenameWithoutReplacing(partialPath, path);
            if (error == EEXIST) error = ReplaceOwnEarlierOutput(partialPath, path, task);
        }
        if (error != EEXIST || n > 10000) {
            published.error = error;
            break;
        }
        path = NumberedOutputPath(plannedPath, n);
    }
    if (published.error == 0) {
        published.path = path;
        published.stamp = platform::StampOf(path);
    }
    return published;
}
