#include "listctrl/task_texts.h"

#include <cstdio>

#include "jobs/conversion_runner.h"
#include "jobs/part_file.h"
#include "listctrl/download_list_ctrl.h"
#include "listctrl/row_paint_math.h"

namespace {

// The words themselves (UTF-8), with their printf places.
constexpr const char* kWaitingLabel = "等待中";
constexpr const char* kConvertingLabel = "%d%% · %lld 帧";
constexpr const char* kDoneLabel = "%lld 帧";
constexpr const char* kStoppedLabel = "已停止";
constexpr const char* kFailedLabel = "失败";
constexpr const char* kRunStatus = "正在转换 %d/%d · %d%% · 剩余 %s";
constexpr const char* kUnknownTimeLeft = "--:--:--";
constexpr const char* kRunSummary = "完成 %d 个, 失败 %d 个, 用时 %s";
constexpr const char* kOutputFile = "输出文件: %s";
// A converted output that plays markedly shorter than the probe said its source does.
constexpr const char* kSourceEndsEarly = "（%.1f 秒，共 %.1f 秒：源文件提前结束）";

wxString Utf8(const char* text) { return wxString::FromUTF8(text); }

}  // namespace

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
            return wxString::Format(Utf8(kConvertingLabel),
                                    static_cast<int>(ConvertedFraction(task) * 100),
                                    static_cast<long long>(task.FramesDone));
    }
}

std::string ClockText(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[64];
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
    if (task.WrittenOutputPath.empty()) return wxString();
    wxString text = wxString::Format(Utf8(kOutputFile), ReadableText(task.WrittenOutputPath));
    if (task.State == TASK_DONE &&
        SourceEndedEarly(task.DurationSeconds, task.WrittenOutputSeconds))
        text += wxString::Format(Utf8(kSourceEndsEarly), task.WrittenOutputSeconds,
                                 static_cast<double>(task.DurationSeconds));
    return text;
}
