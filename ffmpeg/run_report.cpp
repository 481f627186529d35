// What a run tells its caller: error messages, progress reports; and what it is told: the stop
// request and the signals.
#include "ffmpeg/run_report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/printable_text.h"

extern "C" {
#include <libavutil/error.h>
}

namespace engine {

RunReport::RunReport(RunControl* control, int32_t taskIndex)
    : control_(control), task_index_(taskIndex), signals_at_start_(EngineSignalsReceived.load()) {}

bool RunReport::StopTokenSet() const {
    return control_ != nullptr && control_->stop.StopRequested();
}

int RunReport::SignalReceived() const {
    const uint64_t now = EngineSignalsReceived.load();
    return (now >> 8) != (signals_at_start_ >> 8) ? static_cast<int>(now & 0xff) : 0;
}

void RunReport::KeepError(const std::string& message) {
    const MutexLock lock(mutex_);
    last_error_ = message.substr(0, message.find('\n'));
}

std::string RunReport::LastError() const {
    const MutexLock lock(mutex_);
    return last_error_;
}

void RunReport::Progress(int32_t frame, double seconds) {
    if (control_ == nullptr || control_->progress == nullptr) return;
    ProgressReport report;
    report.task_index = task_index_;
    report.probe = probe;
    report.current_frame = frame;
    report.progress_seconds = seconds;
    last_seconds_ = seconds;
    control_->progress->OnProgress(report);
}

void RunReport::FinalReport() {
    if (control_ == nullptr || control_->progress == nullptr) return;
    ProgressReport report;
    report.task_index = task_index_;
    report.probe = probe;
    report.current_frame = probe.total_frames;
    report.progress_seconds = last_seconds_;
    control_->progress->OnFinalReport(report);
}

void ReportRunError(RunReport* report, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text;
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(again);
    if (text.empty() || text.back() != '\n') text += '\n';
    // Each line of the message on its own: its breaks stay, anything else a name held is shown.
    std::string shown;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        shown += platform::PrintableText(text.substr(start, end - start)) + "\n";
        start = end + 1;
    }
    text.swap(shown);
    // One call writes the whole message: lines of two threads (or two runs) never mix.
    std::fputs(text.c_str(), stderr);
    if (report != nullptr) report->KeepError(text);
}

std::string QuotedName(const std::string& name) { return platform::PrintableText(name); }

void ReportWriteError(RunReport* report, int error, const char* raw_path, const char* what) {
    const std::string quoted = QuotedName(raw_path ? raw_path : "");
    const char* path = quoted.c_str();
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, reason, sizeof reason);
    if (error == AVERROR(EFBIG)) {
        // The file-size limit of the process (ulimit -f), or the largest file the file system
        // holds: what the user can change differs from a full disk's.
        ReportRunError(report, "%s: %s: the file is too large for this disk or limit", path, what);
    } else if (error == AVERROR(ENOSPC) || error == AVERROR(EDQUOT)) {
        ReportRunError(report, "%s: %s: the disk is full (%s)", path, what, reason);
    } else {
        ReportRunError(report, "%s: %s: %s", path, what, reason);
    }
}

void ReportOpenError(RunReport* report, int error, const char* raw_name) {
    const std::string quoted = QuotedName(raw_name ? raw_name : "");
    const char* name = quoted.c_str();
    if (error == AVERROR(EILSEQ) || error == AVERROR_DEMUXER_NOT_FOUND) {
        ReportRunError(report, "%s: Unknown format\n", name);
    } else if (error == AVERROR(EDOM)) {
        ReportRunError(report,
                       "%s: Incorrect image filename syntax.\n"
                       "Use '%%d' to specify the image number:\n"
                       "  for img1.jpg, img2.jpg, ..., use 'img%%d.jpg';\n"
                       "  for img001.jpg, img002.jpg, ..., use 'img%%03d.jpg'.\n",
                       name);
    } else if (error == AVERROR(EINVAL) || error == AVERROR_INVALIDDATA) {
        ReportRunError(report, "%s: Error while parsing header\n", name);
    } else if (error == AVERROR(ENOMEM)) {
        ReportRunError(report, "%s: memory allocation error occurred\n", name);
    } else if (error == AVERROR(EIO) || error == AVERROR_EOF) {
        ReportRunError(report,
                       "%s: I/O error occurred\n"
                       "Usually that means that input file is truncated and/or corrupted.\n",
                       name);
    } else if (error == AVERROR(ENOENT) || error == AVERROR_PROTOCOL_NOT_FOUND) {
        // A name whose protocol no library knows names no file that can be found.
        ReportRunError(report, "%s: no such file or directory\n", name);
    } else {
        ReportRunError(report, "%s: Error while opening file\n", name);
    }
}
}  // namespace engine
