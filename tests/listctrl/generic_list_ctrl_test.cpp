/*
 * Drives a wxGenericListCtrl that sits in a fixture frame, using its public calls, synthetic keys
 * and mouse events, and off-screen painting. It checks row order, where the current row goes after
 * insertions and deletions, sorting, scrolling, selection by keys and clicks, and owner drawing.
 * RecordingList overrides the drawing hook to log each row it paints and fill that row red, so a
 * pixel that is not red was drawn by the control itself. EventLog binds the list events and notes
 * the row count at the moment each one arrives. Several tests call RecalculatePositions first,
 * because only after that layout pass is row 0 current.
 */
#include "listctrl/generic_list_ctrl.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/listctrl/list_test_support.h"

namespace {

using MuleExtern::OWNER_DRAW_STYLE;
using MuleExtern::wxGenericListCtrl;

// A list whose rows are painted by the hook: records every call and fills the row red.
class RecordingList : public wxGenericListCtrl {
public:
    // One call of the drawing hook: the row painted, its rectangle, its highlight rectangle and
    // whether it was drawn as highlighted.
    struct Call {
        int row;
        wxRect rect, highlightRect;
        bool highlighted;
    };

    RecordingList(wxWindow* parent, long style)
        : wxGenericListCtrl(parent, wxID_ANY, wxPoint(0, 0), wxSize(400, 200), style) {}

    // Records the call and then fills the row's rectangle red with no outline, so pixel checks can
    // tell the row's own colour from anything the control draws over it, such as the focus ring.
    void OnDrawItem(int row, wxDC* dc, const wxRect& rect, const wxRect& highlightRect,
                    bool highlighted) override {
        calls.push_back({row, rect, highlightRect, highlighted});
        dc->SetPen(*wxTRANSPARENT_PEN);
        dc->SetBrush(*wxRED_BRUSH);
        dc->DrawRectangle(rect);
    }

    // Hook calls in drawing order; tests clear it between paints that they compare.
    std::vector<Call> calls;
};

// Collects the list events the control sends, with the row count at the moment each arrived.
struct EventLog {
    // One received event: its type, the row index it carries and the list's row count when it was
    // dispatched.
    struct Entry {
        wxEventType type;
        long index;
        int rowsThen;
    };
    // Binds one handler per event type; each handler calls Skip so the control still does its own
    // handling after the event is logged.
    void Attach(wxGenericListCtrl* list) {
        for (const wxEventTypeTag<wxListEvent>& type :
             {wxEVT_LIST_DELETE_ITEM, wxEVT_LIST_DELETE_ALL_ITEMS, wxEVT_LIST_INSERT_ITEM,
              wxEVT_LIST_ITEM_FOCUSED, wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_DESELECTED}) {
            list->Bind(type, [this, list](wxListEvent& event) {
                // The row count is read during dispatch, which lets the deletion test see that a
                // row is still present while its delete event is sent.
                entries.push_back({event.GetEventType(), event.GetIndex(), list->GetItemCount()});
                event.Skip();
            });
        }
    }
    // Counts logged entries of one type; the bool comparison adds 0 or 1 per entry.
    int Count(wxEventType type) const {
        int n = 0;
        for (const auto& e : entries) n += e.type == type;
        return n;
    }
    std::vector<Entry> entries;
};

// Two columns of 120 and 60 pixels, so a full row is 180 pixels wide in the geometry and pixel
// checks.
void AddColumns(wxGenericListCtrl* list) {
    list->InsertColumn(0, "name", wxLIST_FORMAT_LEFT, 120);
    list->InsertColumn(1, "size", wxLIST_FORMAT_LEFT, 60);
}

// Appends rows and tags row i with data 100 + i, so four rows carry 100..103, which the sort test
// then expects in reverse.
void AddRows(wxGenericListCtrl* list, int count) {
    for (int i = 0; i < count; ++i) {
        // InsertItem returns the index the row landed at, and that index is used for its data.
        const long row = list->InsertItem(list->GetItemCount(), wxString::Format("row %d", i));
        list->SetItemPtrData(row, static_cast<wxUIntPtr>(100 + i));
    }
}

using GenericListTest = ListFrameTest;

TEST_F(GenericListTest, RowsKeepInsertionOrderAndFindItemScansTheData) {
    auto* list =
        new wxGenericListCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 200), wxLC_REPORT);
    AddColumns(list);
    // Asks for a width of -1, which the control is expected to turn into 80.
    list->InsertColumn(2, "auto", wxLIST_FORMAT_LEFT, -1);
    EXPECT_EQ(list->GetColumnWidth(2), 80);

    EventLog log;
    log.Attach(list);
    list->InsertItem(0, "b");
    list->InsertItem(99, "c");  // beyond the end: appended
    // Inserting at 0 pushes "b" and "c" down one row each, giving a, b, c.
    list->InsertItem(0, "a");
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(0), "a");
    EXPECT_EQ(list->GetItemText(1), "b");
    EXPECT_EQ(list->GetItemText(2), "c");
    EXPECT_EQ(log.Count(wxEVT_LIST_INSERT_ITEM), 3);

    list->SetItemPtrData(0, 7);
    list->SetItemPtrData(1, 8);
    list->SetItemPtrData(2, 7);
    // A start of -1 scans from row 0, so the first row holding 7 is found.
    EXPECT_EQ(list->FindItem(-1, 7), 0);
    EXPECT_EQ(list->FindItem(0, 7), 2);  // the scan starts after the given row
    EXPECT_EQ(list->FindItem(-1, 8), 1);
    // No row holds 9, so the result is -1.
    EXPECT_EQ(list->FindItem(-1, 9), -1);
    EXPECT_EQ(list->GetItemData(1), 8u);
}

TEST_F(GenericListTest, DeletionMovesTheCurrentRowByItsRule) {
    // Each case starts from four rows, 0..3: the row made current, the row deleted and the row
    // expected to be current afterwards.
    const struct {
        const char* what;
        long current, deleted, wantCurrent;
    } cases[] = {
        {"current row deleted, not the last: the next row takes its place", 1, 1, 1},
        {"current row deleted, the last: moves up", 3, 3, 2},
        {"a row above the current one deleted: moves up with its row", 2, 0, 1},
        {"a row below deleted: stays", 1, 3, 1},
        {"a row outside the list: nothing happens", 1, 9, 1},
    };
    // A fresh list for each case, so one deletion never shifts the rows of the next case.
    for (const auto& c : cases) {
        auto* list =
            new wxGenericListCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 200), wxLC_REPORT);
        AddColumns(list);
        AddRows(list, 4);
        list->SetItemState(c.current, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        EventLog log;
        // The log is attached after the rows exist, so only the events of the deletion itself are
        // counted.
        log.Attach(list);
        list->DeleteItem(c.deleted);
        EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), c.wantCurrent)
            << c.what;
        // Row 9 is outside 0..3, so the list keeps its 4 rows and no delete event is checked.
        EXPECT_EQ(list->GetItemCount(), c.deleted < 4 ? 3 : 4) << c.what;
        if (c.deleted < 4) {
            // The event comes while the row is still there.
            ASSERT_EQ(log.Count(wxEVT_LIST_DELETE_ITEM), 1) << c.what;
            EXPECT_EQ(log.entries.front().index, c.deleted) << c.what;
            EXPECT_EQ(log.entries.front().rowsThen, 4) << c.what;
        }
        // Deleted while the log is still in scope, because the bound handlers refer to it.
        delete list;
    }

    // The only row, current and deleted: no current row is left.
    auto* single =
        new wxGenericListCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 200), wxLC_REPORT);
    // No columns are needed for the current-row bookkeeping.
    AddRows(single, 1);
    single->SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    single->DeleteItem(0);
    EXPECT_EQ(single->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), -1);
}

TEST_F(GenericListTest, InsertingAboveTheCurrentRowMovesItDown) {
    auto* list =
        new wxGenericListCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 200), wxLC_REPORT);
    AddRows(list, 3);
    list->SetItemState(1, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    // Inserting at row 1 pushes the current row 1 down to 2.
    list->InsertItem(1, "new");
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), 2);
    // Row 3 lies below the current row 2, so the current row stays where it is.
    list->InsertItem(3, "after");
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), 2);
}

TEST_F(GenericListTest, DeleteAllItemsSendsOneEventAndLayoutMakesRowZeroCurrent) {
    auto* list =
        new wxGenericListCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 200), wxLC_REPORT);
    AddColumns(list);
    EventLog log;
    log.Attach(list);
    list->DeleteAllItems();  // empty: nothing
    EXPECT_EQ(log.Count(wxEVT_LIST_DELETE_ALL_ITEMS), 0);

    AddRows(list, 3);
    // Adding rows alone leaves no current row.
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), -1);
    // The layout pass is the step that makes row 0 current.
    list->GetMainWindow()->RecalculatePositions();
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), 0);

    // Clearing three rows sends a single delete-all event and no per-row delete events.
    list->DeleteAllItems();
    EXPECT_EQ(log.Count(wxEVT_LIST_DELETE_ALL_ITEMS), 1);
    EXPECT_EQ(log.Count(wxEVT_LIST_DELETE_ITEM), 0);
    EXPECT_EQ(list->GetItemCount(), 0);
}

int wxCALLBACK CompareDescending(wxIntPtr a, wxIntPtr b, wxIntPtr) {
    return a < b ? 1 : (a > b ? -1 : 0);
}

TEST_F(GenericListTest, SortItemsOrdersByTheCallbackAndResetsSelection) {
    auto* list =
        new wxGenericListCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 200), wxLC_REPORT);
    AddColumns(list);
    AddRows(list, 4);  // data 100..103
    // Row 1 is selected and current beforehand, so the test can see the sort clear both.
    list->SetItemState(1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    EventLog log;
    log.Attach(list);
    list->SortItems(CompareDescending, 0);
    for (long row = 0; row < 4; ++row) {
        // Row r holds data 103 - r and text "row (3 - r)", so each row's text moves together with
        // its data.
        EXPECT_EQ(list->GetItemData(row), static_cast<wxUIntPtr>(103 - row));
        EXPECT_EQ(list->GetItemText(row), wxString::Format("row %ld", 3 - row));
    }
    EXPECT_EQ(list->GetSelectedItemCount(), 0);
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), -1);
    ASSERT_EQ(log.Count(wxEVT_LIST_ITEM_FOCUSED), 1);
    // The sort reports the loss of the current row with a focus event for index -1.
    EXPECT_EQ(log.entries.back().index, -1);
}

TEST_F(GenericListTest, RowsSitOneLineHeightApartAndScrollOneRowPerStep) {
    // No header, so the body's rows start at y = 0 and the row rectangles can be computed
    // directly.
    auto* list = new wxGenericListCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 100),
                                       wxLC_REPORT | wxLC_NO_HEADER);
    AddColumns(list);
    AddRows(list, 20);
    auto* body = list->GetMainWindow();
    body->RecalculatePositions(true);
    const int lineHeight = body->GetLineHeight();
    // A row is the height of the text "H" plus 4 pixels.
    EXPECT_EQ(lineHeight, body->GetTextExtent("H").y + 4);
    // Row 3 starts at 3 × lineHeight and is as wide as the two columns (120 + 60 = 180), not the
    // client width.
    EXPECT_EQ(body->GetLineRect(3), wxRect(0, 3 * lineHeight, 180, lineHeight));

    // Whole rows that fit in the body. If the body were 100 pixels high and rows 20 pixels, this
    // would be 5, and EnsureVisible(10) would then put row 6 at the top.
    const int perPage = body->GetClientSize().y / lineHeight;
    ASSERT_GT(perPage, 1);
    EXPECT_EQ(list->GetCountPerPage(), perPage);
    EXPECT_EQ(list->GetTopItem(), 0);
    list->EnsureVisible(10);
    EXPECT_EQ(list->GetTopItem(), 10 - perPage + 1);  // scrolled just far enough
    // Row 2 is above the view, so the list scrolls up until row 2 is the top row.
    list->EnsureVisible(2);
    EXPECT_EQ(list->GetTopItem(), 2);
}

TEST_F(GenericListTest, KeysMoveTheCurrentRowAndTheSelection) {
    auto* list =
        new wxGenericListCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 200), wxLC_REPORT);
    AddColumns(list);
    AddRows(list, 5);
    list->GetMainWindow()->RecalculatePositions(true);  // row 0 becomes current

    // TypeKey returns whether the body took the key. Down from row 0 moves to row 1 and selects
    // only that row.
    EXPECT_TRUE(TypeKey(list, WXK_DOWN));
    EXPECT_EQ(CurrentRow(list), 1);
    EXPECT_EQ(SelectedRows(list), std::vector<long>{1});
    TypeKey(list, WXK_DOWN, false, true);  // Shift extends
    TypeKey(list, WXK_DOWN, false, true);
    EXPECT_EQ(CurrentRow(list), 3);
    EXPECT_EQ(SelectedRows(list), (std::vector<long>{1, 2, 3}));
    TypeKey(list, WXK_UP, true);  // Control moves only the current row
    EXPECT_EQ(CurrentRow(list), 2);
    EXPECT_EQ(SelectedRows(list), (std::vector<long>{1, 2, 3}));
    TypeKey(list, WXK_SPACE, true);  // toggles the current row
    EXPECT_EQ(SelectedRows(list), (std::vector<long>{1, 3}));
    // A plain End jumps to the last row and replaces the selection {1, 3} with that row alone.
    TypeKey(list, WXK_END);
    EXPECT_EQ(CurrentRow(list), 4);
    EXPECT_EQ(SelectedRows(list), std::vector<long>{4});
    TypeKey(list, WXK_HOME);
    EXPECT_EQ(CurrentRow(list), 0);
    EXPECT_EQ(SelectedRows(list), std::vector<long>{0});
    // A plain letter is not taken by the generic list.
    EXPECT_FALSE(TypeKey(list, 'x'));  // other keys are passed on
}

// Home, End, Page Up and Page Down on the row they lead to anyway: that row alone becomes
// selected (Up and Down, and keys held with Control or Shift, leave the selection alone then).
TEST_F(GenericListTest, KeysThatStayOnTheCurrentRowSelectItAlone) {
    auto* list =
        new wxGenericListCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 200), wxLC_REPORT);
    AddColumns(list);
    AddRows(list, 5);
    list->GetMainWindow()->RecalculatePositions(true);
    // Making a row current does not change which rows are selected.
    auto makeCurrent = [list](long row) {
        list->SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    };
    // Each case gives the key, the row made current before it (the row the key would lead to
    // anyway), whether Control is held, and the selection expected afterwards.
    const struct {
        int code;
        long current;
        bool control;
        std::vector<long> want;
    } cases[] = {
        {WXK_HOME, 0, false, {0}},       {WXK_END, 4, false, {4}},
        {WXK_PAGEUP, 0, false, {0}},     {WXK_PAGEDOWN, 4, false, {4}},
        {WXK_HOME, 0, true, {0, 2, 4}},  {WXK_UP, 0, false, {0, 2, 4}},
        {WXK_DOWN, 4, false, {0, 2, 4}},
    };
    for (const auto& c : cases) {
        makeCurrent(c.current);
        // Rows 0, 2 and 4 are selected before each key, so the result shows whether the key
        // replaced the selection or left it alone.
        for (long row : {0, 1, 2, 3, 4}) {
            const bool on = row % 2 == 0;
            list->SetItemState(row, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        }
        TypeKey(list, c.code, c.control);
        EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), c.current)
            << c.code;
        EXPECT_EQ(SelectedRows(list), c.want) << c.code << (c.control ? " with Control" : "");
    }
}

using ClickEvent = std::pair<wxEventType, long>;
// Builds the (event type, row) pair compared against the clicks the handlers record.
ClickEvent Clicked(wxEventType type, long row) { return {type, row}; }

// Sends a mouse event to the body at the middle of a row (or below the rows).
bool Click(wxGenericListCtrl* list, wxEventType type, long row, bool control = false,
           bool shift = false) {
    auto* body = list->GetMainWindow();
    wxMouseEvent event(type);
    // x = 20 lies inside the first column.
    event.m_x = 20;
    // Aims at the middle of the row. Row 2 with 20-pixel rows gives 2 × 20 + 10 = 50; with no
    // header, row 7 of a five-row list falls below the last row.
    event.m_y = static_cast<int>(row) * body->GetLineHeight() + body->GetLineHeight() / 2;
    event.SetControlDown(control);
    event.SetShiftDown(shift);
    event.SetEventObject(body);
    // Returns whether any handler took the mouse event.
    return body->GetEventHandler()->ProcessEvent(event);
}

TEST_F(GenericListTest, ClicksSelectRowsAndSendTheirEvents) {
    // No header, so the y that Click computes lines up with the rows from y = 0.
    auto* list = new wxGenericListCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 200),
                                       wxLC_REPORT | wxLC_NO_HEADER);
    AddColumns(list);
    std::vector<ClickEvent> clicks;
    for (const wxEventTypeTag<wxListEvent>& type :
         {wxEVT_LIST_ITEM_RIGHT_CLICK, wxEVT_LIST_ITEM_ACTIVATED, wxEVT_LIST_ITEM_MIDDLE_CLICK}) {
        // These handlers do not call Skip; they only record the type and the row index.
        list->Bind(type, [&clicks](wxListEvent& event) {
            clicks.emplace_back(event.GetEventType(), event.GetIndex());
        });
    }
    Click(list, wxEVT_RIGHT_DOWN, 0);  // an empty list still reports the right click
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks.back(), Clicked(wxEVT_LIST_ITEM_RIGHT_CLICK, -1L));

    AddRows(list, 5);
    list->GetMainWindow()->RecalculatePositions(true);

    Click(list, wxEVT_LEFT_DOWN, 2);
    EXPECT_EQ(SelectedRows(list), std::vector<long>{2});
    EXPECT_EQ(CurrentRow(list), 2);
    Click(list, wxEVT_LEFT_DOWN, 4, true);  // Control adds
    EXPECT_EQ(SelectedRows(list), (std::vector<long>{2, 4}));
    EXPECT_EQ(CurrentRow(list), 4);
    // Shift selects the range from the current row 4 to row 1, and row 1 becomes current.
    Click(list, wxEVT_LEFT_DOWN, 1, false, true);  // Shift selects from the current row
    EXPECT_EQ(SelectedRows(list), (std::vector<long>{1, 2, 3, 4}));
    EXPECT_EQ(CurrentRow(list), 1);
    Click(list, wxEVT_LEFT_DOWN, 4, true);  // Control toggles
    EXPECT_EQ(SelectedRows(list), (std::vector<long>{1, 2, 3}));
    // y for row 7 is below the five rows, so the whole selection is cleared.
    Click(list, wxEVT_LEFT_DOWN, 7);  // below the rows: the selection goes
    EXPECT_TRUE(SelectedRows(list).empty());

    // Right-down, left double click and middle-down each send their list event, carrying the row
    // under the pointer.
    Click(list, wxEVT_RIGHT_DOWN, 3);
    Click(list, wxEVT_LEFT_DCLICK, 2);
    Click(list, wxEVT_MIDDLE_DOWN, 0);
    ASSERT_EQ(clicks.size(), 4u);
    EXPECT_EQ(clicks[1], Clicked(wxEVT_LIST_ITEM_RIGHT_CLICK, 3L));
    EXPECT_EQ(clicks[2], Clicked(wxEVT_LIST_ITEM_ACTIVATED, 2L));
    EXPECT_EQ(clicks[3], Clicked(wxEVT_LIST_ITEM_MIDDLE_CLICK, 0L));
}

TEST_F(GenericListTest, OwnerDrawnBodyCallsTheHookForRowsInTheRegionOnly) {
    auto* list = new RecordingList(frame, wxLC_REPORT | wxLC_NO_HEADER | OWNER_DRAW_STYLE);
    list->GetMainWindow()->RecalculatePositions(true);
    // The first paint happens before any columns or rows exist.
    const wxImage empty = PaintBody(list);
    EXPECT_TRUE(list->calls.empty());  // an empty list only clears
    // With no rows, the body shows only the list-box background colour.
    EXPECT_EQ(Hex(PixelAt(empty, 5, 5)), Hex(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)));

    AddColumns(list);
    AddRows(list, 3);
    // Only row 1 is selected, so only its hook call should report highlighted.
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    PaintBody(list);
    ASSERT_EQ(list->calls.size(), 3u);
    auto* body = list->GetMainWindow();
    const int lineHeight = body->GetLineHeight();
    for (int row = 0; row < 3; ++row) {
        const auto& call = list->calls[row];
        EXPECT_EQ(call.row, row);
        // The row spans the columns (120 + 60), not the client width.
        EXPECT_EQ(call.rect, wxRect(0, row * lineHeight, 180, lineHeight));
        // The highlight rectangle is the same as the row rectangle.
        EXPECT_EQ(call.highlightRect, call.rect);
        EXPECT_EQ(call.highlighted, row == 1);
    }

    // A repaint of the second row alone draws only that row.
    list->calls.clear();
    // A direct draw into a separate bitmap, so the region, not a full repaint, decides which rows
    // are drawn.
    wxBitmap bitmap(400, 200);
    wxMemoryDC dc(bitmap);
    body->PrepareDC(dc);
    // A 2-pixel strip starting one pixel below row 1's top lies entirely inside row 1.
    body->DrawBody(dc, wxRegion(0, lineHeight + 1, 400, 2));
    ASSERT_EQ(list->calls.size(), 1u);
    EXPECT_EQ(list->calls[0].row, 1);
}

// The keyboard's place shows clearly: a ring two pixels wide round the current row while the
// list has the focus, round the whole body when there is no row to ring, and none without focus.
TEST_F(GenericListTest, FocusRingIsDrawnRoundTheCurrentRowOnlyWhileFocused) {
    auto* list = new RecordingList(frame, wxLC_REPORT | wxLC_NO_HEADER | OWNER_DRAW_STYLE);
    AddColumns(list);
    AddRows(list, 3);
    list->SetItemState(1, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    const int lineHeight = list->GetMainWindow()->GetLineHeight();
    // top and bottom are row 1's first and last pixel lines; middle is its vertical centre.
    const int top = lineHeight, bottom = 2 * lineHeight - 1, middle = top + lineHeight / 2;
    const wxColour ring = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    // The two leftmost (0, 1) and two rightmost (178, 179) pixels of the 180-pixel row at
    // mid-height, plus the two top and two bottom lines at x = 50, which together trace a ring two
    // pixels wide.
    const std::vector<wxPoint> ringPixels = {{0, middle},      {1, middle}, {178, middle},
                                             {179, middle},    {50, top},   {50, top + 1},
                                             {50, bottom - 1}, {50, bottom}};

    // Without focus, these pixels keep the row's red fill.
    const wxImage unfocused = PaintBody(list);
    for (const wxPoint& p : ringPixels)
        EXPECT_EQ(Hex(PixelAt(unfocused, p.x, p.y)), Hex(*wxRED)) << p.x << "," << p.y;

    // Delivers a set-focus event to the body, just as the toolkit would.
    SendFocus(list, true);
    EXPECT_TRUE(list->IsListFocused());
    const wxImage focused = PaintBody(list);
    for (const wxPoint& p : ringPixels)
        EXPECT_EQ(Hex(PixelAt(focused, p.x, p.y)), Hex(ring)) << p.x << "," << p.y;
    // Just inside the ring, the row's own red fill shows.
    EXPECT_EQ(Hex(PixelAt(focused, 2, middle)), Hex(*wxRED));  // inside stays the row's
    EXPECT_EQ(Hex(PixelAt(focused, 50, top + 2)), Hex(*wxRED));
    // Row 0 is not current, so its left edge stays red.
    EXPECT_EQ(Hex(PixelAt(focused, 0, lineHeight / 2)), Hex(*wxRED));  // other rows: no ring

    // An empty list that has the focus rings its body.
    list->DeleteAllItems();
    // The list still has the focus here, so the ring goes round the whole body.
    const wxImage empty = PaintBody(list);
    const wxSize body = list->GetMainWindow()->GetClientSize();
    const wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
    // The left edge, the second-to-last column, the second line and the last line of the body.
    for (const wxPoint& p : {wxPoint(0, body.y / 2), wxPoint(body.x - 2, body.y / 2),
                             wxPoint(body.x / 2, 1), wxPoint(body.x / 2, body.y - 1)})
        EXPECT_EQ(Hex(PixelAt(empty, p.x, p.y)), Hex(ring)) << p.x << "," << p.y;
    EXPECT_EQ(Hex(PixelAt(empty, body.x / 2, body.y / 2)), Hex(background));

    SendFocus(list, false);
    EXPECT_FALSE(list->IsListFocused());
    // After losing focus, the body's edge is plain background again.
    EXPECT_EQ(Hex(PixelAt(PaintBody(list), 0, body.y / 2)), Hex(background));
}

TEST_F(GenericListTest, BuiltInDrawingKeepsTextInsideItsColumn) {
    auto* list = new wxGenericListCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 200),
                                       wxLC_REPORT | wxLC_NO_HEADER);
    // A 60-pixel first column, narrow enough that the long text below must be cut off.
    list->InsertColumn(0, "name", wxLIST_FORMAT_LEFT, 60);
    list->InsertColumn(1, "size", wxLIST_FORMAT_LEFT, 60);
    // Text far wider than 60 pixels.
    list->InsertItem(0, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    const wxImage image = PaintBody(list);
    const int lineHeight = list->GetMainWindow()->GetLineHeight();
    const wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
    bool inkInCell = false;
    for (int y = 0; y < lineHeight; ++y) {
        // Some ink is expected within the first 52 pixels of the column.
        for (int x = 0; x < 52; ++x) inkInCell |= Hex(PixelAt(image, x, y)) != Hex(background);
        // The last 8 pixels of the column and the next column stay clear.
        for (int x = 52; x < 120; ++x) {
            ASSERT_EQ(Hex(PixelAt(image, x, y)), Hex(background)) << x << "," << y;
        }
    }
    EXPECT_TRUE(inkInCell);
}

}  // namespace
