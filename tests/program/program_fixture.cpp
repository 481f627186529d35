/*
 * Builds the program's main dialog for tests, waits for its first paint, and keeps the toolkit's
 * events running while tests wait. Close stops a running worker before it destroys the dialog.
 */
#include "tests/program/program_fixture.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include "jobs/worker_thread.h"
#include "platform/folders.h"
#include "tests/support/toolkit_waits.h"

bool RunUntil(const std::function<bool()>& done, int milliseconds) {
    return testsupport::RunToolkitUntil(done, std::chrono::milliseconds(milliseconds));
}

void LetToolkitRun(int milliseconds) {
    // The condition never holds, so this always waits the full time.
    RunUntil([] { return false; }, milliseconds);
}

// Dialogs other than message boxes are answered too, but not recorded.
int ModalAnswer::Enter(wxDialog* dialog) {
    if (const auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        asked.push_back(box->GetMessage().utf8_string());
    return answer_;
}

void ProgramFixture::TearDown() {
    Close();
    platform::OverrideProgramFolder("");
}

void ProgramFixture::Open() {
    platform::OverrideProgramFolder(REELSMITH_BIN_DIR);
    dialog = new ReelsmithDlg(nullptr, 1, "Reelsmith");
    const testsupport::PaintWatch watch(dialog);
    dialog->Show();
    Opened();
    EXPECT_TRUE(RunUntil([&] { return watch.painted(); }, 15000)) << "never painted";
}

void ProgramFixture::Close() {
    if (!dialog) return;
    // The worker is stopped and waited for before Destroy, so the dialog is never destroyed during
    // a conversion.
    if (dialog->WorkerRunning()) {
        MyWorkerThread::RequestStop();
        WaitForWorkerEnd();
    }
    dialog->Destroy();
    // Destroy only schedules deletion. The weak reference turns null once the toolkit deletes the
    // dialog.
    RunUntil([&] { return !dialog; }, 5000);
}

std::string ProgramFixture::Status() const {
    return dialog->StatusText()->GetLabel().utf8_string();
}

bool ProgramFixture::WaitForWorkerEnd() {
    return RunUntil([&] { return !dialog->WorkerRunning(); });
}
