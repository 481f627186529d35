// Error reporting of a run: every stage that fails says why here. Each message goes to
// standard error, and its first line is kept as the run's last error (EngineLastRunError).
//
// Enters: a message, or a library error code with the file it concerns. Leaves: a line on
// standard error and the last error of the run in progress (ActiveRunReport, engine_state.h).
// Runs on the thread of the run, or on the writer thread of its overlapped stages.
#pragma once

#include <string>

namespace engine {

// Prints an error message of the run on standard error (adding the line break when missing)
// and keeps its first line as the run's last error. Control characters other than the line
// breaks of the message show as "\xNN", so no name drives the terminal.
void ReportRunError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A file name as a message quotes it: its control characters, line breaks included, written out
// (platform/printable_text.h), so that it can neither end the message's line nor forge another.
std::string QuotedName(const std::string& name);

// ReportRunError for a library error while writing the output `path`: "<path>: <what>: <why>",
// where a full disk ("the disk is full") or a file-size limit ("the file is too large for this
// disk or limit") says so.
void ReportWriteError(int error, const char* path, const char* what);

// Prints the open-failure message for a library error code on standard error:
// AVERROR(EILSEQ) or AVERROR_DEMUXER_NOT_FOUND "Unknown format", AVERROR(EDOM) image-name
// syntax, AVERROR(EINVAL) or AVERROR_INVALIDDATA "Error while parsing header",
// AVERROR(ENOMEM) memory, AVERROR(EIO) or AVERROR_EOF (a file cut short) "I/O error",
// AVERROR(ENOENT) "no such file or directory", anything else "Error while opening file".
void ReportOpenError(int error, const char* name);

}  // namespace engine
