// A sortable list with type-to-search and a column layout kept in the toolkit's configuration
// store. Adds to the generic list control: a list name under which the sort keys and column
// widths are written at destruction ("/eMule/TableOrdering" and "/eMule/TableWidths" followed
// by the name), a multi-key sort through a row comparison callback, type-to-search (the
// characters typed within 1.5 seconds of each other select the next row whose first cell
// starts with them), and handlers that keep the search consistent with selection and
// deletions. Every instance shows the process-wide empty SharedSmallImageList, so rows carry no
// image space. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "listctrl/generic_list_ctrl.h"

// One empty 16x16 image list with masks, shared by every sortable list and owned by none.
wxImageList& SharedSmallImageList();

class CMuleListCtrl : public MuleExtern::wxGenericListCtrl {
public:
    // Sort order flags above the column numbers; their meaning is the comparison callback's.
    static constexpr unsigned kSortDescending = 0x1000;
    static constexpr unsigned kSortAlternate = 0x2000;
    // Characters typed further apart than this start a new search.
    static constexpr uint32_t kSearchPauseMs = 1500;

    using SearchClock = std::function<uint32_t()>;

    CMuleListCtrl(wxWindow* parent, wxWindowID id = wxID_ANY,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  long style = wxLC_REPORT, const wxValidator& validator = wxDefaultValidator,
                  const wxString& name = "mulelistctrl");
    // Writes the layout when the list has a name.
    ~CMuleListCtrl() override;

    virtual void SaveLayout();
    virtual void LoadLayout();
    // Sorts the rows by the sort keys through the comparison callback; without a callback,
    // or while another sort runs, the rows stay as they are.
    virtual void ResortItems();
    virtual bool AllowsAlternateSort(unsigned column) const;
    // The text type-to-search compares with: the row's first cell.
    virtual wxString SearchTextOf(long row) const;

    // Clears the selection of every selected row.
    void DeselectAll();

    // The clock type-to-search measures pauses with (milliseconds; wraps like the platform's
    // MillisecondClock). Tests put a clock of their own here.
    void SetSearchClock(SearchClock clock) { searchClock_ = std::move(clock); }
    long SearchRow() const { return searchRow; }

protected:
    void SetSortCompare(wxListCtrlCompare compare) { sortCompare = compare; }

    wxString listName;
    wxListCtrlCompare sortCompare = nullptr;
    std::string searchText;  // lower-cased bytes
    uint32_t searchTime = 0;
    long searchRow = -1;
    std::vector<std::pair<unsigned, unsigned>>
        sortOrders;  // (column, order), most significant first

private:
    void OnColumnClick(wxListEvent& event);
    void OnColumnRightClick(wxListEvent& event);
    void OnItemSelected(wxListEvent& event);
    void OnItemDeleted(wxListEvent& event);
    void OnAllItemsDeleted(wxListEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnMouseWheel(wxMouseEvent& event);

    // True when the character was taken by the search.
    bool SearchFor(int keyCode);

    static int wxCALLBACK CompareRows(wxIntPtr first, wxIntPtr second, wxIntPtr);

    SearchClock searchClock_;

    wxDECLARE_EVENT_TABLE();
};
