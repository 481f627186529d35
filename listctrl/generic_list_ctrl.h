// A report-style list control of our own, with an owner-draw hook: created with the style bit
// OWNER_DRAW_STYLE, every visible row is painted by the virtual OnDrawItem instead of by the
// built-in row drawing. The body always paints through an off-screen buffer, and only the
// rows inside the repainted region.
//
// What enters: columns and rows (text, one pointer-sized data value per row, optional cell
// attributes), state changes, and the user's keys and mouse. What leaves: wxListEvents sent to
// the control's own event handler (and on to its parent, being command events), and paint.
// The control owns its body and header windows; image lists are owned only when assigned.
// GUI thread only; another thread may read GetItemCount and GetItemData while nothing changes
// the rows.
//
// Only report view is built. Icon views, list view, virtual lists, dragging columns to
// reorder them and in-place label editing are not used by the program and are left out.
#pragma once

#include <memory>
#include <vector>

#include <wx/brush.h>
#include <wx/control.h>
#include <wx/imaglist.h>
#include <wx/listbase.h>
#include <wx/scrolwin.h>

namespace MuleExtern {

// Rows of a control with this style are painted by OnDrawItem. (The bit shares its value with
// wxFULL_REPAINT_ON_RESIZE, which only makes the control repaint whole on resizing.)
constexpr long OWNER_DRAW_STYLE = 0x10000;

class wxGenericListCtrl;
class wxListHeaderWindow;

// One column: title, alignment, width and the geometry of its title cell.
class wxListHeaderData : public wxObject {
public:
    long mask = 0;
    int image = -1;
    wxString text;
    int format = wxLIST_FORMAT_LEFT;
    int width = 80;
    int x = 0, y = 0, height = 0;
    long state = 0;

    void SetItem(const wxListItem& item);
    void GetItem(wxListItem& item) const;
};
using wxListHeaderDataList = std::vector<wxListHeaderData>;

// One cell of a row. Only the data value of a row's first cell is used, as the row's data.
struct wxListItemData {
    wxString text;
    int image = -1;
    wxUIntPtr data = 0;
    std::unique_ptr<wxListItemAttr> attr;
};
using wxListItemDataList = std::vector<wxListItemData>;

// One row: its cells (at least one) and whether it is selected.
struct wxListLineData {
    wxListItemDataList cells = wxListItemDataList(1);
    bool highlighted = false;
};

// The scrolled body: rows, columns, selection, current row, painting, mouse and keyboard.
// Scrolls one row per step vertically and 15 pixels per step horizontally.
class wxListMainWindow : public wxScrolledCanvas {
public:
    wxListMainWindow(wxGenericListCtrl* owner, wxWindowID id, const wxPoint& pos,
                     const wxSize& size, long style);

    // Columns.
    long InsertColumn(long col, const wxListItem& item);
    bool DeleteColumn(int col);
    bool GetColumn(int col, wxListItem& item) const;
    bool SetColumn(int col, const wxListItem& item);
    int GetColumnCount() const { return static_cast<int>(columns_.size()); }
    int GetColumnWidth(int col) const;
    bool SetColumnWidth(int col, int width);
    const wxListHeaderDataList& Columns() const { return columns_; }
    int GetHeaderWidth();

    // Rows.
    long InsertItem(const wxListItem& item);
    bool SetItem(const wxListItem& item);
    bool GetItem(wxListItem& item) const;
    wxUIntPtr GetItemData(long row) const;
    wxString GetItemText(long row, int col) const;
    long FindItem(long start, wxUIntPtr data) const;
    bool DeleteItem(long row);
    bool DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(lines_.size()); }
    bool SetItemState(long row, long state, long stateMask);
    int GetItemState(long row, long stateMask) const;
    long GetNextItem(long start, int geometry, int state) const;
    int GetSelectedItemCount() const;
    bool SortItems(wxListCtrlCompare compare, wxIntPtr data);

    // Geometry and scrolling.
    int GetLineHeight();
    wxRect GetLineRect(long row);  // in scrolled (logical) coordinates
    void GetVisibleLinesRange(long* from, long* to);
    int GetCountPerPage() const { return linesPerPage_; }
    bool EnsureVisible(long row);
    void RefreshLine(long row);
    long HitTestLine(const wxPoint& clientPoint);

    // Lays rows and scroll bars out again after any change of rows, columns or image list;
    // runs at idle time or on a size change, and repaints unless told not to.
    void RecalculatePositions(bool noRefresh = false);
    bool IsDirty() const { return dirty_; }
    void SetDirty();

    void SetSmallImageList(wxImageList* images);
    long GetCurrent() const { return current_; }
    bool HasListFocus() const { return hasFocus_; }
    void Freeze() { ++freezeCount_; }
    void Thaw();

    // Draws the body (the contents of a paint, after the buffer has been opened and prepared
    // for scrolling) into dc: clears it, then draws the rows whose rectangles, in client
    // coordinates, meet the update region, the rules and the focus mark.
    void DrawBody(wxDC& dc, const wxRegion& update);

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnIdle(wxIdleEvent& event);

    void DrawLines(wxDC& dc, const wxRegion& update);
    void DrawFocusRing(wxDC& dc);
    void RefreshFocusRing();
    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override;
    void DrawLineBuiltin(wxDC& dc, long row, const wxRect& rect, const wxRect& highlightRect,
                         bool highlighted);
    void DrawRules(wxDC& dc, long from, long to);

    // True when the row's selection changed; sends the selected or deselected event then.
    bool HighlightLine(long row, bool on);
    void HighlightAll(bool on);
    void HighlightRange(long from, long to);
    void ChangeCurrent(long row);
    // Makes `row` current and selects it as the key's modifiers say; a row that is already
    // current changes nothing, unless selectWhenCurrent, when it becomes the only selected row.
    void MoveToLine(long row, const wxKeyEvent& event, bool selectWhenCurrent = false);
    void RefreshSelected();
    bool IsSingleSel() const { return HasFlag(wxLC_SINGLE_SEL); }
    bool InReportView() const { return HasFlag(wxLC_REPORT); }
    // Offers an event to the control's own handler first; true when the control took it.
    bool OfferToOwner(wxEvent& event);
    void SendNotify(long row, wxEventType type, const wxPoint& point = wxDefaultPosition);

    wxGenericListCtrl* owner_;
    std::vector<wxListLineData> lines_;
    wxListHeaderDataList columns_;
    long current_ = -1;
    bool dirty_ = true;
    wxImageList* smallImages_ = nullptr;
    int smallSpacing_ = 14;
    int lineHeight_ = 0;   // 0 = not computed yet
    int headerWidth_ = 0;  // 0 = recompute
    bool hasFocus_ = false;
    int freezeCount_ = 0;
    wxBrush highlightBrush_;
    wxBrush highlightUnfocusedBrush_;
    int linesPerPage_ = 0;

    // Mouse dragging from a row.
    wxPoint dragStart_;
    bool dragSent_ = true;

    wxDECLARE_EVENT_TABLE();
};

// The strip of column titles above the body. Click a title for the column-click events;
// drag a title's right border to resize the column.
class wxListHeaderWindow : public wxWindow {
public:
    wxListHeaderWindow(wxGenericListCtrl* owner, wxListMainWindow* body, wxWindowID id,
                       const wxPoint& pos, const wxSize& size);

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnSetFocus(wxFocusEvent& event);

    // The column whose right border lies within a few pixels of x, or -1.
    int ColumnBorderAt(int x) const;
    int ColumnAt(int x) const;
    int ScrollOffset() const;
    bool SendColumnEvent(wxEventType type, int col, const wxPoint& point);

    wxGenericListCtrl* owner_;
    wxListMainWindow* body_;
    int resizingColumn_ = -1;
    int resizingColumnStart_ = 0;

    wxDECLARE_EVENT_TABLE();
};

class wxGenericListCtrl : public wxControl {
public:
    wxGenericListCtrl() = default;
    wxGenericListCtrl(wxWindow* parent, wxWindowID id = wxID_ANY,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                      long style = wxLC_REPORT, const wxValidator& validator = wxDefaultValidator,
                      const wxString& name = "listCtrl") {
        Create(parent, id, pos, size, style, validator, name);
    }
    ~wxGenericListCtrl() override;

    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxLC_REPORT,
                const wxValidator& validator = wxDefaultValidator,
                const wxString& name = "listCtrl");

    // Columns. A negative width given at insertion becomes 80 pixels.
    long InsertColumn(long col, const wxString& heading, int format = wxLIST_FORMAT_LEFT,
                      int width = -1);
    long InsertColumn(long col, const wxListItem& info);
    bool DeleteColumn(int col);
    bool GetColumn(int col, wxListItem& item) const;
    bool SetColumn(int col, const wxListItem& item);
    int GetColumnCount() const;
    int GetColumnWidth(int col) const;
    bool SetColumnWidth(int col, int width);

    // Rows.
    long InsertItem(long index, const wxString& label);
    long InsertItem(const wxListItem& info);
    bool SetItem(wxListItem& info);
    long SetItem(long index, int col, const wxString& label, int imageId = -1);
    bool GetItem(wxListItem& info) const;
    bool SetItemData(long row, long data) {
        return SetItemPtrData(row, static_cast<wxUIntPtr>(data));
    }
    bool SetItemPtrData(long row, wxUIntPtr data);
    wxUIntPtr GetItemData(long row) const;
    wxString GetItemText(long row, int col = 0) const;
    void SetItemText(long row, const wxString& text);
    // First row after start (-1: from row 0) whose data equals data, or -1.
    long FindItem(long start, wxUIntPtr data);
    bool DeleteItem(long row);
    bool DeleteAllItems();
    int GetItemCount() const;
    bool SetItemState(long row, long state, long stateMask);
    int GetItemState(long row, long stateMask) const;
    long GetNextItem(long row, int geometry = wxLIST_NEXT_ALL,
                     int state = wxLIST_STATE_DONTCARE) const;
    int GetSelectedItemCount() const;
    bool GetItemRect(long row, wxRect& rect) const;
    int GetCountPerPage() const;
    long GetTopItem() const;
    void RefreshItem(long row);
    void RefreshItems(long from, long to);
    bool EnsureVisible(long row);
    bool SortItems(wxListCtrlCompare compare, wxIntPtr data);

    // Image lists (wxIMAGE_LIST_NORMAL, _SMALL, _STATE); assigned ones are owned.
    void SetImageList(wxImageList* images, int which);
    void AssignImageList(wxImageList* images, int which);
    wxImageList* GetImageList(int which) const;

    // Keyboard focus goes to the body, which handles the keys.
    void SetFocus() override;
    bool SetFont(const wxFont& font) override;
    bool SetBackgroundColour(const wxColour& colour) override;
    bool SetForegroundColour(const wxColour& colour) override;

    // The owner-draw hook: paints one whole row into dc. rect is the row rectangle,
    // highlightRect the area of its selection (the same in report view), both in dc's logical
    // coordinates. Painting state left in dc is what the next row finds.
    virtual void OnDrawItem(int row, wxDC* dc, const wxRect& rect, const wxRect& highlightRect,
                            bool highlighted);
    // The body's colours (a default colour before the body exists).
    virtual wxColour GetBackgroundColour() const;
    virtual wxColour GetForegroundColour() const;
    virtual bool IsListFocused() const;

    wxListMainWindow* GetMainWindow() const { return mainWin_; }
    wxListHeaderWindow* GetHeaderWindow() const { return headerWin_; }
    int HeaderHeight() const { return headerHeight_; }

protected:
    void DoFreeze() override;
    void DoThaw() override;
    wxSize DoGetBestClientSize() const override;

private:
    void OnSize(wxSizeEvent& event);
    void DoLayout();
    bool HasVisibleHeader() const;

    wxImageList* imageListNormal_ = nullptr;
    wxImageList* imageListSmall_ = nullptr;
    wxImageList* imageListState_ = nullptr;
    bool ownsImageListNormal_ = false;
    bool ownsImageListSmall_ = false;
    bool ownsImageListState_ = false;
    wxListHeaderWindow* headerWin_ = nullptr;
    wxListMainWindow* mainWin_ = nullptr;
    int headerHeight_ = 0;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace MuleExtern
