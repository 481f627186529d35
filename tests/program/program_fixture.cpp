#include "tests/program/program_fixture.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include "jobs/worker_thread.h"
#include "platform/folders.h"

bool RunUntil(const std::function<bool()>& done, int milliseconds) {
    wxStopWatch watch;
    while (!done()) {
        if (watch.Time() > milliseconds) return false;
        wxYield();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxMilliSleep(2);
    }
    return true;
}

void LetToolkitRun(int milliseconds) {
    RunUntil([] { return false; }, milliseconds);
}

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
    dialog->Show();
    Opened();
    LetToolkitRun(50);
}

void ProgramFixture::Close() {
    if (!dialog) return;
    if (dialog->WorkerRunning()) {
        MyWorkerThread::RequestStop();
        WaitForWorkerEnd();
    }
    dialog->Destroy();
    RunUntil([&] { return !dialog; }, 5000);
}

std::string ProgramFixture::Status() const {
    return dialog->StatusText()->GetLabel().utf8_string();
}

bool ProgramFixture::WaitForWorkerEnd() {
    return RunUntil([&] { return !dialog->WorkerRunning(); });
}
