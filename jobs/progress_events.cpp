/*
 * Turns each child progress report into a queued command event that carries its own copy of the
 * values, so a late handler still reads that report's numbers.
 */
#include "jobs/progress_events.h"

#include "jobs/engine_run_state.h"

namespace {

// A progress command whose client data is its own copy of the report's values.
class ProgressReportEvent : public wxCommandEvent {
public:
    ProgressReportEvent(int row, const ChildProgress& report)
        : wxCommandEvent(wxEVT_COMMAND_MENU_SELECTED, ID_CONVERT_PROGRESS) {
        state_.CurrentTaskIndex = row;
        state_.TotalFrames = report.totalFrames;
        state_.CurrentFrame = report.currentFrame;
        state_.ProgressSeconds = report.seconds;
        SetClientData(&state_);
    }
    // The record's fields are atomics and cannot be copied as a whole, so each value is loaded,
    // and the client data is pointed at this copy's record, not the original's.
    ProgressReportEvent(const ProgressReportEvent& other) : wxCommandEvent(other) {
        state_.CurrentTaskIndex = other.state_.CurrentTaskIndex.load();
        state_.TotalFrames = other.state_.TotalFrames.load();
        state_.CurrentFrame = other.state_.CurrentFrame.load();
        state_.ProgressSeconds = other.state_.ProgressSeconds.load();
        SetClientData(&state_);
    }
    // Each clone then carries its own record.
    wxEvent* Clone() const override { return new ProgressReportEvent(*this); }

private:
    EngineRunStateRecord state_;
};

}  // namespace

void QueueProgressReport(wxEvtHandler* target, int row, const ChildProgress& report) {
    // QueueEvent takes ownership of the new event; a null target drops the report.
    if (target != nullptr) target->QueueEvent(new ProgressReportEvent(row, report));
}
