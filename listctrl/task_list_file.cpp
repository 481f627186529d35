/*
 * Turns tasks into a line-based text and back, and reads and replaces that text on disk.
 * TaskListText writes a header line and then one "task" line of escaped key=value words per task;
 * TasksOfText checks the header and rebuilds each line through TaskOfLine and ReadField, passing
 * over lines that fail. TaskListFile::Read sweeps leftovers of interrupted writes, sets aside a
 * file without the header, parses it and revives each task; Write makes the folder if needed,
 * replaces the file and flushes its folder.
 */
#include "listctrl/task_list_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <system_error>

#include <sys/stat.h>

#include "jobs/part_file.h"
#include "listctrl/task_texts.h"
#include "platform/files.h"

namespace {

// The first line must equal this exactly for the text to be read as a task list.
constexpr const char* kHeader = "# reelsmith task list 1";

// Bytes outside printable ASCII, and the characters the line itself uses, as %XX.
std::string Escaped(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Blanks, control bytes and bytes from 0x7F up are escaped so that a line splits into
        // words on whitespace; '%' so that unescaping is unambiguous; '=' so that the first '=' of
        // a word ends its key. Example: "my file" becomes "my%20file".
        if (byte > 0x20 && byte < 0x7F && byte != '%' && byte != '=') {
            text += c;
        } else {
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        }
    }
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Unescaped(const std::string& text, std::string* bytes) {
    bytes->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *bytes += text[i];
            continue;
        }
        // A '%' needs two more characters: in "a%4" the check 1 + 2 >= 3 rejects the text.
        // Lower-case hex digits are accepted as well.
        if (i + 2 >= text.size()) return false;
        const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        *bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

template <typename Number>
std::string NumberText(Number value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

template <typename Number>
bool ReadNumber(const std::string& text, Number* value) {
    Number read{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), read);
    // The whole text must be consumed, so "12x" is rejected, and an empty text fails in
    // from_chars.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
    *value = read;
    return true;
}

// "device:inode:size:modified" of a file stamp.
std::string StampText(const platform::FileStamp& stamp) {
    return NumberText(stamp.device) + ":" + NumberText(stamp.inode) + ":" + NumberText(stamp.size) +
           ":" + NumberText(stamp.modifiedNanoseconds);
}

bool ReadStamp(const std::string& text, platform::FileStamp* stamp) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    // getline yields no empty part after a trailing ':', so "1:2:3:" gives three parts and is
    // rejected; exactly four are needed.
    for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
    platform::FileStamp read;
    if (parts.size() != 4 || !ReadNumber(parts[0], &read.device) ||
        !ReadNumber(parts[1], &read.inode) || !ReadNumber(parts[2], &read.size) ||
        !ReadNumber(parts[3], &read.modifiedNanoseconds))
        return false;
    *stamp = read;
    return true;
}

bool KnownState(int32_t state) {
    return state == TASK_WAITING || state == TASK_CONVERTING || state == TASK_DONE ||
           state == TASK_FAILED || state == TASK_STOPPED;
}

// One field of a task line; false when its value does not read.
bool ReadField(const std::string& key, const std::string& value, CPartFile& task) {
    std::string bytes;
    if (!Unescaped(value, &bytes)) return false;
    // The comma operator stores the bytes and then yields true.
    if (key == "path") return task.FilePath = bytes, true;
    if (key == "name") return task.FileName = bytes, true;
    if (key == "failure") return task.FailureMessage = bytes, true;
    if (key == "output-folder") return task.OutputFolder = bytes, true;
    if (key == "written") return task.WrittenOutputPath = bytes, true;
    if (key == "written-stamp") return ReadStamp(bytes, &task.WrittenOutputStamp);
    if (key == "written-seconds") return ReadNumber(bytes, &task.WrittenOutputSeconds);
    if (key == "duration") return ReadNumber(bytes, &task.DurationSeconds);
    if (key == "progress") return ReadNumber(bytes, &task.ProgressSeconds);
    if (key == "total-frames") return ReadNumber(bytes, &task.TotalFrames);
    if (key == "frames-done") return ReadNumber(bytes, &task.FramesDone);
    if (key == "width") return ReadNumber(bytes, &task.FrameWidth);
    if (key == "height") return ReadNumber(bytes, &task.FrameHeight);
    if (key == "channels") return ReadNumber(bytes, &task.AudioChannels);
    if (key == "frame-rate") return ReadNumber(bytes, &task.FrameRate);
    // A state outside the five known values rejects the whole line.
    if (key == "state") return ReadNumber(bytes, &task.State) && KnownState(task.State);
    // Unknown keys are skipped so the line still reads; a key given twice keeps its last value.
    return true;  // a field of a later version
}

std::unique_ptr<CPartFile> TaskOfLine(const std::string& line) {
    std::stringstream in(line);
    std::string word;
    // Empty lines and lines whose first word is not "task" give no task.
    if (!(in >> word) || word != "task") return nullptr;
    auto task = std::make_unique<CPartFile>();
    while (in >> word) {
        const size_t equals = word.find('=');
        // One word without '=' rejects the whole line.
        if (equals == std::string::npos) return nullptr;
        if (!ReadField(word.substr(0, equals), word.substr(equals + 1), *task)) return nullptr;
    }
    // A path is required; an empty name (written as "name=") falls back to the path's last
    // component.
    if (task->FilePath.empty()) return nullptr;
    if (task->FileName.empty())
        task->FileName = std::filesystem::path(task->FilePath).filename().string();
    return task;
}

}  // namespace

std::string TaskListText(const std::vector<const CPartFile*>& tasks) {
    std::string text = std::string(kHeader) + "\n";
    for (const CPartFile* task : tasks) {
        const std::pair<const char*, std::string> fields[] = {
            {"path", task->FilePath},
            {"name", task->FileName},
            {"state", NumberText(task->State)},
            {"duration", NumberText(task->DurationSeconds)},
            {"progress", NumberText(task->ProgressSeconds)},
            {"total-frames", NumberText(task->TotalFrames)},
            {"frames-done", NumberText(task->FramesDone)},
            {"width", NumberText(task->FrameWidth)},
            {"height", NumberText(task->FrameHeight)},
            {"channels", NumberText(task->AudioChannels)},
            {"frame-rate", NumberText(task->FrameRate)},
            {"failure", task->FailureMessage},
            {"output-folder", task->OutputFolder},
            {"written", task->WrittenOutputPath},
            {"written-stamp", StampText(task->WrittenOutputStamp)},
            {"written-seconds", NumberText(task->WrittenOutputSeconds)},
        };
        text += "task";
        for (const auto& [key, value] : fields)
            text += std::string(" ") + key + "=" + Escaped(value);
        text += "\n";
    }
    return text;
}

bool IsTaskListText(const std::string& text) {
    const size_t end = text.find('\n');
    return end != std::string::npos && text.compare(0, end, kHeader) == 0;
}

std::vector<std::unique_ptr<CPartFile>> TasksOfText(const std::string& text) {
    std::vector<std::unique_ptr<CPartFile>> tasks;
    if (!IsTaskListText(text)) return tasks;
    std::stringstream in(text);
    std::string line;
    // Skips the header line, which IsTaskListText has already checked.
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        if (auto task = TaskOfLine(line)) tasks.push_back(std::move(task));
    }
    return tasks;
}

void ReviveKeptTask(CPartFile& task) {
    // Converting becomes stopped before the done check, so a task that was converting is also
    // checked for its source and may end up failed.
    if (task.State == TASK_CONVERTING) task.State = TASK_STOPPED;
    if (task.State == TASK_DONE) return;
    struct stat facts {};
    // Only tasks that are not done are checked; when stat fails, errno gives the reason stored
    // with the task.
    if (::stat(task.FilePath.c_str(), &facts) != 0) {
        task.State = TASK_FAILED;
        task.FailureMessage = SourceGoneReason(errno);
    }
}

std::vector<std::unique_ptr<CPartFile>> TaskListFile::Read() {
    // The list is read once, before the one window that writes it starts writing: what a write
    // killed in its middle left is swept now.
    platform::RemoveInterruptedReplacements(path_);
    std::string text;
    // A failed read, such as no file at all, gives an empty list.
    if (platform::ReadWholeFile(path_, &text) != 0) return {};
    if (!IsTaskListText(text)) {
        std::error_code ignored;
        // The error_code overload keeps a failed rename from throwing; the list is empty either
        // way.
        std::filesystem::rename(path_, path_ + ".unreadable", ignored);
        return {};
    }
    auto tasks = TasksOfText(text);
    for (auto& task : tasks) ReviveKeptTask(*task);
    return tasks;
}

int TaskListFile::Write(const std::string& text) {
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    std::error_code error;
    // is_directory also returns false when it fails, and then creation is tried.
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        // The code returned is the one in the std::error_code reported by create_directories.
        if (error) return error.value();
        ::chmod(folder.c_str(), 0700);  // it names the user's files
    }
    // When the replacement fails, its code is returned and the folder is not flushed.
    if (int failed = platform::WriteFileReplacing(path_, text)) return failed;
    return platform::SyncFolderOf(path_);
}
