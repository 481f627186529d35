/*
 * Builds the user-facing texts about conversion tasks and runs, each from a UTF-8 template looked
 * up in the translation catalogue and filled by wxString::Format, or, for the source-gone reason,
 * by plain substitution. BarLabel picks a template by task state. RunStatusText and RunSummaryText
 * format their times through ClockText. OutputFileText adds an early-end note only to done tasks.
 */
#include "listctrl/task_texts.h"

#include <cstdio>
#include <cstring>

#include <wx/translation.h>

#include "jobs/conversion_runner.h"
#include "jobs/part_file.h"
#include "listctrl/download_list_ctrl.h"
#include "listctrl/row_paint_math.h"

namespace {

// The words themselves (UTF-8), with their printf places: English here, the program's own
// Chinese from the catalogue (po/zh_CN.po).
constexpr const char* kWaitingLabel = wxTRANSLATE("Waiting");
// The %% prints a literal percent sign; the integer percent comes first and the frame count, as
// long long, second, matching what BarLabel passes.
constexpr const char* kConvertingLabel = wxTRANSLATE("%d%% · %lld frames");
constexpr const char* kDoneLabel = wxTRANSLATE("%lld frames");
constexpr const char* kStoppedLabel = wxTRANSLATE("Stopped");
constexpr const char* kFailedLabel = wxTRANSLATE("Failed");
constexpr const char* kRunStatus = wxTRANSLATE("Converting %d/%d · %d%% · %s left");
// Used only when RunProgress reports a negative secondsLeft.
constexpr const char* kUnknownTimeLeft = "--:--:--";
constexpr const char* kRunSummary = wxTRANSLATE("%d converted, %d failed, in %s");
constexpr const char* kOutputFile = wxTRANSLATE("Output file: %s");
// A converted output that plays markedly shorter than the probe said its source does.
constexpr const char* kSourceEndsEarly = wxTRANSLATE(" (%.1f s of %.1f s: the source ends early)");
// Filled by SourceGoneReason with std::string::replace rather than a printf-style call.
constexpr const char* kSourceGone = "the source file is gone (%s)";

// A text in the language in use.
wxString Utf8(const char* text) { return wxGetTranslation(wxString::FromUTF8(text)); }

}  // namespace

// Any state other than the four named ones, including a conversion in progress, falls to the
// default label.
wxString BarLabel(const CPartFile& task) {
    switch (task.State) {
        case TASK_WAITING:
            return Utf8(kWaitingLabel);
        case TASK_DONE:
            return wxString::Format(Utf8(kDoneLabel), static_cast<long long>(task.FramesDone));
        case TASK_STOPPED:
            return Utf8(kStoppedLabel);
        case TASK_FAILED:
            return Utf8(kFailedLabel);
        default:
            // The fraction is scaled and truncated toward zero, so 0.379 shows as 37%.
            return wxString::Format(Utf8(kConvertingLabel),
                                    static_cast<int>(ConvertedFraction(task) * 100),
                                    static_cast<long long>(task.FramesDone));
    }
}

std::string ClockText(int64_t seconds) {
    // A negative count prints as 00:00:00.
    if (seconds < 0) seconds = 0;
    char text[64];
    // Hours are only zero-padded to two digits, so 3725 gives "01:02:05" and 360000 gives
    // "100:00:00"; 64 bytes hold any int64_t hour count.
    std::snprintf(text, sizeof text, "%02lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

wxString RunStatusText(const RunProgress& progress) {
    const std::string left =
        progress.secondsLeft < 0 ? kUnknownTimeLeft : ClockText(progress.secondsLeft);
    return wxString::Format(Utf8(kRunStatus), progress.current, progress.total, progress.percent,
                            wxString::FromUTF8(left));
}

wxString RunSummaryText(const RunTotals& totals, int64_t elapsedSeconds) {
    return wxString::Format(Utf8(kRunSummary), totals.converted, totals.failed,
                            wxString::FromUTF8(ClockText(elapsedSeconds)));
}

wxString OutputFileText(const CPartFile& task) {
    // No written file means an empty text, so the caller shows nothing.
    if (task.WrittenOutputPath.empty()) return wxString();
    wxString text = wxString::Format(Utf8(kOutputFile), ReadableText(task.WrittenOutputPath));
    // The note goes only on done tasks, and only when SourceEndedEarly judges the written duration
    // short against the probed one.
    if (task.State == TASK_DONE &&
        SourceEndedEarly(task.DurationSeconds, task.WrittenOutputSeconds))
        text += wxString::Format(Utf8(kSourceEndsEarly), task.WrittenOutputSeconds,
                                 static_cast<double>(task.DurationSeconds));
    return text;
}

std::string SourceGoneReason(int error) {
    std::string text = kSourceGone;
    // The template holds exactly one "%s", so find always succeeds here; splicing in the strerror
    // text directly means a percent sign in it is never read as a format directive.
    text.replace(text.find("%s"), 2, std::strerror(error));
    return text;
}
