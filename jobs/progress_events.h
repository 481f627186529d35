// The engine's progress reports as toolkit events: the adapter between the engine's progress
// sink and the dialog. Each report (and the final report) becomes one command event
// (wxEVT_COMMAND_MENU_SELECTED, ID_CONVERT_PROGRESS) queued on the target handler, with
// &EngineRunState as its client data; the handler reads the values when it handles the event.
//
// Threads: the sink's calls come on the engine's thread; queueing is the toolkit's thread-safe
// path, the event is handled on the target's (the GUI) thread. The target outlives the sink.
#pragma once

#include <wx/event.h>

#include "ffmpeg/engine.h"

// Identifier of the progress command event queued on the dialog.
constexpr int ID_CONVERT_PROGRESS = 210;

class EventProgressSink : public EngineProgressSink {
public:
    // `target` may be null: the reports are then dropped.
    explicit EventProgressSink(wxEvtHandler* target) : target_(target) {}

    void OnProgress(EngineRunStateRecord& state) override { Queue(state); }
    void OnFinalReport(EngineRunStateRecord& state) override { Queue(state); }

    wxEvtHandler* Target() const { return target_; }

private:
    void Queue(EngineRunStateRecord& state);

    wxEvtHandler* const target_;
};
