// Scrolling a list shown in a real window on the test display: after the mouse wheel, the
// scroll bar's events, a drag of its thumb, EnsureVisible and rows coming and going, the
// screen shows the rows that should be there. Each row paints itself in a colour that names
// it, so the screen's pixels say which row lies where.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include "listctrl/generic_list_ctrl.h"
#include "tests/listctrl/list_test_support.h"
#include "tests/support/toolkit_waits.h"

// Last: Xlib's macros (None, True, Status...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using MuleExtern::OWNER_DRAW_STYLE;
using MuleExtern::wxGenericListCtrl;
using testsupport::RunToolkitUntil;
using testsupport::RunToolkitUntilIdle;

// Row r is filled with red r % 256, green 100 + r / 256 and blue 180: no theme colour.
wxColour RowColour(long row) {
    return wxColour(static_cast<unsigned char>(row % 256),
                    static_cast<unsigned char>(100 + row / 256), 180);
}

long RowOfColour(unsigned long rgb) {
    const unsigned red = (rgb >> 16) & 0xFF, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
    if (blue != 180 || green < 100) return -1;
    return static_cast<long>((green - 100) * 256 + red);
}

class ColouredRows : public wxGenericListCtrl {
public:
    ColouredRows(wxWindow* parent, const wxSize& size)
        : wxGenericListCtrl(parent, wxID_ANY, wxPoint(0, 0), size,
                            wxLC_REPORT | wxLC_NO_HEADER | OWNER_DRAW_STYLE) {}

    void OnDrawItem(int row, wxDC* dc, const wxRect& rect, const wxRect&, bool) override {
        dc->SetPen(*wxTRANSPARENT_PEN);
        dc->SetBrush(wxBrush(RowColour(static_cast<long>(GetItemData(row)))));
        dc->DrawRectangle(rect);
    }
};

class ScrollingOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor));
        // The lower right corner of the screen, where the other test programs' windows
        // (at the top left, or centred) do not lie.
        frame = new wxFrame(nullptr, wxID_ANY, "scrolling", wxPoint(840, 810), wxSize(420, 190),
                            wxBORDER_NONE);
        list = new ColouredRows(frame, frame->GetClientSize());
        list->InsertColumn(0, "name", wxLIST_FORMAT_LEFT, 250);
        list->InsertColumn(1, "more", wxLIST_FORMAT_LEFT, 100);
        AddRows(200);
        frame->Show();
        frame->Raise();
        body = list->GetMainWindow();
        ASSERT_TRUE(RunToolkitUntil([&] { return frame->IsShownOnScreen() && !body->IsDirty(); }));
        lineHeight = body->GetLineHeight();
        perPage = body->GetClientSize().y / lineHeight;
        ASSERT_GT(perPage, 3);
        ASSERT_TRUE(RunToolkitUntil([&] { return ShowsRowsFrom(0); })) << Describe();
    }

    void TearDown() override {
        wxWeakRef<wxFrame> shown = frame;
        frame->Destroy();
        EXPECT_TRUE(RunToolkitUntil([&] { return !shown; })) << "the frame stayed";
        if (x) XCloseDisplay(x);
    }

    void AddRows(int count) {
        for (int i = 0; i < count; ++i) {
            const long row = list->InsertItem(list->GetItemCount(), wxString());
            list->SetItemPtrData(row, static_cast<wxUIntPtr>(nextRow++));
        }
    }

    // The row each whole line of the body shows on the screen (its data value), -1 where a
    // line shows no row.
    std::vector<long> RowsOnScreen() {
        const wxPoint at = body->GetScreenPosition();
        const wxSize size = body->GetClientSize();
        std::vector<long> rows;
        XImage* image =
            XGetImage(x, DefaultRootWindow(x), at.x, at.y, size.x, size.y, AllPlanes, ZPixmap);
        if (!image) return rows;
        for (int line = 0; line < size.y / lineHeight; ++line) {
            const int y = line * lineHeight + lineHeight / 2;
            // Two points along the line: the row spans both columns.
            const long left = RowOfColour(XGetPixel(image, 20, y));
            const long right = RowOfColour(XGetPixel(image, 300, y));
            rows.push_back(left == right ? left : -2);
        }
        XDestroyImage(image);
        return rows;
    }

    // What the rows from `top` on should look like: each line its row, while there are rows.
    std::vector<long> Expected(long top) {
        std::vector<long> rows;
        for (int line = 0; line < perPage; ++line) {
            const long row = top + line;
            rows.push_back(row < list->GetItemCount() ? list->GetItemData(row) : -1);
        }
        return rows;
    }

    bool ShowsRowsFrom(long top) { return RowsOnScreen() == Expected(top); }

    long TopRow() {
        int viewX = 0, viewY = 0;
        body->GetViewStart(&viewX, &viewY);
        return viewY;
    }

    // Waits until the screen shows the rows from the body's view start, which must not be
    // `notTop`: the scroll happened, and what it brought into view is drawn.
    void ExpectScrolledAndDrawn(long notTop, const char* what) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(RunToolkitUntil([&] { return TopRow() != notTop; })) << "did not scroll";
        EXPECT_TRUE(RunToolkitUntil([&] { return ShowsRowsFrom(TopRow()); })) << Describe();
    }

    std::string Describe() {
        std::string text = "top row " + std::to_string(TopRow()) + "; on screen:";
        for (long row : RowsOnScreen()) text += " " + std::to_string(row);
        text += "; wanted:";
        for (long row : Expected(TopRow())) text += " " + std::to_string(row);
        return text;
    }

    void Wheel(bool down, int steps) {
        const wxPoint at = body->GetScreenPosition() + wxPoint(100, 40);
        XTestFakeMotionEvent(x, -1, at.x, at.y, CurrentTime);
        for (int i = 0; i < steps; ++i) {
            XTestFakeButtonEvent(x, down ? 5 : 4, True, CurrentTime);
            XTestFakeButtonEvent(x, down ? 5 : 4, False, CurrentTime);
        }
        XFlush(x);
    }

    // The pointer and its first button, as a person moves and presses them; the toolkit takes
    // each in before the next.
    void Pointer(const wxPoint& at) {
        XTestFakeMotionEvent(x, -1, at.x, at.y, CurrentTime);
        XSync(x, False);
        EXPECT_TRUE(RunToolkitUntilIdle());
    }
    void Button(bool down) {
        XTestFakeButtonEvent(x, 1, down ? True : False, CurrentTime);
        XSync(x, False);
        EXPECT_TRUE(RunToolkitUntilIdle());
    }

    void SendScroll(wxEventType type, int position = 0) {
        wxScrollWinEvent event(type, position, wxVERTICAL);
        event.SetEventObject(body);
        body->GetEventHandler()->ProcessEvent(event);
    }

    Display* x = nullptr;
    wxFrame* frame = nullptr;
    ColouredRows* list = nullptr;
    MuleExtern::wxListMainWindow* body = nullptr;
    int lineHeight = 0;
    int perPage = 0;
    long nextRow = 0;
};

TEST_F(ScrollingOnScreen, TheWheelBringsRowsIntoViewDrawn) {
    Wheel(true, 6);
    ExpectScrolledAndDrawn(0, "six steps down");
    const long top = TopRow();
    Wheel(false, 2);
    ExpectScrolledAndDrawn(top, "two steps up");
}

TEST_F(ScrollingOnScreen, TheScrollBarsEventsBringRowsIntoViewDrawn) {
    const struct {
        const char* what;
        wxEventType type;
        int position;
    } cases[] = {
        {"arrow down", wxEVT_SCROLLWIN_LINEDOWN, 0},
        {"page area below the thumb", wxEVT_SCROLLWIN_PAGEDOWN, 0},
        {"thumb dragged", wxEVT_SCROLLWIN_THUMBTRACK, 120},
        {"thumb let go", wxEVT_SCROLLWIN_THUMBRELEASE, 60},
        {"arrow up", wxEVT_SCROLLWIN_LINEUP, 0},
        {"page area above the thumb", wxEVT_SCROLLWIN_PAGEUP, 0},
        {"to the end", wxEVT_SCROLLWIN_BOTTOM, 0},
        {"to the top", wxEVT_SCROLLWIN_TOP, 0},
    };
    for (const auto& c : cases) {
        const long before = TopRow();
        SendScroll(c.type, c.position);
        ExpectScrolledAndDrawn(before, c.what);
    }
}

// The scroll bar itself, as a person drags its thumb and clicks below it.
TEST_F(ScrollingOnScreen, DraggingTheThumbBringsRowsIntoViewDrawn) {
    const wxSize outer = body->GetSize();
    const wxSize client = body->GetClientSize();
    ASSERT_GT(outer.x - client.x, 4) << "no vertical scroll bar beside the rows";
    const wxPoint bar = body->GetScreenPosition() + wxPoint(client.x + (outer.x - client.x) / 2, 0);
    // The thumb is at the top: grab it and pull it down a third of the bar.
    Pointer(bar + wxPoint(0, 12));
    Button(true);
    for (int dy = 16; dy <= client.y / 3; dy += 4) Pointer(bar + wxPoint(0, dy));
    Button(false);
    ExpectScrolledAndDrawn(0, "thumb dragged");

    const long top = TopRow();
    Pointer(bar + wxPoint(0, client.y - 8));
    Button(true);
    Button(false);
    ExpectScrolledAndDrawn(top, "click below the thumb");
}

TEST_F(ScrollingOnScreen, EnsureVisibleAndRowsComingAndGoingAreDrawn) {
    list->EnsureVisible(150);
    ExpectScrolledAndDrawn(0, "EnsureVisible");
    EXPECT_EQ(TopRow(), 150 - perPage + 1);

    // Rows deleted above the view: the rows that move up into it are drawn.
    const long top = TopRow();
    for (int i = 0; i < 5; ++i) list->DeleteItem(10);
    EXPECT_TRUE(RunToolkitUntil([&] { return ShowsRowsFrom(TopRow()); })) << Describe();

    // Scrolled to the end, then rows added: scrolling on shows them.
    list->EnsureVisible(list->GetItemCount() - 1);
    ExpectScrolledAndDrawn(top, "to the last row");
    const long last = TopRow();
    AddRows(10);
    EXPECT_TRUE(RunToolkitUntil([&] { return ShowsRowsFrom(TopRow()); })) << Describe();
    Wheel(true, 3);
    ExpectScrolledAndDrawn(last, "wheel onto the added rows");

    // Rows deleted at the end while it shows: the lines left empty are blank, the rest drawn.
    list->EnsureVisible(list->GetItemCount() - 1);
    for (int i = 0; i < 3; ++i) list->DeleteItem(list->GetItemCount() - 1);
    EXPECT_TRUE(RunToolkitUntil([&] { return ShowsRowsFrom(TopRow()); })) << Describe();
}

}  // namespace
