// File operations the job layer needs beyond the standard library: copying a file over an
// existing one and replacing a file's content, both so that a reader never sees half a file.
// Any thread; callers serialise writes to one file themselves.
#pragma once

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

}  // namespace platform
