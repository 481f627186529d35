// The task list kept on disk, so that a crash, a kill, a logout or a power cut loses none of
// it: every row's task (source, probe results, state, progress, failure reason, output file)
// as one line of text, names kept as the exact bytes the file system has them (any byte
// outside printable ASCII written as %XX).
//
// What enters: the tasks in row order (Write), or the file (Read). What leaves: the file,
// replaced whole (written beside, flushed to the disk, renamed over, its folder flushed), or
// new tasks the caller owns. A task that was converting when the list was kept comes back
// stopped; a task whose source is gone comes back failed, saying so. A file that is not a kept
// task list is set aside (renamed to "<name>.unreadable"), never read as one or overwritten.
// Any thread; one writer at a time per file.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CPartFile;

// The text of the file for these tasks.
std::string TaskListText(const std::vector<const CPartFile*>& tasks);

// The tasks the text holds, as they were kept (no state changed); lines that are not a task
// are passed over. Empty for text that is not a kept task list.
std::vector<std::unique_ptr<CPartFile>> TasksOfText(const std::string& text);
bool IsTaskListText(const std::string& text);

// What a kept task becomes at the next start: converting is stopped; not done with its source
// gone is failed, with the reason.
void ReviveKeptTask(CPartFile& task);

class TaskListFile {
public:
    // `path` is the file; its folder is made (for the user alone) when the first write needs it.
    explicit TaskListFile(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }

    // The kept tasks, revived (ReviveKeptTask). None when there is no file; an unreadable file
    // is set aside first.
    std::vector<std::unique_ptr<CPartFile>> Read();

    // Replaces the file's content with `text`. Returns 0, or the errno code of the failure
    // (the old file then stays as it was).
    int Write(const std::string& text);

private:
    std::string path_;
};
