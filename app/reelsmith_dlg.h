// The program's one window: a borderless, skinned window with the task list, the command
// buttons, the fixed description of the output format, the output folder and a status line.
// It builds itself from the control table (app/control_table.h), paints the skin
// image/backbrnd.png from the program folder (without it the controls still come up), lets
// itself be dragged by its top strip, and switches between its ready and busy states.
// Everything here runs on the GUI thread; the worker reaches the dialog only through events
// posted to it (ID_CONVERT_PROGRESS, EVT_TASK_FINISHED, EVT_WORKER_ENDED), and the dialog
// outlives every worker.
// Where the choosers were last, and the output folder, are kept in the toolkit's settings
// store under "/Reelsmith/". It is a top-level application window (a frame, not a dialog), so
// that window managers and panels treat it as one: listed in the task bar, minimisable.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/timer.h>

class CDownloadListCtrl;
class CPartFile;
class Desktop;
class ProbeChild;
class wxBitmapButton;
class wxDirDialog;
class wxFileDialog;
class wxListEvent;
class wxStaticBitmap;
class wxStaticText;
class wxThreadEvent;
struct ControlSpec;

// Identifier of the elapsed-time timer: taken from the toolkit's identifier counter once, when
// the program starts, before any dialog exists.
extern const int ID_ELAPSED_TIMER;

// No caption and no border (the skin draws the title strip and its own minimise and close
// buttons), but minimisable and closable by the window manager and the task bar.
constexpr long kMainWindowStyle = wxBORDER_NONE | wxMINIMIZE_BOX | wxCLOSE_BOX;

// The stop signal (SIGINT, SIGTERM) that ends the window program, 0 while none came: set by
// the program's signal handler, or by the dialog when a signal ended the worker's run. The
// program then closes the window (a conversion stops as Stop stops it) and ends with status
// 128 + the signal.
extern std::atomic<int> WindowStopSignal;

class ReelsmithDlg : public wxFrame {
public:
    ReelsmithDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                 const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = kMainWindowStyle, const wxString& name = "dialog");
    ~ReelsmithDlg() override;

    // Keys of the settings store: the folder of the last file added (where the file chooser
    // opens) and the output folder (without its final "/").
    static constexpr const char* kFileChooserFolderKey = "/Reelsmith/FileChooserFolder";
    static constexpr const char* kOutputFolderKey = "/Reelsmith/OutputFolder";

    // Ready: every command but Stop usable (Start only when a row is left to convert),
    // "准备就绪......" and the ready icon. Busy: only Stop and minimise usable, "正在转换......"
    // and the busy icon.
    void SetReadyState(bool ready);

    // Folder the converted files go to, always ending in "/".
    const wxString& OutputFolder() const { return outputFolder_; }

    // Time of day (seconds since midnight) the running conversion was started at.
    int32_t StartTime() const { return startTime_; }
    void SetStartTime(int32_t secondsOfDay) { startTime_ = secondsOfDay; }

    // The local time of day in seconds, as the elapsed-time label counts it.
    static int32_t LocalSecondsOfDay();

    wxWindow* TaskList() const;
    CDownloadListCtrl* TaskListCtrl() const { return WxListCtrl1; }

    // What the add-file command does with each of the chooser's files: appends a task for it,
    // probes it and enables Start. A file the list already holds is not added again: its row
    // becomes the only selected one and its task is returned. While a worker runs the row is
    // added waiting, not part of the run, and probed at the run's end (a probe runs the
    // engine, which must not overlap a conversion).
    CPartFile* AddFile(const wxString& path);
    // The chooser's files, in its order: added as AddFile does, one per turn of the event loop
    // so that the window draws itself between two probes.
    void AddFiles(const wxArrayString& paths);
    // What a drop on the window or the list does: files of the kinds the chooser offers, and
    // those inside dropped folders and their subfolders (in name order), are added as
    // AddFiles does; anything else is passed over with a line on stderr and in the status text.
    void AddDroppedPaths(const wxArrayString& paths);
    // Files named on the command line: added and probed one after another once the event
    // loop runs, as if chosen in the chooser. Files that do not exist are left out.
    void AddFilesWhenShown(const wxArrayString& paths);
    // What the choose-folder command does with the chooser's folder.
    void SetOutputFolder(const wxString& folder);
    // From Start until the worker's end has arrived (Stop does not end it at once).
    bool WorkerRunning() const { return workerRunning_; }
    wxBitmapButton* StartButton() const { return WxButton6; }
    wxBitmapButton* StopButton() const { return WxButton7; }
    wxStaticText* StatusText() const { return statusText_; }
    wxStaticText* ElapsedTimeText() const { return elapsedTimeText_; }
    wxStaticBitmap* StatusIcon() const { return staticBitmap; }
    wxTimer& ElapsedTimer() { return timer_; }
    bool HasSkin() const { return backgroundBitmap_.IsOk(); }
    wxFileDialog* FileChooser() const { return fileChooser_; }
    wxDirDialog* FolderChooser() const { return folderChooser_; }
    // What the dialog asks of the desktop (notices, keeping the machine awake, opening a
    // folder). The toolkit's by default; tests put one of their own here.
    void SetDesktop(std::unique_ptr<Desktop> desktop);

private:
    void CreateGUIControls();
    void LoadSkin();
    wxWindow* CreateControl(const ControlSpec& row);
    wxWindow* CreateTaskList(const ControlSpec& row);

    // The event table's handlers, in its order.
    void OnListItemSelected(wxListEvent& event);
    void OnListKeyDown(wxListEvent& event);
    void OnListItemActivated(wxListEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnDeleteTask(wxCommandEvent& event);
    void OnStart(wxCommandEvent& event);
    void OnStop(wxCommandEvent& event);
    void OnChooseFolder(wxCommandEvent& event);
    void OnAddFile(wxCommandEvent& event);
    void OnDeleteAllTasks(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnMinimize(wxCommandEvent& event);
    void OnConvertProgress(wxCommandEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnTimer(wxTimerEvent& event);

    void CloseDialog();
    // A yes-or-no question in a modal message box, No the default; true for Yes.
    bool Ask(const wxString& question);
    // Closing while converting: asks whether to stop and close; true to go on closing.
    bool ConfirmStopAndClose();
    void OnWorkerEnded(wxThreadEvent& event);
    void OnTaskFinished(wxThreadEvent& event);
    void AddNextFileToAdd();
    void ProbeNextAddedDuringRun();
    bool ProbeAddedFile(CPartFile& task, int row);
    void QueueFilesToAdd(const wxArrayString& paths);
    void RemoveSelectedTasks();
    void ShowStatusLine(const wxString& text);
    bool ShowStatusFrom(size_t offset);  // false when the rest fits whole
    void OnStatusScroll(wxTimerEvent& event);
    void ShowRunStatus();
    void EnableStartWhenSomethingWaits();
    void KeepKeyboardFocus();
    void EndOfQueueNotice();
    void KeepEngineCommandsOffWhileWorkerEnds();
    bool CloseAfterWorkerEnds(bool canRefuse);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    // Keyboard shortcuts (app/dialog_keys.cpp).
    void BindShortcuts();
    void CopySelectedFailure();

    wxString outputFolder_;
    wxString elapsedText_;   // scratch for the elapsed-time label
    int32_t startTime_ = 0;  // seconds since midnight at Start
    // Where inside the window the current drag grabbed it; both 0 when the press was outside
    // the top strip and the window must not move.
    int32_t dragOffsetX_ = 0;
    int32_t dragOffsetY_ = 0;
    bool closing_ = false;
    bool workerRunning_ = false;                 // a worker exists: no probe, removal or close
    bool closeWhenWorkerEnds_ = false;           // a close waits for the worker's end
    bool askingToClose_ = false;                 // the stop-and-close question is up
    std::deque<wxString> filesToAdd_;            // files chosen, dropped or named, not added yet
    std::deque<const CPartFile*> tasksToProbe_;  // rows added during a run, probed at its end
    wxString fileChooserFolder_;                 // the folder of the last file added
    std::unique_ptr<Desktop> desktop_;
    // The child that probes every added file in turn: started at the first, again after one died.
    std::unique_ptr<ProbeChild> probeChild_;
    // The tasks the running worker was given that were not done at Start; read at its end.
    std::vector<const CPartFile*> tasksOfRun_;
    bool runStopped_ = false;  // Stop (or a close) ended the running worker's run

    wxBitmap backgroundBitmap_;  // the skin; declared before the DC that holds it
    wxMemoryDC backgroundDC_;
    wxBitmap readyIcon_;
    wxBitmap busyIcon_;
    wxTimer timer_;
    // The status line's scrolling of a text too long for it.
    wxTimer statusScrollTimer_;
    wxString statusFull_;   // the whole text
    wxString statusShown_;  // what the line shows now
    size_t statusOffset_ = 0;
    int statusRest_ = 0;

    // Child windows; the dialog's destruction takes them along.
    wxFileDialog* fileChooser_ = nullptr;
    wxDirDialog* folderChooser_ = nullptr;

    wxBitmapButton* WxMinButton = nullptr;
    wxBitmapButton* WxCloseButton = nullptr;
    wxBitmapButton* WxButton1 = nullptr;        // add a file
    wxBitmapButton* WxDeleteButton = nullptr;   // remove the selected task
    wxBitmapButton* WxBitmapButton2 = nullptr;  // remove all tasks
    CDownloadListCtrl* WxListCtrl1 = nullptr;   // the task list
    wxBitmapButton* WxButton5 = nullptr;        // choose the output folder
    wxStaticText* WxStaticText1 = nullptr;      // the output folder
    wxBitmapButton* WxButton6 = nullptr;        // Start
    wxBitmapButton* WxButton7 = nullptr;        // Stop
    wxStaticBitmap* staticBitmap = nullptr;     // ready or busy icon
    wxStaticText* statusText_ = nullptr;
    wxStaticText* elapsedTimeText_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
