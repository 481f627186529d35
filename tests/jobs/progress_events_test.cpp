// The toolkit side of the engine's progress reports: each report the sink is told of reaches
// the dialog as the command event it handles, with the run state as client data.
#include "jobs/progress_events.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <wx/init.h>

namespace {

class Dialog : public wxEvtHandler {
public:
    Dialog() { Bind(wxEVT_COMMAND_MENU_SELECTED, &Dialog::OnCommand, this); }
    void OnCommand(wxCommandEvent& event) {
        ids.push_back(event.GetId());
        clientData.push_back(event.GetClientData());
        // Read when handled, as the dialog reads it.
        frames.push_back(static_cast<EngineRunStateRecord*>(event.GetClientData())->CurrentFrame);
    }
    void Drain() {
        while (m_pendingEvents != nullptr && !m_pendingEvents->IsEmpty()) ProcessPendingEvents();
    }
    std::vector<int> ids;
    std::vector<void*> clientData;
    std::vector<int> frames;
};

TEST(EventProgressSinkTest, EveryReportIsQueuedAsTheProgressCommand) {
    wxInitializer toolkit;
    ASSERT_TRUE(toolkit.IsOk());
    Dialog dialog;
    EventProgressSink sink(&dialog);
    EngineRunState.CurrentFrame = 3;
    sink.OnProgress(EngineRunState);
    EngineRunState.CurrentFrame = 9;
    sink.OnFinalReport(EngineRunState);
    EXPECT_TRUE(dialog.ids.empty()) << "handled on the caller's thread instead of queued";
    dialog.Drain();
    EXPECT_EQ(dialog.ids, (std::vector<int>{ID_CONVERT_PROGRESS, ID_CONVERT_PROGRESS}));
    EXPECT_EQ(ID_CONVERT_PROGRESS, 210);
    EXPECT_EQ(dialog.clientData, (std::vector<void*>{&EngineRunState, &EngineRunState}));
    EXPECT_EQ(dialog.frames, (std::vector<int>{9, 9}));

    EventProgressSink windowless(nullptr);  // no target: dropped, nothing breaks
    windowless.OnProgress(EngineRunState);
    windowless.OnFinalReport(EngineRunState);
}

}  // namespace
