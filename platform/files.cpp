/*
 * Wraps POSIX calls in functions that return 0 or an errno code instead of throwing. A replacement
 * write goes to a mkstemp file beside the target, is synced, then is renamed over it, so the
 * target holds either its old or its new content. RemoveInterruptedReplacements clears the
 * temporaries a killed writer left, and SyncFolderOf makes a rename itself durable. StampOf,
 * PathIsTaken and the renameat2 wrappers act on a path itself, without following a final symbolic
 * link.
 */
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Loops because write may accept fewer bytes than asked. EINTR retries, any other error returns
// its errno, and 0 means every byte went out.
int WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

int ReadWholeFile(const std::string& path, std::string* content) {
    content->clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat status;
    // Any non-regular file (a folder, but also a pipe or a device) yields EISDIR, and the read
    // loop below never runs.
    int error = ::fstat(fd, &status) != 0 ? errno : S_ISREG(status.st_mode) ? 0 : EISDIR;
    char buffer[16384];
    while (!error) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        // A read of 0 is end of file; a failed read has already set `error`, and either way the
        // loop ends.
        if (n <= 0) break;
        content->append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // On failure the caller gets no partial content.
    if (error) content->clear();
    return error;
}

int WriteFileReplacing(const std::string& path, const std::string& content) {
    // mkstemp replaces the six trailing X's, so "out.txt" becomes something like "out.txt.a1B2c3".
    // The vector copy gives it the writable, NUL-ended buffer it needs.
    std::string temporary = path + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return errno;
    // mkstemp makes the file private; give it the usual permissions of a new file.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    // The fchmod above reads the umask by setting and restoring it: with a umask of 022 the file
    // ends at 0666 & ~022 = 0644. The fsync comes before the rename so a power cut cannot leave
    // the new name on unwritten data.
    int error = WriteAll(fd, content.data(), content.size());
    if (!error && ::fsync(fd) != 0) error = errno;
    // A close failure is reported only when nothing failed before, so the first error is the one
    // returned.
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(name.data(), path.c_str()) != 0) error = errno;
    // Any failure removes the temporary, and the target stays as it was.
    if (error) ::unlink(name.data());
    return error;
}

void RemoveInterruptedReplacements(const std::string& path) {
    const std::filesystem::path whole(path);
    // The name WriteFileReplacing gives mkstemp, and the six letters or digits it puts in.
    const std::string prefix = whole.filename().string() + ".";
    constexpr size_t kUnique = 6;
    std::error_code error;
    std::filesystem::directory_iterator entries(
        whole.has_parent_path() ? whole.parent_path() : std::filesystem::path("."), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        // Only names of exactly the prefix plus six characters qualify. "out.txt.bak" (three) and
        // "out.txt.a1B2c3d" (seven) are kept.
        if (name.size() != prefix.size() + kUnique || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const bool unique =
            std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            });
        struct stat facts {};
        // lstat, not stat, so a symbolic link or a folder with a matching name is left alone.
        if (unique && ::lstat(entries->path().c_str(), &facts) == 0 && S_ISREG(facts.st_mode))
            ::unlink(entries->path().c_str());
    }
}

int SyncFolderOf(const std::string& path) {
    // A bare file name has no parent, so the open falls back to the current folder.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int CopyFileReplacing(const std::string& from, const std::string& to) {
    std::string content;
    if (int error = ReadWholeFile(from, &content)) return error;
    std::error_code ignored;
    // The error is ignored here; a folder that is still missing makes the write below fail and
    // report it.
    std::filesystem::create_directories(std::filesystem::path(to).parent_path(), ignored);
    return WriteFileReplacing(to, content);
}

FileStamp StampOf(const std::string& path) {
    FileStamp stamp;
    struct stat facts {};
    // When lstat fails the stamp stays unknown (size -1).
    if (::lstat(path.c_str(), &facts) != 0) return stamp;
    stamp.device = facts.st_dev;
    stamp.inode = facts.st_ino;
    stamp.size = facts.st_size;
    stamp.modifiedNanoseconds =
        static_cast<int64_t>(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec;
    return stamp;
}

size_t LongestFileName(const std::string& folder) {
    const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 both on failure and when the file system sets no limit; both cases fall
    // back to 255.
    return longest > 0 ? static_cast<size_t>(longest) : 255;
}

bool PathIsTaken(const std::string& path) {
    struct stat facts {};
    // Any lstat failure other than ENOENT (EACCES, say) counts as taken, so a caller never picks a
    // name it could not check.
    return ::lstat(path.c_str(), &facts) == 0 || errno != ENOENT;
}

namespace {

// renameat2 through its system call: the C library of older systems has no wrapper.
int RenameAt2(const std::string& from, const std::string& to, unsigned flags) {
#ifdef SYS_renameat2
    // With AT_FDCWD, relative paths resolve against the current folder.
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0)
        return 0;
    return errno;
#else
    (void)from;
    (void)to;
    (void)flags;
    return ENOSYS;
#endif
}

constexpr unsigned kRenameNoReplace = 1;  // RENAME_NOREPLACE
constexpr unsigned kRenameExchange = 2;   // RENAME_EXCHANGE

}  // namespace

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
    const int error = RenameAt2(from, to, kRenameNoReplace);
    // EEXIST and other errors return directly. Only EINVAL (flag not supported) and ENOSYS (no
    // system call) fall back to link and unlink.
    if (error != EINVAL && error != ENOSYS) return error;
    // A file system without the flag: a new link fails on a taken name just as well.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

int ExchangeFiles(const std::string& first, const std::string& second) {
    return RenameAt2(first, second, kRenameExchange);
}

}  // namespace platform
