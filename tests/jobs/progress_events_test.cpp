// The toolkit side of a conversion's progress reports: each report reaches the dialog as the
// command event it handles, carrying the row and the values the report had, however late the
// event is handled and however many reports came after it.
#include "jobs/progress_events.h"

#include "jobs/engine_run_state.h"

#include <vector>

#include <gtest/gtest.h>
#include <wx/init.h>

namespace {

class Dialog : public wxEvtHandler {
public:
    Dialog() { Bind(wxEVT_COMMAND_MENU_SELECTED, &Dialog::OnCommand, this); }
    void OnCommand(wxCommandEvent& event) {
        ids.push_back(event.GetId());
        // Read when handled, as the dialog reads it.
        const auto* state = static_cast<const EngineRunStateRecord*>(event.GetClientData());
        seen.push_back({state->CurrentTaskIndex, state->TotalFrames, state->CurrentFrame,
                        state->ProgressSeconds});
    }
    void Drain() {
        while (m_pendingEvents != nullptr && !m_pendingEvents->IsEmpty()) ProcessPendingEvents();
    }
    struct Seen {
        int row, total, current;
        double seconds;
        bool operator==(const Seen& o) const {
            return row == o.row && total == o.total && current == o.current && seconds == o.seconds;
        }
    };
    std::vector<int> ids;
    std::vector<Seen> seen;
};

TEST(ProgressEventsTest, EveryReportIsQueuedAsTheProgressCommandWithItsOwnValues) {
    wxInitializer toolkit;
    ASSERT_TRUE(toolkit.IsOk());
    Dialog dialog;
    QueueProgressReport(&dialog, 4, {100, 3, 0.12});
    QueueProgressReport(&dialog, 1, {50, 50, 2.0});
    QueueProgressReport(&dialog, 4, {100, 9, 0.36});
    EXPECT_TRUE(dialog.ids.empty()) << "handled on the caller's thread instead of queued";
    dialog.Drain();
    EXPECT_EQ(dialog.ids, (std::vector<int>(3, ID_CONVERT_PROGRESS)));
    EXPECT_EQ(ID_CONVERT_PROGRESS, 210);
    EXPECT_EQ(dialog.seen,
              (std::vector<Dialog::Seen>{{4, 100, 3, 0.12}, {1, 50, 50, 2.0}, {4, 100, 9, 0.36}}));

    QueueProgressReport(nullptr, 0, {1, 1, 1});  // no target: dropped, nothing breaks
}

}  // namespace
