// Helpers for the list tests: a frame to hold a list, synthetic keys, the current and selected
// rows, and painting a list's body into a bitmap the way a paint event would.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/settings.h>

#include "listctrl/generic_list_ctrl.h"

// A frame that lives for one test; the list under test is its child.
class ListFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "list", wxDefaultPosition, wxSize(760, 320));
    }
    void TearDown() override { delete frame; }

    wxFrame* frame = nullptr;
};

// Sends a character to the list's body as the toolkit delivers it after a key press.
inline bool TypeKey(MuleExtern::wxGenericListCtrl* list, int keyCode, bool control = false,
                    bool shift = false) {
    wxWindow* body = list->GetMainWindow();
    wxKeyEvent event(wxEVT_CHAR);
    event.m_keyCode = keyCode;
    event.m_uniChar = keyCode < WXK_START ? keyCode : 0;
    event.SetControlDown(control);
    event.SetShiftDown(shift);
    event.SetEventObject(body);
    event.SetId(body->GetId());
    return body->GetEventHandler()->ProcessEvent(event);
}

// The list's current row (the one with the focus frame), or -1.
inline long CurrentRow(MuleExtern::wxGenericListCtrl* list) {
    return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
}

// The selected rows, in order.
inline std::vector<long> SelectedRows(MuleExtern::wxGenericListCtrl* list) {
    std::vector<long> rows;
    for (long r = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); r != -1;
         r = list->GetNextItem(r, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        rows.push_back(r);
    }
    return rows;
}

inline void SendFocus(MuleExtern::wxGenericListCtrl* list, bool gained) {
    wxWindow* body = list->GetMainWindow();
    wxFocusEvent event(gained ? wxEVT_SET_FOCUS : wxEVT_KILL_FOCUS, body->GetId());
    event.SetEventObject(body);
    body->GetEventHandler()->ProcessEvent(event);
}

// Paints the whole client area of the body into a bitmap, as a paint of the full window
// would, and returns it as an image.
inline wxImage PaintBody(MuleExtern::wxGenericListCtrl* list) {
    MuleExtern::wxListMainWindow* body = list->GetMainWindow();
    if (body->IsDirty()) body->RecalculatePositions(true);
    const wxSize size = body->GetClientSize();
    wxBitmap bitmap(size.x, size.y);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)));
        body->PrepareDC(dc);
        body->DrawBody(dc, wxRegion(0, 0, size.x, size.y));
    }
    return bitmap.ConvertToImage();
}

inline wxColour PixelAt(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Colours compare by their "#RRGGBB" text so that a failure shows both.
inline std::string Hex(const wxColour& colour) {
    return colour.GetAsString(wxC2S_HTML_SYNTAX).ToStdString();
}
