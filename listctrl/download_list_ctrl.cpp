/*
 * Paints and keeps the conversion task list. Each row's data value is the address of a TaskRowData
 * record owned by taskRows, which is keyed by the task, so TaskAt goes from row to record to task,
 * and ShowTask finds a task's row by searching for that address. AddTask and RemoveTask change the
 * map and the rows together, and each change calls KeepSoon, which queues one KeepNow for after
 * the current command; a one-second timer started by KeepIn covers progress changes. OnDrawItem
 * paints the row's fill and hands each wide enough column to DrawTaskCell, which draws the
 * progress column through the row's cached bitmap and then puts the label on top.
 */
#include "listctrl/download_list_ctrl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <wx/dcmemory.h>
#include <wx/intl.h>
#include <wx/settings.h>
#include <wx/strconv.h>
#include <wx/time.h>

#include "listctrl/row_paint_math.h"
#include "listctrl/shaded_bar.h"
#include "listctrl/task_texts.h"

namespace {

// One title and starting width in pixels per column, in display order; the constructor translates
// the titles when it makes the columns.
struct ColumnSpec {
    const char* title;  // UTF-8
    int width;
};

// The order must match TaskColumn below, because DrawTaskCell picks each cell's contents by column
// index; the widths sum to 660 pixels.
const ColumnSpec kColumns[] = {
    {" ", 30},
    {wxTRANSLATE("File name"), 260},
    {wxTRANSLATE("Playing time"), 100},
    {wxTRANSLATE("Resolution"), 100},
    {wxTRANSLATE("Progress"), 170},
};

// Indices into kColumns, used by OnDrawItem and DrawTaskCell to choose what a cell shows.
enum TaskColumn { kBlankColumn = 0, kNameColumn, kTimeColumn, kSizeColumn, kProgressColumn };

// The bar's shading depth.
constexpr uint16_t kBarDepth = 5;

// Rounds towards minus infinity, unlike integer division: a 25-pixel label in a 20-pixel bar gives
// floor(-2.5) = -3, so a label wider than its bar shifts left by the larger half.
int FloorHalf(int value) { return static_cast<int>(std::floor(value / 2.0)); }

}  // namespace

namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0 when there is none.
size_t Utf8SequenceAt(const std::string& text, size_t at) {
    // Callers pass an `at` below text.size(); bytes after the lead are read only once the length
    // check below has passed.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    // Lead bytes from 0x80 to 0xC1 (continuation bytes and overlong two-byte leads) and from 0xF5
    // up give 0. Example: "é" is C3 A9, so lead 0xC3 gives length 2.
    const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4
                          : lead >= 0xE0               ? 3
                          : lead >= 0xC2               ? 2
                                                       : 0;
    // A sequence cut short by the end of the text counts as malformed, so the caller escapes its
    // lead byte and tries again at the next byte.
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((byte(k) & 0xC0) != 0x80) return 0;
    // Overlong forms, surrogates and values past U+10FFFF.
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;
    if (lead == 0xED && byte(1) >= 0xA0) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;
    return length;
}

}  // namespace

wxString ReadableText(const std::string& bytes) {
    if (bytes.empty()) return wxString();
    // wxString::FromUTF8 gives an empty string for bytes that are not valid UTF-8, and that empty
    // result is what sends other input on to GB18030.
    const wxString utf8 = wxString::FromUTF8(bytes.data(), bytes.size());
    if (!utf8.empty()) return utf8;
    // The converter may be missing on a system, hence IsOk; a failed conversion also yields an
    // empty string and falls through.
    wxCSConv gb18030("GB18030");
    if (gb18030.IsOk()) {
        const wxString text(bytes.data(), gb18030, bytes.size());
        if (!text.empty()) return text;
    }
    // The last resort works byte by byte: runs of well-formed UTF-8 are copied, and any other byte
    // becomes four characters, so 0xFF shows as \xFF and the result is valid UTF-8.
    std::string shown;
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = Utf8SequenceAt(bytes, at);
        if (length > 0) {
            shown.append(bytes, at, length);
            at += length;
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned char>(bytes[at++]);
            shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
        }
    }
    return wxString::FromUTF8(shown);
}

CDownloadListCtrl::CDownloadListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                     const wxSize& size, long style, const wxValidator& validator,
                                     const wxString& name)
    : CMuleListCtrl(parent, id, pos, size, style, validator, name),
      highlightBrush(Blend(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), 125),
                     wxBRUSHSTYLE_SOLID),
      unfocusedHighlightBrush(
          VisibleSelectionFill(Blend(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW), 125),
                               wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX),
                               wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)),
          wxBRUSHSTYLE_SOLID) {
    listName = "Download";
    for (size_t col = 0; col < sizeof kColumns / sizeof kColumns[0]; ++col) {
        InsertColumn(static_cast<long>(col),
                     wxGetTranslation(wxString::FromUTF8(kColumns[col].title)), wxLIST_FORMAT_LEFT,
                     kColumns[col].width);
    }
    LoadLayout();
    Bind(wxEVT_LIST_ITEM_SELECTED, &CDownloadListCtrl::OnRowSelected, this);
}

CDownloadListCtrl::~CDownloadListCtrl() {
    // The timer stops first so no timed KeepNow runs during destruction; a final forced write then
    // records the list as it stands.
    keepTimer_.Stop();
    if (keptIn_) KeepNow(true);
    // The rows' data values point at these records: forget them before the records go.
    for (long row = 0; row < GetItemCount(); ++row) SetItemPtrData(row, 0);
    taskRows.clear();
}

void CDownloadListCtrl::AddTask(CPartFile* task) {
    // Null, or a task already held, is ignored; otherwise the new record takes ownership of the
    // task before its row appears.
    if (!task || taskRows.count(task)) return;
    auto rowData = std::make_unique<TaskRowData>();
    rowData->task.reset(task);
    taskRows.emplace(task, std::move(rowData));
    ShowTask(task, true);
    ResortItems();
    KeepSoon();
}

void CDownloadListCtrl::ShowTask(CPartFile* task, bool show) {
    const auto entry = taskRows.find(task);
    if (entry == taskRows.end()) return;
    TaskRowData* rowData = entry->second.get();
    // The row is found by the record's address, the value SetItemPtrData stored; -1 means the task
    // has no row.
    const long row = FindItem(-1, reinterpret_cast<wxUIntPtr>(rowData));
    if (show && row == -1) {
        // New rows go at the end, so rows keep insertion order; the cell text stays empty because
        // OnDrawItem paints from the task.
        const long newRow = InsertItem(GetItemCount(), wxString());
        SetItemPtrData(newRow, reinterpret_cast<wxUIntPtr>(rowData));
        wxListItem cell;
        cell.SetId(newRow);
        cell.SetColumn(0);
        cell.SetBackgroundColour(GetBackgroundColour());
        SetItem(cell);
        RefreshItem(newRow);
    } else if (!show && row != -1) {
        DeleteItem(row);
    }
}

void CDownloadListCtrl::RemoveTask(CPartFile* task) {
    // The row goes before the record, because erasing the map entry frees the record that the
    // row's data value points at.
    ShowTask(task, false);
    if (taskRows.erase(task) > 0) KeepSoon();  // deletes the record, its image and the task
}

void CDownloadListCtrl::RemoveFirstSelectedTask() {
    // Only the topmost selected row is removed, even when several are selected.
    const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row == -1) return;
    if (CPartFile* task = TaskAt(row)) RemoveTask(task);
}

void CDownloadListCtrl::RemoveAllTasks() {
    // Goes from the last row up, so each deletion shifts only rows already visited.
    for (long row = GetItemCount() - 1; row >= 0; --row) {
        if (CPartFile* task = TaskAt(row)) RemoveTask(task);
    }
}

CPartFile* CDownloadListCtrl::TaskAt(long row) const {
    const auto* rowData = reinterpret_cast<const TaskRowData*>(GetItemData(row));
    return rowData ? rowData->task.get() : nullptr;
}

void CDownloadListCtrl::KeepIn(std::unique_ptr<TaskListFile> file) {
    keptIn_ = std::move(file);
    // Each task read is handed to AddTask, which takes ownership. Because keptIn_ is already set,
    // each add also queues a KeepSoon write; the immediate KeepNow below makes that write find the
    // text unchanged and return.
    for (auto& task : keptIn_->Read()) AddTask(task.release());
    KeepNow(true);
    keepTimer_.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { KeepNow(false); });
    // Every second the timer calls KeepNow(false), which writes only real changes and lets a
    // change of progress alone wait ten seconds.
    keepTimer_.Start(1000);
}

std::vector<const CPartFile*> CDownloadListCtrl::Tasks() const {
    std::vector<const CPartFile*> tasks;
    for (long row = 0; row < GetItemCount(); ++row)
        if (const CPartFile* task = TaskAt(row)) tasks.push_back(task);
    return tasks;
}

// Added and removed rows are written once the command that changed them is over, so that
// removing many rows writes the file once.
void CDownloadListCtrl::KeepSoon() {
    // keepQueued_ lets any number of changes within one command share a single queued write.
    if (!keptIn_ || keepQueued_) return;
    keepQueued_ = true;
    CallAfter([this] {
        keepQueued_ = false;
        KeepNow(true);
    });
}

void CDownloadListCtrl::KeepNow(bool evenProgress) {
    if (!keptIn_) return;
    const std::vector<const CPartFile*> tasks = Tasks();
    const std::string text = TaskListText(tasks);
    // When nothing changed since the last successful write, the file is not touched.
    if (text == keptText_) return;
    // Each progress report changes a converting task; the file follows those at a slower pace.
    std::vector<CPartFile> steady;
    // The reserve stops push_back from moving the copies, so the pointers to steady.back() kept in
    // withoutProgress stay valid.
    steady.reserve(tasks.size());
    std::vector<const CPartFile*> withoutProgress;
    for (const CPartFile* task : tasks) {
        if (task->State != TASK_CONVERTING) {
            withoutProgress.push_back(task);
            continue;
        }
        steady.push_back(*task);
        // Copies of converting tasks with their progress zeroed: the two texts then differ only
        // when something besides progress changed.
        steady.back().ProgressSeconds = 0;
        steady.back().FramesDone = 0;
        withoutProgress.push_back(&steady.back());
    }
    const std::string significant = TaskListText(withoutProgress);
    const wxLongLong now = wxGetLocalTimeMillis();
    // Example: a converting task's frame count changes between two timer calls while everything
    // else stays alike; with the last write 4000 ms ago the call returns here, and the write
    // happens once 10000 ms have passed.
    if (!evenProgress && significant == keptSignificant_ && now - keptAt_ < 10000) return;
    // Write returns a nonzero errno value on failure; keptText_ keeps its old value so the next
    // call tries again, and the message prints once per run of failures.
    if (const int error = keptIn_->Write(text)) {
        if (!keepFailureShown_)
            std::fprintf(stderr, "reelsmith: cannot keep the task list in %s: %s\n",
                         keptIn_->Path().c_str(), std::strerror(error));
        keepFailureShown_ = true;
        return;
    }
    keepFailureShown_ = false;
    keptText_ = text;
    keptSignificant_ = significant;
    keptAt_ = now;
}

void CDownloadListCtrl::FollowRun() {
    followingRun_ = true;
    followedTop_ = -1;
}

void CDownloadListCtrl::KeepInView(long row) {
    // Does nothing unless FollowRun started following and the user has not scrolled away since.
    if (!followingRun_ || row < 0 || row >= GetItemCount()) return;
    // The view moved since the last call: the user scrolled away, and the list stays where
    // the user put it for the rest of the run.
    if (followedTop_ >= 0 && GetTopItem() != followedTop_) {
        followingRun_ = false;
        return;
    }
    EnsureVisible(row);
    // Remembered so the next call can tell a scroll made by EnsureVisible from one made by the
    // user.
    followedTop_ = GetTopItem();
}

void CDownloadListCtrl::OnRowSelected(wxListEvent& event) {
    const CPartFile* task = TaskAt(event.GetIndex());
    // A row with no task or no output text clears the tooltip rather than leaving the previous
    // row's.
    const wxString output = task ? OutputFileText(*task) : wxString();
    if (output.empty())
        GetMainWindow()->UnsetToolTip();
    else
        GetMainWindow()->SetToolTip(output);
    // Skip lets other handlers of the selection event still run.
    event.Skip();
}

void CDownloadListCtrl::OnDrawItem(int row, wxDC* dc, const wxRect& rect,
                                   const wxRect& highlightRect, bool highlighted) {
    auto* rowData = reinterpret_cast<TaskRowData*>(GetItemData(row));

    if (highlighted) {
        const wxBrush& brush = IsListFocused() ? highlightBrush : unfocusedHighlightBrush;
        const wxColour fill = brush.GetColour();
        dc->SetBackground(brush);
        dc->SetBrush(brush);
        // Themes whose button shadow is pale make the unfocused fill almost white: the
        // highlight text colour would vanish on it.
        dc->SetTextForeground(
            ReadableTextColour(fill, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT),
                               wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)));
        // The outline is the fill at 65% per channel: a fill of (200, 100, 50) gives a (130, 65,
        // 32) outline.
        dc->SetPen(
            wxPen(wxColour(fill.Red() * 65 / 100, fill.Green() * 65 / 100, fill.Blue() * 65 / 100),
                  1, wxPENSTYLE_SOLID));
    } else {
        const wxBrush background(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX),
                                 wxBRUSHSTYLE_SOLID);
        dc->SetBackground(background);
        dc->SetBrush(background);
        dc->SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        dc->SetPen(*wxTRANSPARENT_PEN);
    }
    dc->DrawRectangle(highlightRect);
    // The pen is cleared after the fill so the cells drawn next add no outlines.
    dc->SetPen(*wxTRANSPARENT_PEN);

    // Centres one line of text: a 20-pixel row with 14-pixel characters starts its text 3 pixels
    // down.
    const int textOffset = (rect.height - dc->GetCharHeight()) / 2;
    // Each column starts 4 pixels in and its cell is 8 pixels narrower than the column, which
    // leaves a gap before the next; columns of 8 pixels or less are skipped.
    int x = rect.x + 4;
    for (int col = 0; col < GetColumnCount(); ++col) {
        const int width = GetColumnWidth(col);
        if (width > 8) {
            // The bar keeps a pixel of the row above and below it, so all of it shows.
            const wxRect cell = col == kProgressColumn
                                    ? wxRect(x, rect.y + 1, width - 8, rect.height - 2)
                                    : wxRect(x, rect.y + textOffset, width - 8, rect.height);
            DrawTaskCell(cell, rowData, dc, col);
        }
        x += width;
    }
}

void CDownloadListCtrl::DrawTaskCell(const wxRect& cell, TaskRowData* rowData, wxDC* dc,
                                     int column) {
    // Clipping keeps long names and the bar inside their cell; every path below destroys the
    // region again.
    dc->SetClippingRegion(cell);
    const CPartFile* task = rowData ? rowData->task.get() : nullptr;
    if (!task) {
        dc->DestroyClippingRegion();
        return;
    }

    switch (column) {
        case kNameColumn:
            dc->DrawText(ReadableText(task->FileName), cell.x, cell.y);
            break;
        case kTimeColumn:
            dc->DrawText(PlayingTimeText(task->DurationSeconds), cell.x, cell.y);
            break;
        case kSizeColumn:
            dc->DrawText(wxString::Format("%dx%d", task->FrameWidth, task->FrameHeight), cell.x,
                         cell.y);
            break;
        case kProgressColumn: {
            // The bar is 2 pixels narrower than its cell; a cell too small to hold a bar draws
            // nothing.
            const int barWidth = cell.width - 2;
            const int barHeight = cell.height;
            if (barWidth <= 0 || barHeight <= 0) break;
            // Made at the first paint and kept; made anew when the bar's size changes, so the
            // copy below never reads beyond the image.
            auto& bitmap = rowData->statusBitmap;
            if (!bitmap || bitmap->GetWidth() != barWidth || bitmap->GetHeight() != barHeight) {
                bitmap = std::make_unique<wxBitmap>(barWidth, barHeight);
            }
            {
                // The memory DC is scoped so that it lets go of the bitmap after the copy; it
                // draws the bar and a 1-pixel black frame, then Blit copies them onto the row.
                wxMemoryDC memory(*bitmap);
                DrawProgressBar(wxRect(0, 0, barWidth, barHeight), *task, memory);
                memory.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
                memory.SetBrush(*wxTRANSPARENT_BRUSH);
                memory.DrawRectangle(0, 0, barWidth, barHeight);
                dc->Blit(cell.x, cell.y, barWidth, barHeight, &memory, 0, 0);
            }
            // The label goes straight onto the row's DC, on top of the copied bar.
            DrawBarLabel(wxRect(cell.x, cell.y, barWidth, barHeight), *task, *dc);
            break;
        }
        default:
            break;
    }
    dc->DestroyClippingRegion();
}

// Green for what is still to convert and gold from the left for what is converted, both
// shaded alike: all gold once done, all red when it failed. A stopped task's converted part is
// a dimmed, hatched gold, so that it never looks like a conversion under way.
void CDownloadListCtrl::DrawProgressBar(const wxRect& bar, const CPartFile& task, wxDC& dc) {
    // ShadedBar is shared by all rows, so its height, width and depth are set again before each
    // bar is filled.
    ShadedBar& shaded = ShadedBar::Shared();
    shaded.SetBarHeight(bar.height);
    shaded.SetBarWidth(bar.width);
    shaded.SetDepth(kBarDepth);
    int converted = 0;
    if (task.State == TASK_DONE) {
        shaded.FillAll(ShadedBar::kGold);
    } else if (task.State == TASK_FAILED) {
        shaded.FillAll(ShadedBar::kRed);
    } else {
        shaded.FillAll(ShadedBar::kGreen);
        // ConvertedWidth gives how many of the bar's pixels count as converted; done and failed
        // tasks get no separate gold part.
        converted = ConvertedWidth(task, bar.width);
        shaded.FillRange(0, converted,
                         task.State == TASK_STOPPED ? ShadedBar::kDimGold : ShadedBar::kGold);
    }
    shaded.Paint(dc, bar.x, bar.y);
    // The hatch covers only the dimmed gold part, so a stopped task with nothing converted shows
    // plain green.
    if (task.State == TASK_STOPPED && converted > 0) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(96, 64, 32), wxBRUSHSTYLE_BDIAGONAL_HATCH));
        dc.DrawRectangle(bar.x, bar.y, converted, bar.height);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
    }
}

// The label in the middle of the bar: dark on a done task's gold; elsewhere white with a dark
// shadow, which reads on green, red and gold alike.
void CDownloadListCtrl::DrawBarLabel(const wxRect& bar, const CPartFile& task, wxDC& dc) {
    const wxString label = BarLabel(task);
    wxCoord textWidth = 0, textHeight = 0;
    dc.GetTextExtent(label, &textWidth, &textHeight);
    // Example: a 100×18 bar with a 37×14 label puts the label at x + 31, y + 2.
    const int x = bar.x + FloorHalf(bar.width - textWidth);
    const int y = bar.y + FloorHalf(bar.height - textHeight);
    // The DC's text colour is put back after drawing, so the cells drawn later keep the row's
    // colour.
    const wxColour textColour = dc.GetTextForeground();
    if (task.State == TASK_DONE) {
        dc.SetTextForeground(*wxBLACK);
    } else {
        // The shadow goes first, one pixel down and right, then the white text goes over it.
        dc.SetTextForeground(wxColour(32, 32, 32));
        dc.DrawText(label, x + 1, y + 1);
        dc.SetTextForeground(*wxWHITE);
    }
    dc.DrawText(label, x, y);
    dc.SetTextForeground(textColour);
}
