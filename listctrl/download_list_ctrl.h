// The conversion task list of the main dialog: one row per task, painted by the list itself
// (file name, playing time, picture size, and a shaded progress bar: green, filling with gold
// from the left as the conversion goes, all gold once done, dimmed and hatched where a stopped
// conversion had got to, red when it failed; its label says which, listctrl/task_texts.h).
// Rows keep insertion order; a new task is always the last row.
//
// Ownership: the list owns every task handed to AddTask, with its row record and the row's
// cached bar image, and deletes them when the task is removed or the list is destroyed.
// Threads: changed on the GUI thread only. The worker may read GetItemCount and TaskAt while a
// conversion runs, because the dialog keeps adding and removing disabled meanwhile.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <wx/bitmap.h>
#include <wx/timer.h>

#include "jobs/part_file.h"
#include "listctrl/mule_list_ctrl.h"
#include "listctrl/task_list_file.h"

// Text of bytes from outside (a file name, a message holding one) as people can read it: UTF-8
// as it is; else, as names from Chinese Windows machines are, GB18030 (which reads GBK); else
// the UTF-8 parts with every other byte shown as \xNN. Never empty for bytes that are not.
wxString ReadableText(const std::string& bytes);

// One row's record; its address is the row's data value (GetItemData).
struct TaskRowData {
    std::unique_ptr<wxBitmap> statusBitmap;  // the row's bar image, made at its first paint
    std::unique_ptr<CPartFile> task;
};

class CDownloadListCtrl : public CMuleListCtrl {
public:
    static constexpr wxWindowID kDefaultId = 1021;
    static constexpr long kDefaultStyle =
        wxLC_REPORT | wxLC_NO_HEADER | MuleExtern::OWNER_DRAW_STYLE;

    CDownloadListCtrl(wxWindow* parent, wxWindowID id = kDefaultId,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                      long style = kDefaultStyle, const wxValidator& validator = wxDefaultValidator,
                      const wxString& name = "WxListCtrl1");
    ~CDownloadListCtrl() override;

    // Takes ownership of the task and appends its row; a task already in the list is left
    // as it is.
    void AddTask(CPartFile* task);
    // Appends the task's row when show and it has none; deletes its row when not show.
    void ShowTask(CPartFile* task, bool show);
    // Deletes the task's row and the task. A task the list does not hold is left alone.
    void RemoveTask(CPartFile* task);
    // Removes the task of the topmost selected row, if any.
    void RemoveFirstSelectedTask();
    void RemoveAllTasks();

    // The task shown in a row (the row's record, then its task); nullptr outside the list.
    CPartFile* TaskAt(long row) const;

    // Keeps the list in `file` from now on: first appends the tasks the file holds (revived as
    // TaskListFile::Read says), then writes the whole list at once when a task is added or
    // removed, within a second when a task changes (its progress alone at most every ten
    // seconds), and when the list is destroyed.
    void KeepIn(std::unique_ptr<TaskListFile> file);

    // During a run the list keeps the row being converted in view (KeepInView with each of its
    // progress reports), until the user scrolls the list elsewhere; FollowRun at Start follows
    // again.
    void FollowRun();
    void KeepInView(long row);

    void OnDrawItem(int row, wxDC* dc, const wxRect& rect, const wxRect& highlightRect,
                    bool highlighted) override;

    const wxBrush& HighlightBrush() const { return highlightBrush; }
    const wxBrush& UnfocusedHighlightBrush() const { return unfocusedHighlightBrush; }

private:
    // Writes the list to its file when it changed since the last write; a change of progress
    // alone waits for ten seconds after that write unless `evenProgress`.
    void KeepNow(bool evenProgress);
    void KeepSoon();
    std::vector<const CPartFile*> Tasks() const;

    // The selected row's output file is the list's tooltip.
    void OnRowSelected(wxListEvent& event);
    void DrawTaskCell(const wxRect& cell, TaskRowData* rowData, wxDC* dc, int column);
    static void DrawProgressBar(const wxRect& bar, const CPartFile& task, wxDC& dc);
    static void DrawBarLabel(const wxRect& bar, const CPartFile& task, wxDC& dc);

    std::map<CPartFile*, std::unique_ptr<TaskRowData>> taskRows;
    wxBrush highlightBrush;
    wxBrush unfocusedHighlightBrush;
    bool followingRun_ = false;
    long followedTop_ = -1;  // the top row KeepInView left, -1 before its first call

    // Keeping the list in a file.
    std::unique_ptr<TaskListFile> keptIn_;
    wxTimer keepTimer_;
    bool keepQueued_ = false;
    std::string keptText_;         // what the file holds
    std::string keptSignificant_;  // the same without the progress of converting tasks
    wxLongLong keptAt_ = 0;        // when it was written (milliseconds)
    bool keepFailureShown_ = false;
};
