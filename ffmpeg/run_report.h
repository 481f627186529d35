// What a run tells its caller and is told by it: error messages (every stage that fails says
// why here), progress reports, the stop request and the signals; and what the run says of
// itself when it ends.
//
// Enters: messages and library error codes from the stages, progress from the loop or the
// writer thread. Leaves: lines on standard error, the run's last error, the caller's progress
// sink. One RunReport per run, owned by the run; its stages and streams hold its address. Used
// on the run's thread and on the writer thread of its overlapped stages (see the fields).
#pragma once

#include <cstdint>
#include <string>

#include "ffmpeg/engine.h"
#include "ffmpeg/thread_annotations.h"

namespace engine {

class RunReport {
public:
    // A run for `control` (which outlives the report), reporting `taskIndex`; without one (a
    // test driving a stage) there is no stop and no sink.
    explicit RunReport(RunControl* control = nullptr, int32_t taskIndex = 0);
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    // The caller asked to stop, or a SIGINT or SIGTERM arrived since the run began. Any thread.
    bool StopAsked() const { return StopTokenSet() || SignalReceived() != 0; }
    bool StopTokenSet() const;
    // The signal that arrived since the run began, else 0. Any thread.
    int SignalReceived() const;

    // Keeps the first line of an error message the run printed. Any thread.
    void KeepError(const std::string& message) REELSMITH_EXCLUDES(mutex_);
    std::string LastError() const REELSMITH_EXCLUDES(mutex_);

    // Hands a progress report to the caller's sink, made from the probe values and `frame`
    // and `seconds`. On the thread that makes the reports (the loop's, or the writer's).
    void Progress(int32_t frame, double seconds);
    // The final report of a run that was not stopped: the frame count is the probe's total.
    void FinalReport();

    // What the probe of the run's inputs found. Written on the run's thread while the option
    // string is parsed (before the writer thread exists), read afterwards by either thread.
    ProbeValues probe;
    bool probed = false;  // an input was tried

    // Written by the run's thread when its loop ends.
    int64_t video_frames_written = 0;   // packets written to the first video output stream
    bool output_holds_nothing = false;  // no packet at all, or a video stream without one
    bool stages_overlapped = false;     // the loop ran with its stages overlapped (overlap.h)

private:
    // Constant after construction.
    RunControl* const control_;
    const int32_t task_index_;
    const uint64_t signals_at_start_;

    // The thread that makes the reports: the seconds of the last one.
    double last_seconds_ = 0;

    // State below is protected by mutex_.
    mutable Mutex mutex_;
    std::string last_error_ REELSMITH_GUARDED_BY(mutex_);
};

// Prints an error message of the run on standard error (adding the line break when missing)
// and keeps its first line as the run's last error (`report` may be null: printed only).
// Control characters other than the line breaks of the message show as "\xNN", so no name
// drives the terminal.
void ReportRunError(RunReport* report, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A file name as a message quotes it: its control characters, line breaks included, written out
// (platform/printable_text.h), so that it can neither end the message's line nor forge another.
std::string QuotedName(const std::string& name);

// ReportRunError for a library error while writing the output `path`: "<path>: <what>: <why>",
// where a full disk ("the disk is full") or a file-size limit ("the file is too large for this
// disk or limit") says so.
void ReportWriteError(RunReport* report, int error, const char* path, const char* what);

// Prints the open-failure message for a library error code on standard error:
// AVERROR(EILSEQ) or AVERROR_DEMUXER_NOT_FOUND "Unknown format", AVERROR(EDOM) image-name
// syntax, AVERROR(EINVAL) or AVERROR_INVALIDDATA "Error while parsing header",
// AVERROR(ENOMEM) memory, AVERROR(EIO) or AVERROR_EOF (a file cut short) "I/O error",
// AVERROR(ENOENT) "no such file or directory", anything else "Error while opening file".
void ReportOpenError(RunReport* report, int error, const char* name);

}  // namespace engine
