// Every text the task list and the run's status line show about tasks, in one place so that
// they are translated together: the label on a row's bar, the status line while a run goes
// and at its end, and the output file of a selected row, in the language in use (the
// examples below are the program's own Chinese). UTF-8 sources; any thread.
#pragma once

#include <cstdint>
#include <string>

#include <wx/string.h>

#include "listctrl/run_progress.h"

class CPartFile;

// The label on a task's bar: "等待中", "37% · 1234 帧" while converting, "1234 帧" once done,
// "已停止" and "失败".
wxString BarLabel(const CPartFile& task);

// "HH:MM:SS"; hours take as many digits as they need.
std::string ClockText(int64_t seconds);

// During a run: "正在转换 3/12 · 37% · 剩余 00:05:12" (the time left "--:--:--" while it
// cannot be told yet).
wxString RunStatusText(const RunProgress& progress);

// At the end of a run: "完成 11 个, 失败 1 个, 用时 00:12:40".
wxString RunSummaryText(const RunTotals& totals, int64_t elapsedSeconds);

// Why a kept task whose source is gone failed (the task's failure reason, as the engine's
// reasons are): "the source file is gone (<the system's reason>)".
std::string SourceGoneReason(int error);

// For a selected row: "输出文件: <the file its conversion wrote>", the name shown as
// ReadableText shows names, and for a done row whose source ended early how long the output
// plays of the source's time ("（19.5 秒，共 60.0 秒：源文件提前结束）"); empty when it has
// written none.
wxString OutputFileText(const CPartFile& task);
