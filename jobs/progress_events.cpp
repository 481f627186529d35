#include "jobs/progress_events.h"

void EventProgressSink::Queue(EngineRunStateRecord& state) {
    if (target_ == nullptr) return;
    wxCommandEvent event(wxEVT_COMMAND_MENU_SELECTED, ID_CONVERT_PROGRESS);
    event.SetClientData(&state);
    // The handler's queue takes its own copy.
    target_->QueueEvent(event.Clone());
}
