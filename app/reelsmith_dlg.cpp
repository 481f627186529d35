#include "app/reelsmith_dlg.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/dcclient.h>
#include <wx/dirdlg.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/control_table.h"
#include "app/desktop.h"
#include "app/elapsed_time.h"
#include "app/gtk_bridge.h"
#include "app/images.h"
#include "app/source_kinds.h"
#include "jobs/codec_environment.h"
#include "jobs/conversion_child.h"
#include "jobs/engine_run_state.h"
#include "jobs/messages.h"
#include "jobs/part_file.h"
#include "jobs/worker_thread.h"
#include "listctrl/download_list_ctrl.h"
#include "listctrl/task_texts.h"
#include "platform/folders.h"

// Defined before the event table below, which reads it while the program starts.
const int ID_ELAPSED_TIMER = wxNewId();

namespace {

// The title strip: a press this far below the window's top edge, at most, drags the window.
constexpr int kDragStripHeight = 100;

// The status text never runs into the elapsed-time label beside it.
constexpr int kStatusLineWidth = 350;
// A longer text scrolls one character a tick, and rests this many ticks at each end.
constexpr int kStatusScrollMilliseconds = 250;
constexpr int kStatusScrollRestTicks = 6;

wxString Utf8(const char* text) { return wxString::FromUTF8(text); }

// A label of the control table in the language in use (an empty one stays empty).
wxString Label(const char* text) {
    return *text == '\0' ? wxString() : wxGetTranslation(wxString::FromUTF8(text));
}

// Files and folders dropped on the window or on the list go to the dialog's drop handling.
class SourceDropTarget : public wxFileDropTarget {
public:
    explicit SourceDropTarget(ReelsmithDlg& dialog) : dialog_(dialog) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        dialog_.AddDroppedPaths(names);
        return true;
    }

private:
    ReelsmithDlg& dialog_;
};

// A stored folder, or empty when there is none or it is no folder (any more).
wxString StoredFolder(const char* key) {
    wxConfigBase* config = wxConfigBase::Get();
    wxString folder;
    if (config == nullptr || !config->Read(key, &folder) || folder.empty()) return wxString();
    return wxFileName::DirExists(folder) ? folder : wxString();
}

wxColour Colour(Rgb rgb) { return wxColour(rgb.r, rgb.g, rgb.b); }

wxFont LabelFont(FontRole role) {
    const bool caption = role == FontRole::Caption;
    return wxFont(caption ? kCaptionPointSize : kValuePointSize, wxFONTFAMILY_SWISS,
                  wxFONTSTYLE_NORMAL, caption ? wxFONTWEIGHT_NORMAL : wxFONTWEIGHT_BOLD, false,
                  wxEmptyString, wxFONTENCODING_DEFAULT);
}

// Gives a label the size of its text in its own font. The toolkit keeps measuring with the old
// font until the window has been styled on screen, which would cut the label off; the extra
// pixel is the label's rounding of its text width.
void FitLabel(wxStaticText* label) {
    const wxSize best = label->GetBestSize();
    const wxSize text = label->GetTextExtent(label->GetLabel());
    label->SetSize(wxSize(std::max(best.x, text.x + 1), std::max(best.y, text.y)));
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ReelsmithDlg, wxFrame)
    EVT_LIST_ITEM_SELECTED(ID_WXLISTCTRL1, ReelsmithDlg::OnListItemSelected)
    EVT_LIST_KEY_DOWN(ID_WXLISTCTRL1, ReelsmithDlg::OnListKeyDown)
    EVT_LIST_ITEM_ACTIVATED(ID_WXLISTCTRL1, ReelsmithDlg::OnListItemActivated)
    EVT_CLOSE(ReelsmithDlg::OnClose)
    EVT_BUTTON(ID_WXDELETEBUTTON, ReelsmithDlg::OnDeleteTask)
    EVT_BUTTON(ID_WXBUTTON6, ReelsmithDlg::OnStart)
    EVT_BUTTON(ID_WXBUTTON7, ReelsmithDlg::OnStop)
    EVT_BUTTON(ID_WXBUTTON5, ReelsmithDlg::OnChooseFolder)
    EVT_BUTTON(ID_WXBUTTON1, ReelsmithDlg::OnAddFile)
    EVT_BUTTON(ID_WXBITMAPBUTTON2, ReelsmithDlg::OnDeleteAllTasks)
    EVT_BUTTON(ID_WXCLOSEBUTTON, ReelsmithDlg::OnClose)
    EVT_BUTTON(ID_WXMINBUTTON, ReelsmithDlg::OnMinimize)
    EVT_MENU(ID_CONVERT_PROGRESS, ReelsmithDlg::OnConvertProgress)
    EVT_PAINT(ReelsmithDlg::OnPaint)
    EVT_MOTION(ReelsmithDlg::OnMouseMove)
    EVT_LEFT_DOWN(ReelsmithDlg::OnLeftDown)
    EVT_LEFT_UP(ReelsmithDlg::OnLeftUp)
    EVT_TIMER(ID_ELAPSED_TIMER, ReelsmithDlg::OnTimer)
wxEND_EVENT_TABLE()
    // clang-format on

    ReelsmithDlg::ReelsmithDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                               const wxPoint& position, const wxSize& size, long style,
                               const wxString& name)
    : wxFrame(parent, id, title, position, size, style, name), desktop_(MakeToolkitDesktop(this)) {
    CreateGUIControls();
    timer_.SetOwner(this, ID_ELAPSED_TIMER);
    statusScrollTimer_.Bind(wxEVT_TIMER, &ReelsmithDlg::OnStatusScroll, this);
    // A mouse capture can be taken away (another program grabs the pointer); the toolkit
    // insists that a capturing window hears about it.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &ReelsmithDlg::OnMouseCaptureLost, this);
    Bind(EVT_WORKER_ENDED, &ReelsmithDlg::OnWorkerEnded, this);
    Bind(EVT_TASK_FINISHED, &ReelsmithDlg::OnTaskFinished, this);
    BindShortcuts();
}

ReelsmithDlg::~ReelsmithDlg() {
    timer_.Stop();
    statusScrollTimer_.Stop();
    desktop_->KeepAwake(false);
    backgroundDC_.SelectObject(wxNullBitmap);
}

void ReelsmithDlg::CreateGUIControls() {
    SetTitle(_("Reelsmith Video Converter"));
    SetIcon(wxIcon(ArtXpm(Art::AppIcon)));
    SetSize(8, 8, kDialogWidth, kDialogHeight);
    Center();

    // Several files at once; the filter's patterns match extensions in any case.
    fileChooser_ = new wxFileDialog(this, "Choose a file", wxEmptyString, wxEmptyString,
                                    CaseBlindWildcard(kSourceFileWildcard),
                                    wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST,
                                    wxDefaultPosition, wxDefaultSize, "filedlg");
    folderChooser_ =
        new wxDirDialog(this, _("Choose the folder of the converted files"), wxEmptyString,
                        wxDD_DEFAULT_STYLE, wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
    LoadSkin();

    readyIcon_ = ArtBitmap(Art::StatusReady);
    busyIcon_ = ArtBitmap(Art::StatusBusy);
    for (const ControlSpec& row : kControlTable) {
        wxWindow* control = CreateControl(row);
        if (!row.enabledAtStart) control->Enable(false);
    }
    WxMinButton = wxStaticCast(FindWindow(ID_WXMINBUTTON), wxBitmapButton);
    WxCloseButton = wxStaticCast(FindWindow(ID_WXCLOSEBUTTON), wxBitmapButton);
    WxButton1 = wxStaticCast(FindWindow(ID_WXBUTTON1), wxBitmapButton);
    WxDeleteButton = wxStaticCast(FindWindow(ID_WXDELETEBUTTON), wxBitmapButton);
    WxBitmapButton2 = wxStaticCast(FindWindow(ID_WXBITMAPBUTTON2), wxBitmapButton);
    WxListCtrl1 = wxStaticCast(FindWindow(ID_WXLISTCTRL1), CDownloadListCtrl);
    WxButton5 = wxStaticCast(FindWindow(ID_WXBUTTON5), wxBitmapButton);
    WxStaticText1 = wxStaticCast(FindWindow(ID_WXSTATICTEXT1), wxStaticText);
    WxButton6 = wxStaticCast(FindWindow(ID_WXBUTTON6), wxBitmapButton);
    WxButton7 = wxStaticCast(FindWindow(ID_WXBUTTON7), wxBitmapButton);
    staticBitmap = wxStaticCast(FindWindow(ID_STATUSBITMAP), wxStaticBitmap);
    statusText_ = wxStaticCast(FindWindow(ID_STATUSTEXT), wxStaticText);
    elapsedTimeText_ = wxStaticCast(FindWindow(ID_ELAPSEDTEXT), wxStaticText);

    // The first run starts at the home folder; later runs where the last one left off.
    const wxString home = wxString::FromUTF8(platform::HomeFolder());
    const wxString storedOutput = StoredFolder(kOutputFolderKey);
    if (storedOutput.empty()) {
        outputFolder_ = home + "/";
        WxStaticText1->SetLabel(outputFolder_);
    } else {
        WxStaticText1->SetLabel(storedOutput);
        outputFolder_ = storedOutput + "/";
    }
    folderChooser_->SetPath(storedOutput.empty() ? home : storedOutput);
    fileChooserFolder_ = StoredFolder(kFileChooserFolderKey);
    fileChooser_->SetDirectory(fileChooserFolder_.empty() ? home : fileChooserFolder_);

    SetDropTarget(new SourceDropTarget(*this));
    WxListCtrl1->SetDropTarget(new SourceDropTarget(*this));

    RegisterCodecEnvironment();
}

void ReelsmithDlg::LoadSkin() {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    // The skin's painted words in the language in use: backbrnd.png holds the program's own
    // Chinese ones, backbrnd_en.png the English ones.
    const wxString folder = wxString::FromUTF8(platform::ProgramFolder()) + "/image/";
    wxString path = folder + "backbrnd.png";
    if (CurrentUiLanguage() == platform::UiLanguage::kEnglish &&
        wxFileName::FileExists(folder + "backbrnd_en.png"))
        path = folder + "backbrnd_en.png";
    if (!wxFileName::FileExists(path)) return;
    wxLogNull quiet;  // an unreadable skin is not worth a message box
    wxBitmap skin;
    if (!skin.LoadFile(path, wxBITMAP_TYPE_PNG) || !skin.IsOk()) return;
    backgroundBitmap_ = skin;
    backgroundDC_.SelectObject(backgroundBitmap_);
}

wxWindow* ReelsmithDlg::CreateControl(const ControlSpec& row) {
    const wxPoint at(row.position.x, row.position.y);
    const wxSize size(row.size.width, row.size.height);
    switch (row.kind) {
        case ControlKind::BitmapButton: {
            // A captioned button shows its words in the window's language, like the skin.
            const platform::UiLanguage language = CurrentUiLanguage();
            const Images& images = row.images;
            auto* button =
                new wxBitmapButton(this, row.id, ArtBitmap(images.normal, language), at, size,
                                   wxBU_AUTODRAW | wxBORDER_NONE, wxDefaultValidator, row.name);
            if (images.hover != Art::None)
                button->SetBitmapCurrent(ArtBitmap(images.hover, language));
            // Held down it sinks a little, so that a press shows before the release acts.
            button->SetBitmapPressed(PressedLook(
                ArtBitmap(images.hover != Art::None ? images.hover : images.normal, language)));
            if (images.disabled != Art::None)
                button->SetBitmapDisabled(ArtBitmap(images.disabled, language));
            // Reached by Tab, it shows a ring; the icon's meaning is in its tooltip and in the
            // name a screen reader says.
            button->SetBitmapFocus(FocusLook(ArtBitmap(images.normal, language), size));
            if (*row.label != '\0') {
                button->SetToolTip(Label(row.label));
                SetAccessibleName(button, Label(row.label).utf8_string());
            }
            return button;
        }
        case ControlKind::StaticText: {
            auto* text =
                new wxStaticText(this, row.id, Label(row.label), at, wxDefaultSize, 0, row.name);
            const TextStyle& style = row.style;
            if (style.foreground) text->SetForegroundColour(Colour(*style.foreground));
            if (style.font != FontRole::Default) text->SetFont(LabelFont(style.font));
            if (style.background) text->SetBackgroundColour(Colour(*style.background));
            if (style.font != FontRole::Default) FitLabel(text);
            return text;
        }
        case ControlKind::StaticBitmap:
            return new wxStaticBitmap(this, row.id, ArtBitmap(row.images.normal), at, size, 0,
                                      row.name);
        case ControlKind::TaskList:
            return CreateTaskList(row);
    }
    return nullptr;
}

// The task list: one painted row per conversion task.
wxWindow* ReelsmithDlg::CreateTaskList(const ControlSpec& row) {
    return new CDownloadListCtrl(this, row.id, wxPoint(row.position.x, row.position.y),
                                 wxSize(row.size.width, row.size.height),
                                 CDownloadListCtrl::kDefaultStyle, wxDefaultValidator, row.name);
}

void ReelsmithDlg::SetReadyState(bool ready) {
    WxButton5->Enable(ready);
    WxDeleteButton->Enable(ready);
    WxBitmapButton2->Enable(ready);
    WxButton1->Enable(ready);
    WxButton7->Enable(!ready);
    WxCloseButton->Enable(ready);
    statusText_->SetLabel(Label(ready ? kReadyStatusLabel : kBusyStatusLabel));
    staticBitmap->SetBitmap(ready ? readyIcon_ : busyIcon_);
    EnableStartWhenSomethingWaits();
}

// A button that goes off while it has the keyboard focus would leave the focus nowhere, and
// the shortcuts with it: the focus goes on to Stop while converting, to the task list
// otherwise.
void ReelsmithDlg::KeepKeyboardFocus() {
    wxWindow* focus = FindFocus();
    if (focus == nullptr ? !IsActive()                            // the keyboard is elsewhere
                         : wxGetTopLevelParent(focus) != this ||  // a chooser, a question
                               focus->IsEnabled())
        return;
    if (WxButton7->IsEnabled())
        WxButton7->SetFocus();
    else
        WxListCtrl1->SetFocus();
}

// Start is usable when the dialog is ready and a row is left to convert: waiting, or failed
// or stopped (Start takes those up again).
void ReelsmithDlg::EnableStartWhenSomethingWaits() {
    bool waits = false;
    for (long row = 0; row < WxListCtrl1->GetItemCount() && !waits; ++row) {
        const CPartFile* task = WxListCtrl1->TaskAt(row);
        waits = task != nullptr && task->State != TASK_DONE;
    }
    WxButton6->Enable(waits && !workerRunning_ && !WxButton7->IsEnabled());
    KeepKeyboardFocus();
}

int32_t ReelsmithDlg::LocalSecondsOfDay() {
    const wxDateTime now = wxDateTime::Now();
    return SecondsOfDay(now.GetHour(), now.GetMinute(), now.GetSecond());
}

// Selecting a failed row shows why it failed in the status text, a row that wrote a file that
// file; selecting another row puts the ready text back.
void ReelsmithDlg::OnListItemSelected(wxListEvent& event) {
    if (workerRunning_) return;
    const CPartFile* task = WxListCtrl1->TaskAt(event.GetIndex());
    if (task != nullptr && task->State == TASK_FAILED)
        ShowStatusLine(_("Conversion failed: ") + ReadableText(task->FailureMessage));
    else if (task != nullptr && !OutputFileText(*task).empty())
        ShowStatusLine(OutputFileText(*task));
    else
        ShowStatusLine(Label(kReadyStatusLabel));
}

// A text longer than the status line is cut with "..." where it would run into the elapsed
// time, and scrolls: every tick of the status timer it starts one character further on, rests
// a moment when its end shows, and starts over, so that a long reason is read whole without a
// mouse.
void ReelsmithDlg::ShowStatusLine(const wxString& text) {
    statusText_->SetToolTip(text == Label(kReadyStatusLabel) ? wxString() : text);
    statusFull_ = text;
    statusOffset_ = 0;
    statusRest_ = kStatusScrollRestTicks;
    const bool cut = ShowStatusFrom(0);
    if (cut && !statusScrollTimer_.IsRunning())
        statusScrollTimer_.Start(kStatusScrollMilliseconds, wxTIMER_CONTINUOUS);
    if (!cut) statusScrollTimer_.Stop();
}

bool ReelsmithDlg::ShowStatusFrom(size_t offset) {
    wxString shown = statusFull_.Mid(offset);
    const bool cut = statusText_->GetTextExtent(shown).x > kStatusLineWidth;
    if (cut) {
        while (!shown.empty() && statusText_->GetTextExtent(shown + "...").x > kStatusLineWidth)
            shown.RemoveLast();
        shown += "...";
    }
    statusShown_ = shown;
    statusText_->SetLabel(shown);
    return cut;
}

void ReelsmithDlg::OnStatusScroll(wxTimerEvent&) {
    // Someone else wrote the status line meanwhile (the ready or busy text): it stays.
    if (statusText_->GetLabel() != statusShown_) {
        statusScrollTimer_.Stop();
        return;
    }
    if (statusRest_ > 0) {
        --statusRest_;
        return;
    }
    if (!ShowStatusFrom(++statusOffset_)) {  // the end shows: rest, then from the start
        statusRest_ = kStatusScrollRestTicks;
        statusOffset_ = static_cast<size_t>(-1);
    } else if (statusOffset_ == 0) {  // the start shows again: rest there too
        statusRest_ = kStatusScrollRestTicks;
    }
}

void ReelsmithDlg::OnListKeyDown(wxListEvent& event) {
    if (event.GetKeyCode() == WXK_DELETE || event.GetKeyCode() == WXK_NUMPAD_DELETE)
        RemoveSelectedTasks();
    else
        event.Skip();
}

// Double-click (or Enter) on a done row: the folder that holds its output, in the desktop's
// file manager.
void ReelsmithDlg::OnListItemActivated(wxListEvent& event) {
    const CPartFile* task = WxListCtrl1->TaskAt(event.GetIndex());
    if (task == nullptr || task->State != TASK_DONE || task->OutputFolder.empty()) return;
    const wxString folder(task->OutputFolder.c_str(), *wxConvFileName);
    if (!desktop_->OpenFolder(folder)) ShowStatusLine(_("Cannot open the folder: ") + folder);
}

void ReelsmithDlg::SetDesktop(std::unique_ptr<Desktop> desktop) {
    desktop_->KeepAwake(false);
    desktop_ = std::move(desktop);
}

// Alt+F4, the window manager's close, Ctrl+Q or a session's end while converting ask first;
// a stop signal (Ctrl+C, SIGTERM) and a close that cannot be refused do not.
void ReelsmithDlg::OnClose(wxCloseEvent& event) {
    if (event.CanVeto() && !ConfirmStopAndClose()) {
        event.Veto();
        return;
    }
    if (CloseAfterWorkerEnds(event.CanVeto())) {
        event.Veto();
        return;
    }
    CloseDialog();
}

void ReelsmithDlg::OnClose(wxCommandEvent&) {
    if (!CloseAfterWorkerEnds(true)) CloseDialog();
}

bool ReelsmithDlg::Ask(const wxString& question) {
    wxMessageDialog box(this, question, GetTitle(), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    return box.ShowModal() == wxID_YES;
}

bool ReelsmithDlg::ConfirmStopAndClose() {
    if (!workerRunning_ || closeWhenWorkerEnds_ || WindowStopSignal != 0) return true;
    if (askingToClose_) return false;  // asked already: the answer decides
    askingToClose_ = true;
    const bool stop = Ask(Label(kStopAndCloseQuestion));
    askingToClose_ = false;
    return stop;
}

void ReelsmithDlg::CloseDialog() {
    if (closing_) return;  // the close button and the window manager may both ask
    closing_ = true;
    timer_.Stop();
    statusScrollTimer_.Stop();
    desktop_->KeepAwake(false);
    Destroy();  // deferred: the dialog goes at the next idle time and the program ends with it
    UnregisterCodecEnvironment();
}

// The chooser opens at the output folder (also after a Cancel) and its folder is taken as the
// file system names it.
void ReelsmithDlg::OnChooseFolder(wxCommandEvent&) {
    wxString current = outputFolder_;
    if (current.length() > 1 && current.EndsWith("/")) current.RemoveLast();
    OpenChooserIn(folderChooser_, std::string(current.fn_str()));
    if (folderChooser_->ShowModal() != wxID_OK) return;
    const std::vector<std::string> chosen = ChosenFileNames(folderChooser_);
    if (chosen.empty()) return;
    SetOutputFolder(wxString(chosen.front().c_str(), *wxConvFileName));
}

void ReelsmithDlg::SetOutputFolder(const wxString& chosen) {
    WxStaticText1->SetLabel(chosen);
    outputFolder_ = chosen + "/";
    folderChooser_->SetPath(chosen);  // the folder chooser opens at the current output folder
    if (wxConfigBase* config = wxConfigBase::Get()) {
        config->Write(kOutputFolderKey, chosen);
        config->Flush();
    }
}

wxWindow* ReelsmithDlg::TaskList() const { return WxListCtrl1; }

void ReelsmithDlg::OnMinimize(wxCommandEvent&) { Iconize(true); }

void ReelsmithDlg::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (!backgroundBitmap_.IsOk()) return;  // no skin: the toolkit's plain background stays
    const wxSize size = dc.GetSize();
    dc.Blit(0, 0, size.x, size.y, &backgroundDC_, 0, 0, wxCOPY, false);
}

void ReelsmithDlg::OnLeftDown(wxMouseEvent& event) {
    if (!HasCapture()) CaptureMouse();
    const wxPoint pointer = ClientToScreen(event.GetPosition());
    const wxPoint window = GetScreenPosition();
    if (pointer.y - window.y > kDragStripHeight) {
        dragOffsetX_ = 0;
        dragOffsetY_ = 0;
    } else {
        dragOffsetX_ = pointer.x - window.x;
        dragOffsetY_ = pointer.y - window.y;
    }
}

void ReelsmithDlg::OnMouseMove(wxMouseEvent& event) {
    if (!event.Dragging() || !event.LeftIsDown() || dragOffsetX_ <= 0 || dragOffsetY_ <= 0) return;
    const wxPoint pointer = ClientToScreen(event.GetPosition());
    Move(pointer.x - dragOffsetX_, pointer.y - dragOffsetY_);
}

void ReelsmithDlg::OnLeftUp(wxMouseEvent&) {
    if (HasCapture()) ReleaseMouse();
}

void ReelsmithDlg::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
    dragOffsetX_ = 0;
    dragOffsetY_ = 0;
}

void ReelsmithDlg::OnTimer(wxTimerEvent&) {
    if (StopRequested) {  // the run is over; the label keeps its last value
        if (timer_.IsRunning()) timer_.Stop();
        return;
    }
    const int elapsed = ElapsedSeconds(startTime_, LocalSecondsOfDay());
    elapsedText_ = Utf8(ElapsedLabel(elapsed).c_str());
    elapsedTimeText_->SetLabel(elapsedText_);
    ShowRunStatus();
}
