// File operations the job layer needs beyond the standard library: copying a file over an
// existing one and replacing a file's content, both so that a reader never sees half a file.
// Any thread; callers serialise writes to one file themselves.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Reads the whole regular file at `path` into `*content`. Returns 0, or the errno code of the
// failure (EISDIR for a folder).
int ReadWholeFile(const std::string& path, std::string* content);

// Copies the file `from` to `to`, replacing `to` when it exists and creating its folder when
// missing. The copy is written beside `to` and renamed over it, so a process that has `to`
// mapped keeps its old content. A missing or unreadable `from` changes nothing.
// Returns 0, or the errno code of the failure.
int CopyFileReplacing(const std::string& from, const std::string& to);

// Replaces the content of `path` with `content` the same way (written beside, then renamed).
// The folder must exist. Returns 0, or the errno code of the failure.
int WriteFileReplacing(const std::string& path, const std::string& content);

// Removes the temporary files a WriteFileReplacing of `path` left beside it when its process
// was killed in the middle ("NAME.XXXXXX", regular files only). Only for a file that no other
// process may be writing at the time.
void RemoveInterruptedReplacements(const std::string& path);

// Writes its folder's entries to the disk (after a rename into it), so that a power cut keeps
// the new name. Returns 0, or the errno code of the failure.
int SyncFolderOf(const std::string& path);

// What tells one file apart from another that later stands at the same path: its device and
// inode, and its size and modification time, which change when something else writes it.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;  // -1: no file was stamped
    int64_t modifiedNanoseconds = 0;
    bool Known() const { return size >= 0; }
    bool operator==(const FileStamp& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modifiedNanoseconds == other.modifiedNanoseconds;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of what stands at `path` itself (a symbolic link is not followed), or an unknown
// stamp when nothing does.
FileStamp StampOf(const std::string& path);

// Whether anything stands at `path`, a dangling symbolic link included.
bool PathIsTaken(const std::string& path);

// The longest file name (in bytes) the file system of `folder` takes; 255 when it does not say.
size_t LongestFileName(const std::string& folder);

// Renames `from` to `to` only when nothing stands at `to`, atomically where the file system
// can (renameat2 with RENAME_NOREPLACE), else by a hard link and an unlink, which fail the same
// way. Returns 0, EEXIST when `to` is taken, or the errno code of another failure.
int RenameWithoutReplacing(const std::string& from, const std::string& to);

// Swaps the files at two paths in one step (renameat2 with RENAME_EXCHANGE). Returns 0, or
// the errno code (EINVAL or ENOSYS where the file system cannot).
int ExchangeFiles(const std::string& first, const std::string& second);

}  // namespace platform
