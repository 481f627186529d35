/*
 * Draws and drives a report-style list without the platform's native list. wxGenericListCtrl makes
 * a wxListMainWindow body that holds the columns and rows, plus a wxListHeaderWindow of column
 * titles above it in report view, and forwards nearly every call to the body. The body keeps each
 * row as a wxListLineData whose first cell carries the row's data value, tracks the current row
 * and the selection, and sends list events to the owner's handler through SendNotify. Changes only
 * set dirty_; the next idle or size event lays out scroll bars and page size in
 * RecalculatePositions, and painting waits until then. The header reads the body's columns and
 * scroll position to paint titles and to resize columns dragged by their borders.
 */
#include "listctrl/generic_list_ctrl.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include "listctrl/row_paint_math.h"

namespace MuleExtern {

namespace {

// The horizontal scroll step in pixels; RecalculatePositions and the header's ScrollOffset both
// use it, which keeps the titles above their columns.
constexpr int kHorizontalScrollUnit = 15;
constexpr int kColumnBorderGrip = 3;  // pixels either side of a title border that grab it
// The narrowest width a column can be dragged to in the header.
constexpr int kMinColumnWidth = 4;
// A drag is reported only once the pointer has moved more than this many pixels, on either axis,
// from where the button went down.
constexpr int kDragThreshold = 3;
constexpr int kFocusRingWidth = 2;  // as the window's buttons ring theirs

// wxListHeaderData::SetItem turns any other format into left alignment.
bool IsValidColumnFormat(int format) {
    return format == wxLIST_FORMAT_LEFT || format == wxLIST_FORMAT_RIGHT ||
           format == wxLIST_FORMAT_CENTRE;
}

}  // namespace

// ----------------------------------------------------------------------------------------
// wxListHeaderData

void wxListHeaderData::SetItem(const wxListItem& item) {
    // Only the fields named in the item's mask are taken, but the mask is kept as given, and
    // GetItem copies every field out with it.
    mask = item.m_mask;
    if (mask & wxLIST_MASK_TEXT) text = item.m_text;
    if (mask & wxLIST_MASK_IMAGE) image = item.m_image;
    if (mask & wxLIST_MASK_FORMAT)
        format = IsValidColumnFormat(item.m_format) ? item.m_format : wxLIST_FORMAT_LEFT;
    // A negative width, such as the toolkit's autosize values, becomes 80 pixels.
    if (mask & wxLIST_MASK_WIDTH) width = item.m_width < 0 ? 80 : item.m_width;
    if (mask & wxLIST_MASK_STATE) state = item.m_state;
}

void wxListHeaderData::GetItem(wxListItem& item) const {
    item.m_mask = mask;
    item.m_text = text;
    item.m_image = image;
    item.m_format = static_cast<wxListColumnFormat>(format);
    item.m_width = width;
    item.m_state = state;
}

// ----------------------------------------------------------------------------------------
// wxListMainWindow

wxBEGIN_EVENT_TABLE(wxListMainWindow, wxScrolledCanvas) EVT_PAINT(wxListMainWindow::OnPaint)
    EVT_ERASE_BACKGROUND(wxListMainWindow::OnEraseBackground)
        EVT_MOUSE_EVENTS(wxListMainWindow::OnMouse) EVT_CHAR(wxListMainWindow::OnChar)
            EVT_KEY_DOWN(wxListMainWindow::OnKeyDown) EVT_KEY_UP(wxListMainWindow::OnKeyUp)
                EVT_SET_FOCUS(wxListMainWindow::OnSetFocus)
                    EVT_KILL_FOCUS(wxListMainWindow::OnKillFocus) EVT_SIZE(wxListMainWindow::OnSize)
                        EVT_IDLE(wxListMainWindow::OnIdle) wxEND_EVENT_TABLE()

                            wxListMainWindow::wxListMainWindow(wxGenericListCtrl* owner,
                                                               wxWindowID id, const wxPoint& pos,
                                                               const wxSize& size, long style)
    : wxScrolledCanvas(owner, id, pos, size, style, "listctrlmainwindow"),
      owner_(owner),
      highlightBrush_(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), wxBRUSHSTYLE_SOLID),
      highlightUnfocusedBrush_(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW),
                               wxBRUSHSTYLE_SOLID) {
    // Colours and font come from the system until the owner sets others through wxGenericListCtrl.
    wxScrolledCanvas::SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    wxScrolledCanvas::SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
    wxScrolledCanvas::SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    // No scroll bars until the first layout in RecalculatePositions.
    SetScrollbars(0, 0, 0, 0);
}

int wxListMainWindow::GetLineHeight() {
    // Cached, with zero meaning not yet measured; SetSmallImageList resets it, so a new font or
    // image list is measured again. Example: an "H" 15 pixels high and 16-pixel images give
    // 20-pixel rows.
    if (lineHeight_ == 0) {
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        wxCoord width = 0, height = 0;
        dc.GetTextExtent("H", &width, &height);
        if (smallImages_ && smallImages_->GetImageCount() > 0) {
            int imageWidth = 0, imageHeight = 0;
            smallImages_->GetSize(0, imageWidth, imageHeight);
            height = std::max(height, imageHeight);
        }
        lineHeight_ = height + 4;
    }
    return lineHeight_;
}

int wxListMainWindow::GetHeaderWidth() {
    // The cached sum of the column widths; every column change resets it to 0. With widths 30,
    // 260, 100, 100 and 170 it is 660.
    if (headerWidth_ == 0) {
        for (const auto& column : columns_) headerWidth_ += column.width;
    }
    return headerWidth_;
}

// In unscrolled body coordinates: with 20-pixel rows, row 3 starts at y 60. Callers that need
// client coordinates convert with CalcScrolledPosition.
wxRect wxListMainWindow::GetLineRect(long row) {
    const int height = GetLineHeight();
    return wxRect(0, static_cast<int>(row) * height, GetHeaderWidth(), height);
}

// Defers layout: OnIdle or a size event calls RecalculatePositions, and OnPaint draws nothing
// until then.
void wxListMainWindow::SetDirty() { dirty_ = true; }

void wxListMainWindow::Thaw() {
    // Only the call that brings the count to zero repaints; a Thaw without a matching Freeze is
    // ignored.
    if (freezeCount_ > 0 && --freezeCount_ == 0) Refresh();
}

void wxListMainWindow::SetSmallImageList(wxImageList* images) {
    smallImages_ = images;
    // The gap kept for images: 14 pixels without them, the first image's width plus 14 with them.
    smallSpacing_ = 14;
    if (images && images->GetImageCount() > 0) {
        int width = 0, height = 0;
        images->GetSize(0, width, height);
        smallSpacing_ = width + 14;
    }
    lineHeight_ = 0;
    SetDirty();
}

void wxListMainWindow::RecalculatePositions(bool noRefresh) {
    const int lineHeight = GetLineHeight();
    const int width = GetHeaderWidth();
    const int rows = GetItemCount();
    int viewX = 0, viewY = 0;
    GetViewStart(&viewX, &viewY);
    // Horizontal units round up, so a 660-pixel header gives 44 units of 15. The vertical position
    // is clamped to the last row so a shrunk list does not stay scrolled past its end: a view at
    // row 12 over a list that dropped to 5 rows goes to row 4.
    SetScrollbars(kHorizontalScrollUnit, lineHeight,
                  (width + kHorizontalScrollUnit - 1) / kHorizontalScrollUnit, rows, viewX,
                  std::min(viewY, std::max(0, rows - 1)), true);
    // Whole rows per page; a body shorter than one row gives 0.
    linesPerPage_ = GetClientSize().y / lineHeight;
    dirty_ = false;
    // A list with rows but no current row makes the first row current; OnMouse and OnChar act on
    // rows only once a current row exists.
    if (!lines_.empty() && current_ < 0) ChangeCurrent(0);
    if (!noRefresh) Refresh();
}

// Read from the scroll position each time: the wheel, the scroll bar and the toolkit scroll
// the body without telling it, and a range kept from before would leave the rows they bring
// into view unpainted.
void wxListMainWindow::GetVisibleLinesRange(long* from, long* to) {
    if (lines_.empty()) {
        *from = 0;
        *to = -1;
        return;
    }
    int viewX = 0, viewY = 0;
    GetViewStart(&viewX, &viewY);
    const long last = GetItemCount() - 1;
    *from = std::min<long>(std::max(0, viewY), last);
    *to = std::min<long>(*from + linesPerPage_, last);
}

bool wxListMainWindow::EnsureVisible(long row) {
    if (row < 0 || row >= GetItemCount()) return false;
    // A pending layout is done first, without a repaint, so linesPerPage_ is up to date.
    if (dirty_) RecalculatePositions(true);
    int viewX = 0, viewY = 0;
    GetViewStart(&viewX, &viewY);
    long top = viewY;
    if (row < top) {
        top = row;
    } else if (linesPerPage_ <= 0) {
        // Before the first layout there is no page size, so the row simply becomes the top.
        top = row;
    } else if (row >= top + linesPerPage_) {
        // Scrolls just far enough for the row to be the last one on the page: top 5, 10 rows per
        // page and row 20 give a top of 11.
        top = row - linesPerPage_ + 1;
    }
    if (top != viewY) Scroll(-1, static_cast<int>(top));
    return true;
}

void wxListMainWindow::RefreshLine(long row) {
    // Nothing is done while dirty, since the pending layout repaints everything, or for a row off
    // the page.
    if (dirty_ || row < 0 || row >= GetItemCount()) return;
    long from = 0, to = -1;
    GetVisibleLinesRange(&from, &to);
    if (row < from || row > to) return;
    wxRect rect = GetLineRect(row);
    CalcScrolledPosition(rect.x, rect.y, &rect.x, &rect.y);
    RefreshRect(rect);
}

void wxListMainWindow::RefreshSelected() {
    long from = 0, to = -1;
    GetVisibleLinesRange(&from, &to);
    for (long row = from; row <= to; ++row) {
        // Selected rows and the current row are the ones whose look depends on focus.
        if (lines_[row].highlighted || row == current_) RefreshLine(row);
    }
}

long wxListMainWindow::HitTestLine(const wxPoint& clientPoint) {
    if (lines_.empty()) return -1;
    int x = 0, y = 0;
    // Converted to body coordinates so scrolled rows are hit correctly: with 20-pixel rows, y 45
    // is row 2.
    CalcUnscrolledPosition(clientPoint.x, clientPoint.y, &x, &y);
    if (y < 0) return -1;
    const long row = y / GetLineHeight();
    return row < GetItemCount() ? row : -1;
}

// Columns -----------------------------------------------------------------------------------

long wxListMainWindow::InsertColumn(long col, const wxListItem& item) {
    wxListHeaderData column;
    column.SetItem(item);
    // A column added without a width gets 80 pixels.
    if (!(item.m_mask & wxLIST_MASK_WIDTH)) column.width = 80;
    if (col < 0 || col > GetColumnCount()) col = GetColumnCount();
    columns_.insert(columns_.begin() + col, column);
    // Only rows whose cells already reach past this position get a blank cell inserted; shorter
    // rows grow when a cell is set.
    for (auto& line : lines_) {
        if (static_cast<long>(line.cells.size()) > col) {
            line.cells.insert(line.cells.begin() + col, wxListItemData());
        }
    }
    headerWidth_ = 0;
    SetDirty();
    return col;
}

bool wxListMainWindow::DeleteColumn(int col) {
    if (col < 0 || col >= GetColumnCount()) return false;
    columns_.erase(columns_.begin() + col);
    for (auto& line : lines_) {
        // The first cell carries the row's data, so a row always keeps one.
        if (static_cast<int>(line.cells.size()) > col && line.cells.size() > 1) {
            line.cells.erase(line.cells.begin() + col);
        }
    }
    headerWidth_ = 0;
    SetDirty();
    return true;
}

bool wxListMainWindow::GetColumn(int col, wxListItem& item) const {
    if (col < 0 || col >= GetColumnCount()) return false;
    columns_[col].GetItem(item);
    return true;
}

bool wxListMainWindow::SetColumn(int col, const wxListItem& item) {
    if (col < 0 || col >= GetColumnCount()) return false;
    columns_[col].SetItem(item);
    headerWidth_ = 0;
    SetDirty();
    return true;
}

int wxListMainWindow::GetColumnWidth(int col) const {
    if (col < 0 || col >= GetColumnCount()) return 0;
    return columns_[col].width;
}

bool wxListMainWindow::SetColumnWidth(int col, int width) {
    if (col < 0 || col >= GetColumnCount()) return false;
    columns_[col].width = width < 0 ? 80 : width;
    headerWidth_ = 0;
    SetDirty();
    return true;
}

// Rows --------------------------------------------------------------------------------------

long wxListMainWindow::InsertItem(const wxListItem& item) {
    long index = item.m_itemId;
    if (index < 0 || index > GetItemCount()) index = GetItemCount();
    wxListLineData line;
    // Every row has at least one cell, even in a list without columns, because cell 0 holds the
    // row's data.
    line.cells.resize(std::max(1, GetColumnCount()));
    lines_.insert(lines_.begin() + index, std::move(line));
    // The current row keeps pointing at the same contents when a row is inserted at or above it.
    if (current_ >= index) ++current_;

    wxListItem cell = item;
    cell.m_itemId = index;
    cell.m_col = 0;
    // The item's text, image, data and state go in through SetItem on column 0 of the new row.
    SetItem(cell);
    SetDirty();
    SendNotify(index, wxEVT_LIST_INSERT_ITEM);
    return index;
}

bool wxListMainWindow::SetItem(const wxListItem& item) {
    const long row = item.m_itemId;
    const int col = item.m_col;
    if (row < 0 || row >= GetItemCount() || col < 0) return false;
    // Column 0 is accepted even before any column exists; a cell past the row's end makes the
    // row's cells grow.
    if (col > 0 && col >= GetColumnCount()) return false;
    auto& cells = lines_[row].cells;
    if (static_cast<int>(cells.size()) <= col) cells.resize(col + 1);
    wxListItemData& cell = cells[col];
    if (item.m_mask & wxLIST_MASK_TEXT) cell.text = item.m_text;
    if (item.m_mask & wxLIST_MASK_IMAGE) cell.image = item.m_image;
    if (item.m_mask & wxLIST_MASK_DATA) cell.data = item.m_data;
    // The attribute is copied; DrawLineBuiltin takes the first cell's attribute for the whole
    // row's colours and font.
    if (item.HasAttributes()) cell.attr = std::make_unique<wxListItemAttr>(*item.GetAttributes());
    // State changes go through SetItemState, so they send the selection and focus events.
    if (item.m_mask & wxLIST_MASK_STATE) SetItemState(row, item.m_state, item.m_stateMask);
    RefreshLine(row);
    return true;
}

bool wxListMainWindow::GetItem(wxListItem& item) const {
    const long row = item.m_itemId;
    const int col = item.m_col;
    if (row < 0 || row >= GetItemCount() || col < 0) return false;
    const auto& cells = lines_[row].cells;
    if (col < static_cast<int>(cells.size())) {
        item.m_text = cells[col].text;
        item.m_image = cells[col].image;
        if (const wxListItemAttr* attr = cells[col].attr.get()) {
            if (attr->HasTextColour()) item.SetTextColour(attr->GetTextColour());
            if (attr->HasBackgroundColour()) item.SetBackgroundColour(attr->GetBackgroundColour());
            if (attr->HasFont()) item.SetFont(attr->GetFont());
        }
    } else {
        item.m_text.clear();
        item.m_image = -1;
    }
    // The data value always comes from cell 0, whatever column was asked for.
    item.m_data = cells[0].data;
    // A zero state mask asks for every state bit.
    item.m_state = GetItemState(row, item.m_stateMask ? item.m_stateMask : ~0L);
    return true;
}

wxUIntPtr wxListMainWindow::GetItemData(long row) const {
    if (row < 0 || row >= GetItemCount()) return 0;
    return lines_[row].cells[0].data;
}

wxString wxListMainWindow::GetItemText(long row, int col) const {
    if (row < 0 || row >= GetItemCount() || col < 0) return wxString();
    const auto& cells = lines_[row].cells;
    return col < static_cast<int>(cells.size()) ? cells[col].text : wxString();
}

long wxListMainWindow::FindItem(long start, wxUIntPtr data) const {
    // Searches from the row after `start`, so -1 searches from the top and a previous hit
    // continues the search; it compares cell 0's data, the value SetItemPtrData stores.
    for (long row = std::max(0L, start + 1); row < GetItemCount(); ++row) {
        if (lines_[row].cells[0].data == data) return row;
    }
    return -1;
}

bool wxListMainWindow::DeleteItem(long row) {
    const long count = GetItemCount();
    if (row < 0 || row >= count) return false;
    // The current row follows its contents up, except that deleting the current row hands
    // its place to the next row when there is one.
    if (current_ >= row && !(current_ == row && row != count - 1)) --current_;
    // The event goes out before the row is erased, so handlers can still read it. Example with 5
    // rows: with row 2 current, deleting row 2 keeps current at 2, now the former row 3; with row
    // 4 current, deleting it makes row 3 current; with row 2 current, deleting row 0 moves current
    // to 1.
    SendNotify(row, wxEVT_LIST_DELETE_ITEM);
    lines_.erase(lines_.begin() + row);
    SetDirty();
    return true;
}

bool wxListMainWindow::DeleteAllItems() {
    if (lines_.empty()) return true;
    // The current row is cleared without ChangeCurrent, so no focus event is sent; one delete-all
    // event stands for every row.
    current_ = -1;
    SendNotify(-1, wxEVT_LIST_DELETE_ALL_ITEMS);
    lines_.clear();
    SetDirty();
    return true;
}

bool wxListMainWindow::SetItemState(long row, long state, long stateMask) {
    if (row < 0 || row >= GetItemCount()) return false;
    // Focusing a row moves the current row and repaints the old and new rows; clearing focus on a
    // row that is not current does nothing.
    if (stateMask & wxLIST_STATE_FOCUSED) {
        if (state & wxLIST_STATE_FOCUSED) {
            if (current_ != row) {
                const long old = current_;
                ChangeCurrent(row);
                RefreshLine(old);
                RefreshLine(row);
            }
        } else if (current_ == row) {
            ChangeCurrent(-1);
            RefreshLine(row);
        }
    }
    if (stateMask & wxLIST_STATE_SELECTED) {
        const bool on = (state & wxLIST_STATE_SELECTED) != 0;
        // In a single-selection list, selecting a row first deselects every other one, each with
        // its own deselect event.
        if (on && IsSingleSel()) {
            for (long other = 0; other < GetItemCount(); ++other) {
                if (other != row) HighlightLine(other, false);
            }
        }
        HighlightLine(row, on);
    }
    return true;
}

int wxListMainWindow::GetItemState(long row, long stateMask) const {
    if (row < 0 || row >= GetItemCount()) return 0;
    int state = 0;
    if ((stateMask & wxLIST_STATE_FOCUSED) && row == current_) state |= wxLIST_STATE_FOCUSED;
    if ((stateMask & wxLIST_STATE_SELECTED) && lines_[row].highlighted) {
        state |= wxLIST_STATE_SELECTED;
    }
    return state;
}

long wxListMainWindow::GetNextItem(long start, int geometry, int state) const {
    for (long row = std::max(0L, start + 1); row < GetItemCount(); ++row) {
        // With no state asked for, the next row after `start` is returned.
        if (state == wxLIST_STATE_DONTCARE) return row;
        if ((state & wxLIST_STATE_FOCUSED) && row == current_) return row;
        if ((state & wxLIST_STATE_SELECTED) && lines_[row].highlighted) return row;
    }
    return -1;
}

int wxListMainWindow::GetSelectedItemCount() const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [](const wxListLineData& l) { return l.highlighted; }));
}

bool wxListMainWindow::SortItems(wxListCtrlCompare compare, wxIntPtr data) {
    // The selection and current row are cleared without deselect events, since row indices change
    // under them; the next layout makes row 0 current again.
    for (auto& line : lines_) line.highlighted = false;
    ChangeCurrent(-1);
    // A stable merge sort stays within the rows even if the callback contradicts itself.
    std::stable_sort(lines_.begin(), lines_.end(),
                     [compare, data](const wxListLineData& a, const wxListLineData& b) {
                         // The comparator sees each row's cell 0 data and the caller's value; a
                         // negative result puts the first row first.
                         return compare(a.cells[0].data, b.cells[0].data, data) < 0;
                     });
    SetDirty();
    return true;
}

// Selection and the current row ------------------------------------------------------------

bool wxListMainWindow::HighlightLine(long row, bool on) {
    // Returns false and sends nothing when the row is out of range or already in that state, so
    // repeated calls send no duplicate events.
    if (row < 0 || row >= GetItemCount() || lines_[row].highlighted == on) return false;
    lines_[row].highlighted = on;
    RefreshLine(row);
    SendNotify(row, on ? wxEVT_LIST_ITEM_SELECTED : wxEVT_LIST_ITEM_DESELECTED);
    return true;
}

void wxListMainWindow::HighlightAll(bool on) {
    for (long row = 0; row < GetItemCount(); ++row) HighlightLine(row, on);
}

void wxListMainWindow::HighlightRange(long from, long to) {
    // Works in either order: from 7 to 3 selects rows 3 to 7, and rows outside the range keep
    // their selection.
    if (from > to) std::swap(from, to);
    for (long row = from; row <= to; ++row) HighlightLine(row, true);
}

void wxListMainWindow::ChangeCurrent(long row) {
    if (hasFocus_ && current_ < 0) Refresh();  // the ring leaves the body for the row
    current_ = row;
    // The focus event is sent for every change, including a change to -1.
    SendNotify(row, wxEVT_LIST_ITEM_FOCUSED);
}

// Events ------------------------------------------------------------------------------------

bool wxListMainWindow::OfferToOwner(wxEvent& event) {
    // A copy goes to the owner so the owner appears as source and id; true means a handler there
    // processed it, and the body then does nothing more.
    std::unique_ptr<wxEvent> copy(event.Clone());
    copy->SetEventObject(owner_);
    copy->SetId(owner_->GetId());
    return owner_->GetEventHandler()->ProcessEvent(*copy);
}

void wxListMainWindow::SendNotify(long row, wxEventType type, const wxPoint& point) {
    wxListEvent event(type, owner_->GetId());
    event.SetEventObject(owner_);
    event.m_itemIndex = row;
    // wxDefaultPosition means no point, and the event's point stays unset.
    if (point != wxDefaultPosition) event.m_pointDrag = point;
    // For row -1 and other rows outside the list, only the index is set.
    if (row >= 0 && row < GetItemCount()) {
        event.m_item.m_itemId = row;
        event.m_item.m_text = lines_[row].cells[0].text;
        event.m_item.m_data = lines_[row].cells[0].data;
        event.m_item.m_mask = wxLIST_MASK_TEXT | wxLIST_MASK_DATA;
    }
    owner_->GetEventHandler()->ProcessEvent(event);
}

void wxListMainWindow::OnPaint(wxPaintEvent&) {
    int width = 0, height = 0;
    GetClientSize(&width, &height);
    if (width <= 0 || height <= 0) {
        // A paint handler makes a wxPaintDC even when it draws nothing, as wxWidgets requires.
        wxPaintDC dc(this);
        return;
    }
    wxBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)));
    // A dirty body is laid out at the next idle time, which repaints it.
    if (freezeCount_ != 0 || dirty_) return;
    // PrepareDC applies the scroll offset, so everything drawn below uses unscrolled body
    // coordinates.
    PrepareDC(dc);
    DrawBody(dc, GetUpdateRegion());
}

void wxListMainWindow::DrawBody(wxDC& dc, const wxRegion& update) {
    dc.Clear();
    if (!lines_.empty()) DrawLines(dc, update);
    if (hasFocus_) DrawFocusRing(dc);
}

void wxListMainWindow::DrawLines(wxDC& dc, const wxRegion& update) {
    dc.SetFont(GetFont());

    // Only report view draws rows; in other views the body is just cleared.
    if (InReportView()) {
        long from = 0, to = -1;
        GetVisibleLinesRange(&from, &to);
        const bool ownerDrawn = owner_->HasFlag(OWNER_DRAW_STYLE);
        for (long row = from; row <= to; ++row) {
            const wxRect rect = GetLineRect(row);
            wxRect onScreen = rect;
            CalcScrolledPosition(rect.x, rect.y, &onScreen.x, &onScreen.y);
            // Rows outside the area to repaint are skipped; that test needs client coordinates,
            // hence onScreen, while drawing uses rect.
            if (update.Contains(onScreen) == wxOutRegion) continue;
            if (ownerDrawn) {
                // The same rectangle serves as the row area and the highlight area.
                owner_->OnDrawItem(static_cast<int>(row), &dc, rect, rect, lines_[row].highlighted);
            } else {
                DrawLineBuiltin(dc, row, rect, rect, lines_[row].highlighted);
            }
        }
        // Rules are drawn after the rows so that they lie on top of the fills.
        DrawRules(dc, from, to);
    }
}

// Where the keyboard is, at a glance: a ring two pixels wide in the text colour round the
// current row, which shows on a selected row's fill and on a plain one alike. Without a current
// row (an empty list, or no row chosen yet) the ring goes round the visible body.
void wxListMainWindow::DrawFocusRing(wxDC& dc) {
    wxRect ring;
    if (current_ >= 0 && current_ < GetItemCount()) {
        ring = GetLineRect(current_);
    } else {
        CalcUnscrolledPosition(0, 0, &ring.x, &ring.y);
        ring.SetSize(GetClientSize());
    }
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)));
    // The ring shrinks for small rectangles: a 3-pixel-high row gets a 1-pixel ring, so opposite
    // bands never overlap.
    const int width = std::min({kFocusRingWidth, ring.width / 2, ring.height / 2});
    dc.DrawRectangle(ring.x, ring.y, ring.width, width);
    // GetBottom and GetRight are the last pixel row and column, so the bottom and right bands
    // cover the rectangle's last `width` pixels.
    dc.DrawRectangle(ring.x, ring.GetBottom() - width + 1, ring.width, width);
    dc.DrawRectangle(ring.x, ring.y, width, ring.height);
    dc.DrawRectangle(ring.GetRight() - width + 1, ring.y, width, ring.height);
}

void wxListMainWindow::ScrollWindow(int dx, int dy, const wxRect* rect) {
    wxScrolledCanvas::ScrollWindow(dx, dy, rect);
    // The ring round the whole body would move with the rows and leave its old edges behind.
    if (hasFocus_ && current_ < 0) Refresh();
}

void wxListMainWindow::DrawLineBuiltin(wxDC& dc, long row, const wxRect& rect,
                                       const wxRect& highlightRect, bool highlighted) {
    const wxListLineData& line = lines_[row];
    // The first cell's attribute applies to the whole row.
    const wxListItemAttr* attr = line.cells[0].attr.get();
    bool fill = false;
    if (highlighted) {
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
        // A selected row uses the highlight text colour on the focused or unfocused brush; an
        // unselected row is filled only when its attribute gives a background.
        dc.SetBrush(hasFocus_ ? highlightBrush_ : highlightUnfocusedBrush_);
        fill = true;
    } else {
        dc.SetTextForeground(attr && attr->HasTextColour() ? attr->GetTextColour()
                                                           : owner_->GetForegroundColour());
        if (attr && attr->HasBackgroundColour()) {
            dc.SetBrush(wxBrush(attr->GetBackgroundColour()));
            fill = true;
        }
    }
    if (attr && attr->HasFont()) dc.SetFont(attr->GetFont());
    dc.SetPen(*wxTRANSPARENT_PEN);
    if (fill) dc.DrawRectangle(highlightRect);

    const int lineHeight = GetLineHeight();
    int x = rect.x;
    for (int col = 0; col < GetColumnCount(); ++col) {
        const int width = columns_[col].width;
        const wxListItemData* cell =
            col < static_cast<int>(line.cells.size()) ? &line.cells[col] : nullptr;
        if (cell && width > 8) {
            // Each cell is clipped to its column less 8 pixels, so long text never runs into the
            // next column.
            wxDCClipper clip(dc, wxRect(x, rect.y, width - 8, lineHeight));
            int textX = x;
            if (cell->image >= 0 && smallImages_) {
                int imageWidth = 0, imageHeight = 0;
                smallImages_->GetSize(cell->image, imageWidth, imageHeight);
                smallImages_->Draw(cell->image, dc, x, rect.y + (lineHeight - imageHeight) / 2,
                                   wxIMAGELIST_DRAW_TRANSPARENT);
                // Text starts 5 pixels after the image.
                textX += imageWidth + 5;
            }
            // The room left for text: a 100-pixel column with a 16-pixel image gives 100 - 21 - 8
            // = 71 pixels.
            const int room = width - (textX - x) - 8;
            const FittedText fitted =
                FitTextToWidth(cell->text, room, columns_[col].format,
                               [&dc](const wxString& s) { return dc.GetTextExtent(s).x; });
            // Empty text is measured as "H" so the vertical centring still has a height.
            const int textHeight = dc.GetTextExtent(fitted.shown.empty() ? "H" : fitted.shown).y;
            dc.DrawText(fitted.shown, textX + fitted.xOffset,
                        rect.y + (lineHeight - textHeight) / 2);
        }
        x += width;
    }
    // A row's own font is undone so the next row starts with the list's font.
    if (attr && attr->HasFont()) dc.SetFont(GetFont());
}

void wxListMainWindow::DrawRules(wxDC& dc, long from, long to) {
    const bool horizontal = HasFlag(wxLC_HRULES);
    const bool vertical = HasFlag(wxLC_VRULES);
    if (!horizontal && !vertical) return;
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DLIGHT), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    const int width = GetHeaderWidth();
    if (horizontal) {
        for (long row = from; row <= to; ++row) {
            const wxRect rect = GetLineRect(row);
            dc.DrawLine(0, rect.y, width, rect.y);
            // One line along the top of each row, plus one under the last visible row.
            if (row == to) dc.DrawLine(0, rect.GetBottom() + 1, width, rect.GetBottom() + 1);
        }
    }
    if (vertical && from <= to) {
        const int top = GetLineRect(from).y;
        const int bottom = GetLineRect(to).GetBottom();
        int x = 0;
        for (const auto& column : columns_) {
            x += column.width;
            // Drawn at x - 1, the last pixel column of each column, down to just below the last
            // visible row.
            dc.DrawLine(x - 1, top, x - 1, bottom + 1);
        }
    }
}

void wxListMainWindow::OnEraseBackground(wxEraseEvent& event) {
    // With rows, the painting clears its own buffer.
    if (lines_.empty()) event.Skip();
}

void wxListMainWindow::OnSize(wxSizeEvent& event) {
    RecalculatePositions();
    event.Skip();
}

void wxListMainWindow::OnIdle(wxIdleEvent& event) {
    // Idle time is where the changes marked by SetDirty get laid out and repainted.
    if (dirty_) RecalculatePositions();
    event.Skip();
}

void wxListMainWindow::OnSetFocus(wxFocusEvent& event) {
    if (OfferToOwner(event)) return;
    if (!hasFocus_) {
        // Focus changes only repaint; DrawBody draws the ring while hasFocus_ is set.
        hasFocus_ = true;
        RefreshFocusRing();
    }
}

void wxListMainWindow::OnKillFocus(wxFocusEvent& event) {
    if (OfferToOwner(event)) return;
    hasFocus_ = false;
    RefreshFocusRing();
}

void wxListMainWindow::RefreshFocusRing() {
    // Without a current row the ring surrounds the whole body, so all of it repaints; otherwise
    // only the selected and current rows do.
    if (current_ < 0 || current_ >= GetItemCount())
        Refresh();
    else
        RefreshSelected();
}

void wxListMainWindow::OnKeyDown(wxKeyEvent& event) {
    // A key-down event for the current row goes to the owner, then Skip lets the key go on to
    // OnChar.
    if (current_ >= 0) {
        wxListEvent notify(wxEVT_LIST_KEY_DOWN, owner_->GetId());
        notify.SetEventObject(owner_);
        notify.m_itemIndex = current_;
        notify.m_code = event.GetKeyCode();
        owner_->GetEventHandler()->ProcessEvent(notify);
    }
    event.Skip();
}

void wxListMainWindow::OnKeyUp(wxKeyEvent& event) { event.Skip(); }

void wxListMainWindow::MoveToLine(long row, const wxKeyEvent& event, bool selectWhenCurrent) {
    if (row < 0 || row >= GetItemCount()) return;
    if (row == current_) {
        // Home on the first row, End on the last...: the row becomes the only selected one.
        if (!selectWhenCurrent || (!IsSingleSel() && (event.ControlDown() || event.ShiftDown())))
            return;
        for (long other = 0; other < GetItemCount(); ++other) {
            if (other != row) HighlightLine(other, false);
        }
        HighlightLine(row, true);
        EnsureVisible(row);
        return;
    }
    const long old = current_;
    // A plain move selects only the new row; Shift adds the range from the old row to the new one;
    // Ctrl alone moves the current row without changing the selection.
    if (IsSingleSel() || !(event.ControlDown() || event.ShiftDown())) {
        HighlightAll(false);
        HighlightLine(row, true);
    } else if (event.ShiftDown()) {
        HighlightRange(old, row);
    }
    ChangeCurrent(row);
    RefreshLine(old);
    RefreshLine(row);
    EnsureVisible(row);
}

void wxListMainWindow::OnChar(wxKeyEvent& event) {
    if (OfferToOwner(event)) return;
    if (current_ < 0 || lines_.empty()) {
        event.Skip();
        return;
    }
    const long last = GetItemCount() - 1;
    // At least one row per page, so Page Up and Page Down still move before the first layout.
    const long page = std::max(1, linesPerPage_);
    switch (event.GetKeyCode()) {
        case WXK_UP:
            MoveToLine(std::max(0L, current_ - 1), event);
            break;
        case WXK_DOWN:
            MoveToLine(std::min(last, current_ + 1), event);
            break;
        case WXK_HOME:
            MoveToLine(0, event, true);
            break;
        case WXK_END:
            MoveToLine(last, event, true);
            break;
        case WXK_PAGEUP:
            MoveToLine(std::max(0L, current_ - page), event, true);
            break;
        case WXK_PAGEDOWN:
            MoveToLine(std::min(last, current_ + page), event, true);
            break;
        case WXK_LEFT:
        case WXK_RIGHT:
            // Report view swallows left and right; other views pass them on.
            if (!InReportView()) event.Skip();
            break;
        case WXK_SPACE:
            // Space activates the row in a single-selection list unless Ctrl is held; otherwise it
            // toggles the current row's selection.
            if (IsSingleSel() && !event.ControlDown()) {
                SendNotify(current_, wxEVT_LIST_ITEM_ACTIVATED);
            } else {
                HighlightLine(current_, !lines_[current_].highlighted);
            }
            break;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            SendNotify(current_, wxEVT_LIST_ITEM_ACTIVATED);
            break;
        case WXK_TAB:
            // Tab moves focus out of the list through the owner, backwards with Shift.
            owner_->Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward
                                               : wxNavigationKeyEvent::IsForward);
            break;
        default:
            event.Skip();
    }
}

void wxListMainWindow::OnMouse(wxMouseEvent& event) {
    // Focus is taken first, so a click takes focus even when the owner handles the click.
    if (event.LeftDown()) SetFocus();
    if (OfferToOwner(event)) return;
    // Wheel events go on to the scrolled window's own scrolling.
    if (event.GetWheelRotation() != 0 || event.GetEventType() == wxEVT_MOUSEWHEEL) {
        event.Skip();
        return;
    }
    // Without rows or a current row, only right-clicks are reported, with row -1.
    if (lines_.empty() || current_ < 0) {
        if (event.RightDown()) SendNotify(-1, wxEVT_LIST_ITEM_RIGHT_CLICK, event.GetPosition());
        event.Skip();
        return;
    }

    const long row = HitTestLine(event.GetPosition());

    // Sent once per press, after more than kDragThreshold pixels of movement: a 4-pixel move sends
    // begin-drag for the row under the press point, not for the current row.
    if (event.Dragging() && !dragSent_) {
        const wxPoint moved = event.GetPosition() - dragStart_;
        if (std::abs(moved.x) > kDragThreshold || std::abs(moved.y) > kDragThreshold) {
            dragSent_ = true;
            const long dragRow = HitTestLine(dragStart_);
            if (dragRow >= 0) {
                SendNotify(dragRow,
                           event.LeftIsDown() ? wxEVT_LIST_BEGIN_DRAG : wxEVT_LIST_BEGIN_RDRAG,
                           dragStart_);
            }
        }
        return;
    }
    if (event.ButtonDown()) {
        dragStart_ = event.GetPosition();
        dragSent_ = false;
    }
    // A release ends the press, so a later drag without a new press sends nothing.
    if (event.ButtonUp()) dragSent_ = true;

    if (row < 0) {
        // A click below the last row clears the selection.
        if (event.LeftDown() && !event.ControlDown() && !event.ShiftDown()) HighlightAll(false);
        if (event.RightDown()) SendNotify(-1, wxEVT_LIST_ITEM_RIGHT_CLICK, event.GetPosition());
        return;
    }

    if (event.LeftDown()) {
        const long old = current_;
        if (!IsSingleSel() && event.ControlDown()) {
            HighlightLine(row, !lines_[row].highlighted);
        } else if (!IsSingleSel() && event.ShiftDown()) {
            // Shift-click replaces the selection with the range from the current row to the
            // clicked one.
            HighlightAll(false);
            HighlightRange(old, row);
        } else {
            for (long other = 0; other < GetItemCount(); ++other) {
                if (other != row) HighlightLine(other, false);
            }
            HighlightLine(row, true);
        }
        // Clicking the current row changes only its selection.
        if (row != old) {
            ChangeCurrent(row);
            RefreshLine(old);
            RefreshLine(row);
        }
    } else if (event.LeftDClick()) {
        SendNotify(row, wxEVT_LIST_ITEM_ACTIVATED);
    } else if (event.RightDown()) {
        SendNotify(row, wxEVT_LIST_ITEM_RIGHT_CLICK, event.GetPosition());
    } else if (event.MiddleDown()) {
        SendNotify(row, wxEVT_LIST_ITEM_MIDDLE_CLICK, event.GetPosition());
    }
}

// ----------------------------------------------------------------------------------------
// wxListHeaderWindow

wxBEGIN_EVENT_TABLE(wxListHeaderWindow, wxWindow) EVT_PAINT(wxListHeaderWindow::OnPaint)
    EVT_MOUSE_EVENTS(wxListHeaderWindow::OnMouse) EVT_SET_FOCUS(wxListHeaderWindow::OnSetFocus)
        wxEND_EVENT_TABLE()

            wxListHeaderWindow::wxListHeaderWindow(wxGenericListCtrl* owner, wxListMainWindow* body,
                                                   wxWindowID id, const wxPoint& pos,
                                                   const wxSize& size)
    : wxWindow(owner, id, pos, size, 0, "wxlistctrlcolumntitles"), owner_(owner), body_(body) {
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
}

int wxListHeaderWindow::ScrollOffset() const {
    int viewX = 0, viewY = 0;
    body_->GetViewStart(&viewX, &viewY);
    // In pixels, using the same unit as the body's horizontal scroll bar.
    return viewX * kHorizontalScrollUnit;
}

void wxListHeaderWindow::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    const int height = GetClientSize().y;
    // Starts left of zero by the scroll offset so the titles stay above their columns when the
    // body scrolls sideways.
    int x = -ScrollOffset();
    for (const auto& column : body_->Columns()) {
        const wxRect cell(x, 0, column.width, height);
        wxRendererNative::Get().DrawHeaderButton(this, dc, cell, 0);
        // Titles are clipped to the column less 4 pixels on each side; columns of 8 pixels or less
        // show only the button.
        if (column.width > 8) {
            wxDCClipper clip(dc, wxRect(x + 4, 0, column.width - 8, height));
            const FittedText fitted =
                FitTextToWidth(column.text, column.width - 8, column.format,
                               [&dc](const wxString& s) { return dc.GetTextExtent(s).x; });
            const int textHeight = dc.GetTextExtent("Hg").y;
            dc.DrawText(fitted.shown, x + 4 + fitted.xOffset, (height - textHeight) / 2);
        }
        x += column.width;
    }
    const int width = GetClientSize().x;
    // A blank button fills the space to the right of the last column.
    if (x < width) {
        wxRendererNative::Get().DrawHeaderButton(this, dc, wxRect(x, 0, width - x, height), 0);
    }
}

int wxListHeaderWindow::ColumnBorderAt(int x) const {
    int right = -ScrollOffset();
    const auto& columns = body_->Columns();
    for (size_t col = 0; col < columns.size(); ++col) {
        right += columns[col].width;
        // Example: with columns 30 and 260 wide and no scroll, column 1's border is at x 290 and
        // grabs from 287 to 293; where two grips overlap, the earlier column wins.
        if (std::abs(x - right) <= kColumnBorderGrip) return static_cast<int>(col);
    }
    return -1;
}

int wxListHeaderWindow::ColumnAt(int x) const {
    int left = -ScrollOffset();
    const auto& columns = body_->Columns();
    for (size_t col = 0; col < columns.size(); ++col) {
        // Returns -1 past the last column, and the column events then carry -1.
        if (x >= left && x < left + columns[col].width) return static_cast<int>(col);
        left += columns[col].width;
    }
    return -1;
}

bool wxListHeaderWindow::SendColumnEvent(wxEventType type, int col, const wxPoint& point) {
    wxListEvent event(type, owner_->GetId());
    event.SetEventObject(owner_);
    event.m_col = col;
    event.m_pointDrag = point;
    if (col >= 0) {
        event.m_item.m_col = col;
        event.m_item.m_width = body_->GetColumnWidth(col);
    }
    owner_->GetEventHandler()->ProcessEvent(event);
    // A handler can veto the event, which IsAllowed reports; only the begin-drag caller acts on
    // it.
    return event.IsAllowed();
}

void wxListHeaderWindow::OnMouse(wxMouseEvent& event) {
    const int x = event.GetX();
    if (resizingColumn_ >= 0) {
        if (event.Dragging() || event.LeftUp()) {
            // The width is the pointer's x minus the column's left edge, at least kMinColumnWidth:
            // for a column starting at 30 with the pointer at 300, the width is 270.
            const int width = std::max(kMinColumnWidth, x - resizingColumnStart_);
            body_->SetColumnWidth(resizingColumn_, width);
            // The body is laid out at once so the rows follow the drag without waiting for idle
            // time.
            body_->RecalculatePositions();
            Refresh();
            if (event.LeftUp()) {
                // The capture taken at the press keeps the drag working outside the header until
                // the release.
                if (HasCapture()) ReleaseMouse();
                SendColumnEvent(wxEVT_LIST_COL_END_DRAG, resizingColumn_, event.GetPosition());
                resizingColumn_ = -1;
            } else {
                SendColumnEvent(wxEVT_LIST_COL_DRAGGING, resizingColumn_, event.GetPosition());
            }
        }
        return;
    }

    const int border = ColumnBorderAt(x);
    if (event.Moving()) {
        // The resize cursor shows only over a border's grip.
        SetCursor(border >= 0 ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
        return;
    }
    if (event.LeftDown() && border >= 0) {
        // A vetoed begin-drag leaves the column as it is.
        if (!SendColumnEvent(wxEVT_LIST_COL_BEGIN_DRAG, border, event.GetPosition())) return;
        resizingColumn_ = border;
        resizingColumnStart_ = -ScrollOffset();
        // The column's left edge in header coordinates: the negative scroll offset plus the widths
        // of the columns before it.
        for (int col = 0; col < border; ++col) resizingColumnStart_ += body_->GetColumnWidth(col);
        CaptureMouse();
        return;
    }
    if (event.LeftDown()) {
        SendColumnEvent(wxEVT_LIST_COL_CLICK, ColumnAt(x), event.GetPosition());
    } else if (event.RightDown()) {
        SendColumnEvent(wxEVT_LIST_COL_RIGHT_CLICK, ColumnAt(x), event.GetPosition());
    } else {
        event.Skip();
    }
}

// The header never keeps focus; it passes it on to the body.
void wxListHeaderWindow::OnSetFocus(wxFocusEvent&) { body_->SetFocus(); }

// ----------------------------------------------------------------------------------------
// wxGenericListCtrl

wxBEGIN_EVENT_TABLE(wxGenericListCtrl, wxControl) EVT_SIZE(wxGenericListCtrl::OnSize)
    wxEND_EVENT_TABLE()

        bool wxGenericListCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                       const wxSize& size, long style, const wxValidator& validator,
                                       const wxString& name) {
    // Cleared before wxControl::Create so DoLayout and the other members that test these pointers
    // see them unset until the windows exist.
    imageListNormal_ = imageListSmall_ = imageListState_ = nullptr;
    ownsImageListNormal_ = ownsImageListSmall_ = ownsImageListState_ = false;
    headerWin_ = nullptr;
    mainWin_ = nullptr;
    headerHeight_ = 0;

    if (!wxControl::Create(parent, id, pos, size, style, validator, name)) return false;

    // Only list style bits pass to the body, which adds both scroll bars, character input and no
    // border.
    const long listBits = style & (wxLC_MASK_TYPE | wxLC_MASK_ALIGN | wxLC_VRULES | wxLC_HRULES |
                                   wxLC_SINGLE_SEL | wxLC_NO_HEADER | wxLC_EDIT_LABELS);
    mainWin_ =
        new wxListMainWindow(this, wxID_ANY, wxPoint(0, 0), GetClientSize(),
                             listBits | wxHSCROLL | wxVSCROLL | wxWANTS_CHARS | wxBORDER_NONE);
    if (HasFlag(wxLC_REPORT)) {
        headerWin_ = new wxListHeaderWindow(this, mainWin_, wxID_ANY, wxPoint(0, 0),
                                            wxSize(GetClientSize().x, 20));
        // The header is made even when hidden, so headerWin_ exists in every report-view list;
        // HasVisibleHeader decides the layout.
        if (HasFlag(wxLC_NO_HEADER)) headerWin_->Hide();
        wxClientDC dc(headerWin_);
        dc.SetFont(headerWin_->GetFont());
        wxCoord width = 0, height = 0, descent = 0;
        dc.GetTextExtent("Hg", &width, &height, &descent);
        // Header height from the title font: text height plus descent plus 4 pixels.
        headerHeight_ = height + descent + 4;
    }
    DoLayout();
    return true;
}

wxGenericListCtrl::~wxGenericListCtrl() {
    if (ownsImageListNormal_) delete imageListNormal_;
    if (ownsImageListSmall_) delete imageListSmall_;
    if (ownsImageListState_) delete imageListState_;
}

bool wxGenericListCtrl::HasVisibleHeader() const {
    return headerWin_ && HasFlag(wxLC_REPORT) && !HasFlag(wxLC_NO_HEADER);
}

void wxGenericListCtrl::DoLayout() {
    if (!mainWin_) return;
    int width = 0, height = 0;
    GetClientSize(&width, &height);
    if (HasVisibleHeader()) {
        headerWin_->SetSize(0, 0, width, headerHeight_);
        // The body starts one pixel under the header and never gets a negative height.
        mainWin_->SetSize(0, headerHeight_ + 1, width, std::max(0, height - headerHeight_ - 1));
    } else {
        mainWin_->SetSize(0, 0, width, height);
    }
    mainWin_->RecalculatePositions();
}

void wxGenericListCtrl::OnSize(wxSizeEvent&) { DoLayout(); }

wxSize wxGenericListCtrl::DoGetBestClientSize() const { return wxSize(100, 80); }

void wxGenericListCtrl::DoFreeze() {
    if (mainWin_) mainWin_->Freeze();
    wxControl::DoFreeze();
}

void wxGenericListCtrl::DoThaw() {
    wxControl::DoThaw();
    if (mainWin_) mainWin_->Thaw();
}

long wxGenericListCtrl::InsertColumn(long col, const wxString& heading, int format, int width) {
    wxListItem item;
    item.m_mask = wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT | wxLIST_MASK_WIDTH;
    item.m_text = heading;
    item.m_format = static_cast<wxListColumnFormat>(format);
    item.m_width = width;
    return InsertColumn(col, item);
}

long wxGenericListCtrl::InsertColumn(long col, const wxListItem& info) {
    const long index = mainWin_->InsertColumn(col, info);
    // Column changes refresh the header, which paints from the body's columns.
    if (headerWin_) headerWin_->Refresh();
    return index;
}

bool wxGenericListCtrl::DeleteColumn(int col) {
    const bool done = mainWin_->DeleteColumn(col);
    if (headerWin_) headerWin_->Refresh();
    return done;
}

bool wxGenericListCtrl::GetColumn(int col, wxListItem& item) const {
    return mainWin_->GetColumn(col, item);
}

bool wxGenericListCtrl::SetColumn(int col, const wxListItem& item) {
    const bool done = mainWin_->SetColumn(col, item);
    if (headerWin_) headerWin_->Refresh();
    return done;
}

int wxGenericListCtrl::GetColumnCount() const { return mainWin_->GetColumnCount(); }

int wxGenericListCtrl::GetColumnWidth(int col) const { return mainWin_->GetColumnWidth(col); }

bool wxGenericListCtrl::SetColumnWidth(int col, int width) {
    const bool done = mainWin_->SetColumnWidth(col, width);
    if (headerWin_) headerWin_->Refresh();
    return done;
}

long wxGenericListCtrl::InsertItem(long index, const wxString& label) {
    wxListItem item;
    item.m_mask = wxLIST_MASK_TEXT;
    item.m_itemId = index;
    item.m_text = label;
    return InsertItem(item);
}

long wxGenericListCtrl::InsertItem(const wxListItem& info) { return mainWin_->InsertItem(info); }

bool wxGenericListCtrl::SetItem(wxListItem& info) { return mainWin_->SetItem(info); }

long wxGenericListCtrl::SetItem(long index, int col, const wxString& label, int imageId) {
    wxListItem item;
    item.m_mask = wxLIST_MASK_TEXT;
    item.m_itemId = index;
    item.m_col = col;
    item.m_text = label;
    if (imageId >= 0) {
        item.m_mask |= wxLIST_MASK_IMAGE;
        item.m_image = imageId;
    }
    // Only the text, and the image when one is given, are set.
    return mainWin_->SetItem(item);
}

bool wxGenericListCtrl::GetItem(wxListItem& info) const { return mainWin_->GetItem(info); }

// Sets only the data value of the row's cell 0, which FindItem and GetItemData read.
bool wxGenericListCtrl::SetItemPtrData(long row, wxUIntPtr data) {
    wxListItem item;
    item.m_mask = wxLIST_MASK_DATA;
    item.m_itemId = row;
    item.m_data = data;
    return mainWin_->SetItem(item);
}

wxUIntPtr wxGenericListCtrl::GetItemData(long row) const { return mainWin_->GetItemData(row); }

wxString wxGenericListCtrl::GetItemText(long row, int col) const {
    return mainWin_->GetItemText(row, col);
}

void wxGenericListCtrl::SetItemText(long row, const wxString& text) { SetItem(row, 0, text); }

long wxGenericListCtrl::FindItem(long start, wxUIntPtr data) {
    return mainWin_->FindItem(start, data);
}

bool wxGenericListCtrl::DeleteItem(long row) { return mainWin_->DeleteItem(row); }

bool wxGenericListCtrl::DeleteAllItems() { return mainWin_->DeleteAllItems(); }

int wxGenericListCtrl::GetItemCount() const { return mainWin_->GetItemCount(); }

bool wxGenericListCtrl::SetItemState(long row, long state, long stateMask) {
    return mainWin_->SetItemState(row, state, stateMask);
}

int wxGenericListCtrl::GetItemState(long row, long stateMask) const {
    return mainWin_->GetItemState(row, stateMask);
}

long wxGenericListCtrl::GetNextItem(long row, int geometry, int state) const {
    return mainWin_->GetNextItem(row, geometry, state);
}

int wxGenericListCtrl::GetSelectedItemCount() const { return mainWin_->GetSelectedItemCount(); }

bool wxGenericListCtrl::GetItemRect(long row, wxRect& rect) const {
    if (row < 0 || row >= GetItemCount()) return false;
    rect = mainWin_->GetLineRect(row);
    mainWin_->CalcScrolledPosition(rect.x, rect.y, &rect.x, &rect.y);
    // The body's position is added so the rectangle is relative to the control, below any visible
    // header.
    rect.y += mainWin_->GetPosition().y;
    return true;
}

int wxGenericListCtrl::GetCountPerPage() const { return mainWin_->GetCountPerPage(); }

long wxGenericListCtrl::GetTopItem() const {
    long from = 0, to = -1;
    mainWin_->GetVisibleLinesRange(&from, &to);
    // The top row is the first row of the visible range.
    return from;
}

void wxGenericListCtrl::RefreshItem(long row) { mainWin_->RefreshLine(row); }

void wxGenericListCtrl::RefreshItems(long from, long to) {
    for (long row = from; row <= to; ++row) mainWin_->RefreshLine(row);
}

bool wxGenericListCtrl::EnsureVisible(long row) { return mainWin_->EnsureVisible(row); }

bool wxGenericListCtrl::SortItems(wxListCtrlCompare compare, wxIntPtr data) {
    return mainWin_->SortItems(compare, data);
}

void wxGenericListCtrl::SetImageList(wxImageList* images, int which) {
    switch (which) {
        case wxIMAGE_LIST_NORMAL:
            // An owned old list is deleted; the new one is borrowed until AssignImageList marks it
            // owned.
            if (ownsImageListNormal_) delete imageListNormal_;
            imageListNormal_ = images;
            ownsImageListNormal_ = false;
            break;
        case wxIMAGE_LIST_SMALL:
            if (ownsImageListSmall_) delete imageListSmall_;
            imageListSmall_ = images;
            ownsImageListSmall_ = false;
            // Only the small list affects painting and row height.
            mainWin_->SetSmallImageList(images);
            break;
        case wxIMAGE_LIST_STATE:
            if (ownsImageListState_) delete imageListState_;
            imageListState_ = images;
            ownsImageListState_ = false;
            break;
    }
}

void wxGenericListCtrl::AssignImageList(wxImageList* images, int which) {
    // Same as SetImageList, after which the control owns the list and deletes it when it is
    // replaced or the control is destroyed.
    SetImageList(images, which);
    switch (which) {
        case wxIMAGE_LIST_NORMAL:
            ownsImageListNormal_ = true;
            break;
        case wxIMAGE_LIST_SMALL:
            ownsImageListSmall_ = true;
            break;
        case wxIMAGE_LIST_STATE:
            ownsImageListState_ = true;
            break;
    }
}

wxImageList* wxGenericListCtrl::GetImageList(int which) const {
    switch (which) {
        case wxIMAGE_LIST_NORMAL:
            return imageListNormal_;
        case wxIMAGE_LIST_SMALL:
            return imageListSmall_;
        case wxIMAGE_LIST_STATE:
            return imageListState_;
    }
    return nullptr;
}

void wxGenericListCtrl::SetFocus() {
    if (mainWin_) {
        mainWin_->SetFocus();
    } else {
        wxControl::SetFocus();
    }
}

bool wxGenericListCtrl::SetFont(const wxFont& font) {
    if (!wxControl::SetFont(font)) return false;
    if (mainWin_) {
        mainWin_->SetFont(font);
        mainWin_->SetSmallImageList(imageListSmall_);  // forgets the row height
    }
    return true;
}

bool wxGenericListCtrl::SetBackgroundColour(const wxColour& colour) {
    if (mainWin_) {
        mainWin_->SetBackgroundColour(colour);
        mainWin_->Refresh();
    }
    return wxControl::SetBackgroundColour(colour);
}

bool wxGenericListCtrl::SetForegroundColour(const wxColour& colour) {
    if (mainWin_) {
        mainWin_->SetForegroundColour(colour);
        mainWin_->Refresh();
    }
    return wxControl::SetForegroundColour(colour);
}

// Does nothing here; owner-drawn subclasses override it to paint each row.
void wxGenericListCtrl::OnDrawItem(int, wxDC*, const wxRect&, const wxRect&, bool) {}

wxColour wxGenericListCtrl::GetBackgroundColour() const {
    // Colours are read from the body, which is where painting takes them from.
    return mainWin_ ? mainWin_->wxWindow::GetBackgroundColour()
                    : wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
}

wxColour wxGenericListCtrl::GetForegroundColour() const {
    return mainWin_ ? mainWin_->wxWindow::GetForegroundColour()
                    : wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
}

// True while the body has focus; subclasses use it to choose the focused or the unfocused
// highlight.
bool wxGenericListCtrl::IsListFocused() const { return mainWin_ && mainWin_->HasListFocus(); }

}  // namespace MuleExtern
