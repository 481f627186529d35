/*
 * Adds three things to the generic report list: a multi-key sort driven by column clicks,
 * find-as-you-type, and storing the sort keys and column widths in the application config.
 * sortOrders holds (column, order flags) pairs, leading key first. A column click rearranges it,
 * and ResortItems then sorts through the static CompareRows, which reads the comparison and the
 * list from two file-level pointers that are set only while that sort runs. Typed characters
 * gather in searchText until a pause longer than kSearchPauseMs, and they select the first
 * matching row from searchRow on. The selection and deletion handlers keep searchRow in step with
 * the rows, and the destructor saves the layout when listName is set.
 */
#include "listctrl/mule_list_ctrl.h"

#include <algorithm>

#include <wx/config.h>
#include <wx/tokenzr.h>

#include "platform/clock.h"

namespace {

// Each list's entries sit under these prefixes followed directly by its listName.
const wxString kOrderingKey = "/eMule/TableOrdering";
const wxString kWidthsKey = "/eMule/TableWidths";

// The sort in progress in this process: the comparison in use and the list it sorts. Set
// only while one ResortItems runs, so that a callback cannot start a nested sort.
wxListCtrlCompare sortingCompare = nullptr;
CMuleListCtrl* sortingList = nullptr;

// Lowers only the ASCII letters A to Z; every other byte, including the bytes of multi-byte UTF-8
// sequences, passes unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Row text becomes lowered UTF-8 bytes, so that it can be compared byte by byte with searchText.
std::string LowerBytes(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    std::string bytes(utf8.data(), utf8.length());
    std::transform(bytes.begin(), bytes.end(), bytes.begin(), LowerAscii);
    return bytes;
}

// An empty prefix matches any text; a text shorter than the prefix never matches.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The stored ordering "column order, column order, ": pairs whose column is not a number are
// skipped.
std::vector<std::pair<unsigned, unsigned>> ParseOrdering(const wxString& stored) {
    // Example: "2 1, 0 0, " gives (2,1) and (0,0); the trailing token trims to empty, fails
    // ToULong and is skipped.
    std::vector<std::pair<unsigned, unsigned>> pairs;
    wxStringTokenizer tokens(stored, ",");
    while (tokens.HasMoreTokens()) {
        wxString token = tokens.GetNextToken().Trim(false).Trim(true);
        wxString order;
        wxString column = token.BeforeFirst(' ', &order);
        unsigned long columnValue = 0, orderValue = 0;
        if (!column.Trim(true).ToULong(&columnValue)) continue;
        order.Trim(false).Trim(true).ToULong(&orderValue);
        pairs.emplace_back(static_cast<unsigned>(columnValue), static_cast<unsigned>(orderValue));
    }
    return pairs;
}

}  // namespace

// One 16x16 masked list, built on first use and shared by every control; it is passed with
// SetImageList, not assigned, so no control owns it.
wxImageList& SharedSmallImageList() {
    static wxImageList images(16, 16, true, 0);
    return images;
}

// Column clicks, selection and deletion reach these handlers through the list events the base
// sends to its own handler. Keys reach OnChar, and the wheel event is passed straight on.
wxBEGIN_EVENT_TABLE(CMuleListCtrl, MuleExtern::wxGenericListCtrl)
    EVT_LIST_COL_CLICK(wxID_ANY, CMuleListCtrl::OnColumnClick)
        EVT_LIST_COL_RIGHT_CLICK(wxID_ANY, CMuleListCtrl::OnColumnRightClick)
            EVT_LIST_ITEM_SELECTED(wxID_ANY, CMuleListCtrl::OnItemSelected)
                EVT_LIST_DELETE_ITEM(wxID_ANY, CMuleListCtrl::OnItemDeleted)
                    EVT_LIST_DELETE_ALL_ITEMS(wxID_ANY, CMuleListCtrl::OnAllItemsDeleted)
                        EVT_CHAR(CMuleListCtrl::OnChar) EVT_MOUSEWHEEL(CMuleListCtrl::OnMouseWheel)
                            wxEND_EVENT_TABLE()

                                CMuleListCtrl::CMuleListCtrl(wxWindow* parent, wxWindowID id,
                                                             const wxPoint& pos, const wxSize& size,
                                                             long style,
                                                             const wxValidator& validator,
                                                             const wxString& name)
    : MuleExtern::wxGenericListCtrl(parent, id, pos, size, style, validator, name),
      sortOrders{{0, 0}},
      searchClock_(platform::MillisecondClock) {
    // Replaces (and frees, if owned) any small image list the base made.
    SetImageList(&SharedSmallImageList(), wxIMAGE_LIST_SMALL);
}

// Saves only for named lists, so unnamed ones never touch the config.
CMuleListCtrl::~CMuleListCtrl() {
    if (!listName.empty()) SaveLayout();
}

void CMuleListCtrl::SaveLayout() {
    if (listName.empty()) return;
    wxConfigBase* config = wxConfigBase::Get();
    if (!config) return;

    // Written as "column order, " per key, the format ParseOrdering reads back; widths follow as a
    // comma-separated list such as "80,120".
    wxString ordering;
    for (const auto& [column, order] : sortOrders)
        ordering += wxString::Format("%u %u, ", column, order);
    config->Write(kOrderingKey + listName, ordering);

    wxString widths;
    for (int col = 0; col < GetColumnCount(); ++col) {
        if (col > 0) widths += ",";
        widths += wxString::Format("%d", GetColumnWidth(col));
    }
    config->Write(kWidthsKey + listName, widths);
}

void CMuleListCtrl::LoadLayout() {
    if (listName.empty()) return;
    // The stored ordering is read but not applied: every start begins with the default sort
    // key, and the stored widths are not read at all.
    const wxListCtrlCompare compare = sortCompare;
    sortCompare = nullptr;
    wxString stored;
    if (wxConfigBase* config = wxConfigBase::Get()) config->Read(kOrderingKey + listName, &stored);
    ParseOrdering(stored);
    sortCompare = compare;

    sortOrders.clear();
    sortOrders.emplace_back(0, 0);
    ResortItems();
}

// Tries the keys in turn, leading key first; the first non-zero result decides. For example, with
// keys {(2,descending),(0,0)}, rows equal in column 2 are ordered by column 0. The column and its
// order flags reach the comparison ORed into its one data argument.
int wxCALLBACK CMuleListCtrl::CompareRows(wxIntPtr first, wxIntPtr second, wxIntPtr) {
    for (const auto& [column, order] : sortingList->sortOrders) {
        const int result = sortingCompare(first, second, static_cast<wxIntPtr>(column | order));
        if (result != 0) return result;
    }
    return 0;
}

void CMuleListCtrl::ResortItems() {
    // Refuses while any list is sorting, which includes a comparison callback trying to resort,
    // and also when there is no comparison or no column.
    if (sortingCompare || sortingList || !sortCompare || GetColumnCount() == 0) return;
    // Rows are about to move, so the search position and typing time no longer hold.
    searchRow = -1;
    searchTime = 0;
    sortingCompare = sortCompare;
    sortingList = this;
    // CompareRows reads the two pointers, so they must be set before this call and cleared after
    // it.
    SortItems(CompareRows, 0);
    sortingCompare = nullptr;
    sortingList = nullptr;
}

bool CMuleListCtrl::AllowsAlternateSort(unsigned) const { return false; }

wxString CMuleListCtrl::SearchTextOf(long row) const { return GetItemText(row); }

void CMuleListCtrl::DeselectAll() {
    // Clearing a row's selection does not disturb the walk, because the next search starts after
    // that row.
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        SetItemState(row, 0, wxLIST_STATE_SELECTED);
    }
}

void CMuleListCtrl::OnColumnClick(wxListEvent& event) {
    // Skipped first, so handlers beyond this one still get the click after the early returns.
    event.Skip();
    const int clicked = event.GetColumn();
    if (!sortCompare || clicked < 0) return;
    const unsigned column = static_cast<unsigned>(clicked);

    const long current = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    // The focused row is remembered by its data value, because sorting moves it to another index.
    const wxUIntPtr currentData = current >= 0 ? GetItemData(current) : 0;

    // A second click on the leading column turns its order round (through the alternate
    // order where the column has one); a click on another column makes it the leading key.
    unsigned order = 0;
    // Example: with leading key (3,0), a click on 3 gives (3,descending), and another gives (3,0)
    // again; AllowsAlternateSort is false here, so the alternate flag never toggles.
    if (!sortOrders.empty() && sortOrders.front().first == column) {
        const unsigned old = sortOrders.front().second;
        sortOrders.erase(sortOrders.begin());
        if (old & kSortDescending) {
            order = old & ~kSortDescending;
            if (AllowsAlternateSort(column)) order ^= kSortAlternate;
        } else {
            order = old | kSortDescending;
        }
    } else {
        // Any older entry for the clicked column is dropped, so each column appears at most once,
        // and the former leading key becomes the second key.
        sortOrders.erase(std::remove_if(sortOrders.begin(), sortOrders.end(),
                                        [column](const auto& p) { return p.first == column; }),
                         sortOrders.end());
    }
    sortOrders.insert(sortOrders.begin(), {column, order});
    ResortItems();

    if (current >= 0) {
        // When several rows share the data value, the first of them gets the focus.
        const long row = FindItem(-1, currentData);
        if (row >= 0) {
            SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
        }
    }
}

// Not skipped, so a right click on a column title goes no further than this handler.
void CMuleListCtrl::OnColumnRightClick(wxListEvent&) {}

void CMuleListCtrl::OnItemSelected(wxListEvent& event) {
    // Selecting some other row, by mouse or keys, makes it the point where the next search starts.
    if (event.GetIndex() != searchRow) {
        // The typed text is discarded with the next key.
        searchRow = -1;
        searchTime = 0;
        searchRow = event.GetIndex();
    }
    event.Skip();
}

void CMuleListCtrl::OnItemDeleted(wxListEvent& event) {
    // Keeps searchRow on the same row when an earlier row goes; deleting the row itself moves it
    // to the previous row, or to -1 from row 0.
    if (event.GetIndex() <= searchRow) --searchRow;
    event.Skip();
}

void CMuleListCtrl::OnAllItemsDeleted(wxListEvent& event) {
    searchRow = -1;
    searchTime = 0;
    event.Skip();
}

void CMuleListCtrl::OnMouseWheel(wxMouseEvent& event) { event.Skip(); }

void CMuleListCtrl::OnChar(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // Arrows, Home, End, Page keys and the other special keys belong to the navigation.
    if (key >= WXK_START) {
        event.Skip();
        return;
    }
    if (event.AltDown() || event.ControlDown() || event.MetaDown()) {
        // WXK_CONTROL_A is the character Ctrl+A produces. Every row gets selected, and the key is
        // still passed on.
        if (event.ControlDown() && key == WXK_CONTROL_A) {
            for (long row = 0; row < GetItemCount(); ++row) {
                SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            }
        }
        event.Skip();
        return;
    }
    // Keys that find nothing go on to the base handlers.
    if (!SearchFor(key)) event.Skip();
}

bool CMuleListCtrl::SearchFor(int keyCode) {
    for (;;) {
        const uint32_t now = searchClock_();
        // After a pause longer than kSearchPauseMs, the typed text starts over with this key.
        if (now - searchTime > kSearchPauseMs) searchText.clear();
        searchTime = now;
        // Only the low byte of the key code is used, lowered like the row text.
        searchText.push_back(LowerAscii(static_cast<char>(keyCode & 0xFF)));

        const long rows = GetItemCount();
        // Rows may have gone since the last search, so an index past the end restarts from row 0.
        if (searchRow >= rows) searchRow = -1;
        const long start = searchRow == -1 ? 0 : searchRow;
        for (long i = 0; i < rows; ++i) {
            // Wraps round, so rows before the start are tried last; for example, with 5 rows and
            // start 3, the order is 3,4,0,1,2.
            const long row = (start + i) % rows;
            if (StartsWith(LowerBytes(SearchTextOf(row)), searchText)) {
                DeselectAll();
                searchRow = row;
                SetItemState(row, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED,
                             wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
                EnsureVisible(row);
                return true;
            }
        }

        if (searchRow == -1) return false;
        if (StartsWith(LowerBytes(SearchTextOf(searchRow)), searchText)) return true;
        // Reached only when no row starts with the doubled character. The text is cleared, and on
        // the next pass the same key, appended again, starts searching one row further on, so
        // repeated presses step through the rows that begin with it.
        if (searchText.size() == 2 && searchText[0] == searchText[1]) {
            // The same key twice: look for the next row starting with that character.
            searchText.clear();
            ++searchRow;
            continue;
        }
        // The unmatched character is dropped, so the typed text stays a prefix that did match.
        searchText.pop_back();
        return false;
    }
}
