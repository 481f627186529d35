// How the last run ended, for callers that need more than the progress events (the
// command-line front-end, the worker).
#include "ffmpeg/run_report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "ffmpeg/engine.h"
#include "ffmpeg/engine_state.h"
#include "platform/printable_text.h"

extern "C" {
#include <libavutil/error.h>
}

namespace engine {
int LastTranscodeResult = kNotTranscoded;
RunReport LastRun;
std::atomic<RunReport*> ActiveRunReport{nullptr};

void ReportRunError(const char* format, ...) {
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
    // The loop's thread and the writer of overlapped stages may both report.
    static std::mutex reporting;
    const std::lock_guard<std::mutex> lock(reporting);
    std::fputs(text.c_str(), stderr);
    if (RunReport* report = ActiveRunReport.load()) {
        report->last_error = text.substr(0, text.find('\n'));
    }
}

std::string QuotedName(const std::string& name) { return platform::PrintableText(name); }

void ReportWriteError(int error, const char* raw_path, const char* what) {
    const std::string quoted = QuotedName(raw_path ? raw_path : "");
    const char* path = quoted.c_str();
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, reason, sizeof reason);
    if (error == AVERROR(EFBIG)) {
        // The file-size limit of the process (ulimit -f), or the largest file the file system
        // holds: what the user can change differs from a full disk's.
        ReportRunError("%s: %s: the file is too large for this disk or limit", path, what);
    } else if (error == AVERROR(ENOSPC) || error == AVERROR(EDQUOT)) {
        ReportRunError("%s: %s: the disk is full (%s)", path, what, reason);
    } else {
        ReportRunError("%s: %s: %s", path, what, reason);
    }
}

void ReportOpenError(int error, const char* raw_name) {
    const std::string quoted = QuotedName(raw_name ? raw_name : "");
    const char* name = quoted.c_str();
    if (error == AVERROR(EILSEQ) || error == AVERROR_DEMUXER_NOT_FOUND) {
        ReportRunError("%s: Unknown format\n", name);
    } else if (error == AVERROR(EDOM)) {
        ReportRunError(
            "%s: Incorrect image filename syntax.\n"
            "Use '%%d' to specify the image number:\n"
            "  for img1.jpg, img2.jpg, ..., use 'img%%d.jpg';\n"
            "  for img001.jpg, img002.jpg, ..., use 'img%%03d.jpg'.\n",
            name);
    } else if (error == AVERROR(EINVAL) || error == AVERROR_INVALIDDATA) {
        ReportRunError("%s: Error while parsing header\n", name);
    } else if (error == AVERROR(ENOMEM)) {
        ReportRunError("%s: memory allocation error occurred\n", name);
    } else if (error == AVERROR(EIO) || error == AVERROR_EOF) {
        ReportRunError(
            "%s: I/O error occurred\n"
            "Usually that means that input file is truncated and/or corrupted.\n",
            name);
    } else if (error == AVERROR(ENOENT) || error == AVERROR_PROTOCOL_NOT_FOUND) {
        // A name whose protocol no library knows names no file that can be found.
        ReportRunError("%s: no such file or directory\n", name);
    } else {
        ReportRunError("%s: Error while opening file\n", name);
    }
}
}  // namespace engine

bool EngineLastRunCompleted() {
    return engine::LastTranscodeResult == engine::kOk && StopRequested == 0 &&
           ReceivedSignal == 0 && !engine::LastRun.output_holds_nothing;
}

std::string EngineLastRunError() { return engine::LastRun.last_error; }

int64_t EngineLastRunFramesWritten() { return engine::LastRun.video_frames_written; }

bool EngineLastRunFinishedOutput() { return engine::LastTranscodeResult == engine::kOk; }
