// The dialog's keyboard shortcuts: Ctrl+O adds files, Delete removes the selected rows,
// Ctrl+Enter or F5 starts, Esc stops, Ctrl+Q closes (asking while converting), Ctrl+C copies
// the selected failed row's reason. Each acts only when the button it stands for could be
// pressed. GUI thread only.
#include <iterator>

#include <wx/accel.h>
#include <wx/bmpbuttn.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/listctrl.h>

#include "app/control_table.h"
#include "app/reelsmith_dlg.h"
#include "jobs/part_file.h"
#include "listctrl/download_list_ctrl.h"

namespace {

enum ShortcutId {
    ID_SHORTCUT_ADD = wxID_HIGHEST + 100,
    ID_SHORTCUT_REMOVE,
    ID_SHORTCUT_START,
    ID_SHORTCUT_STOP,
    ID_SHORTCUT_CLOSE,
    ID_SHORTCUT_COPY,
};

// What a click on an enabled button does.
void Press(wxBitmapButton* button) {
    if (button == nullptr || !button->IsEnabled()) return;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

}  // namespace

void ReelsmithDlg::BindShortcuts() {
    wxAcceleratorEntry entries[] = {
        {wxACCEL_CTRL, 'O', ID_SHORTCUT_ADD},
        {wxACCEL_NORMAL, WXK_DELETE, ID_SHORTCUT_REMOVE},
        {wxACCEL_NORMAL, WXK_NUMPAD_DELETE, ID_SHORTCUT_REMOVE},
        {wxACCEL_CTRL, WXK_RETURN, ID_SHORTCUT_START},
        {wxACCEL_CTRL, WXK_NUMPAD_ENTER, ID_SHORTCUT_START},
        {wxACCEL_NORMAL, WXK_F5, ID_SHORTCUT_START},
        {wxACCEL_NORMAL, WXK_ESCAPE, ID_SHORTCUT_STOP},
        {wxACCEL_CTRL, 'Q', ID_SHORTCUT_CLOSE},
        {wxACCEL_CTRL, 'C', ID_SHORTCUT_COPY},
    };
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(entries)), entries));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Press(WxButton1); }, ID_SHORTCUT_ADD);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Press(WxDeleteButton); }, ID_SHORTCUT_REMOVE);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Press(WxButton6); }, ID_SHORTCUT_START);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Press(WxButton7); }, ID_SHORTCUT_STOP);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Close(false); }, ID_SHORTCUT_CLOSE);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { CopySelectedFailure(); }, ID_SHORTCUT_COPY);
}

void ReelsmithDlg::CopySelectedFailure() {
    const long row = WxListCtrl1->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    const CPartFile* task = WxListCtrl1->TaskAt(row);
    if (task == nullptr || task->State != TASK_FAILED) return;
    wxClipboard* clipboard = wxTheClipboard;
    if (!clipboard->Open()) return;
    clipboard->SetData(new wxTextDataObject(ReadableText(task->FailureMessage)));
    clipboard->Flush();  // still there after the program ends
    clipboard->Close();
}
