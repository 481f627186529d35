// A conversion's progress reports as toolkit events: the adapter between a conversion child's
// reports (jobs/conversion_child.h) and the dialog. Each report becomes one command event
// (wxEVT_COMMAND_MENU_SELECTED, ID_CONVERT_PROGRESS) queued on the target handler; its client
// data points at a run-state record that the event itself holds, filled with the report's
// values and the row as CurrentTaskIndex, so the handler reads the values the report had
// however late it handles it.
//
// Threads: queueing is the toolkit's thread-safe path, from any thread; the event is handled on
// the target's (the GUI) thread. The target outlives the queueing.
#pragma once

#include <wx/event.h>

#include "ffmpeg/engine.h"
#include "jobs/conversion_child.h"

// Identifier of the progress command event queued on the dialog.
constexpr int ID_CONVERT_PROGRESS = 210;

// Queues one report of row `row` on `target` (dropped when it is null).
void QueueProgressReport(wxEvtHandler* target, int row, const ChildProgress& report);
