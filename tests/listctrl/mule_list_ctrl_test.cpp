/*
 * Tests CMuleListCtrl on top of the generic list: type-to-search, navigation keys and Control+A,
 * how the search row follows selection and deletions, and sorting with the layout written to
 * wxConfig when the list is destroyed. SearchList fills five fruit names and replaces the search
 * clock with its own `now` field, so a test steps time by adding to it instead of waiting.
 * SortedList sets a list name, two columns and a comparison that flips when kSortDescending is
 * set, and exposes sortOrders so a test can set sort keys before calling ResortItems.
 */
#include "listctrl/mule_list_ctrl.h"

#include <vector>

#include <gtest/gtest.h>
#include <wx/config.h>

#include "tests/listctrl/list_test_support.h"

namespace {

using MuleExtern::wxGenericListCtrl;

// Lower-cased first letters are a, b, a, c, a, so 'a' matches rows 0, 2 and 4 in turn; the wrap
// case relies on this.
const char* const kFruit[] = {"apple", "Banana", "avocado", "cherry", "apricot"};

// A sortable list with a settable clock for type-to-search; rows carry their text.
class SearchList : public CMuleListCtrl {
public:
    explicit SearchList(wxWindow* parent)
        : CMuleListCtrl(parent, wxID_ANY, wxPoint(0, 0), wxSize(400, 200), wxLC_REPORT) {
        InsertColumn(0, "name", wxLIST_FORMAT_LEFT, 150);
        for (const char* text : kFruit) InsertItem(GetItemCount(), text);
        // Layout is done before any key arrives, as the generic list tests also do before typing.
        GetMainWindow()->RecalculatePositions(true);
        // The search reads time only through this clock, which returns `now`.
        SetSearchClock([this] { return now; });
    }
    // Tests add their pauses in milliseconds to this value before each key.
    uint32_t now = 100000;
};

using MuleListTest = ListFrameTest;

TEST_F(MuleListTest, TypeToSearchSelectsTheNextMatchingRow) {
    struct Key {
        int code;
        uint32_t pauseMs;  // before this key
        bool wantTaken;
        long wantRow;  // current and only selected row afterwards
    };
    // In the last case, 'b' comes within 1.5 s, so it extends the text to "ab", which matches
    // nothing and is not kept. 'p' then gives "ap" (apple, row 0) and 'r' gives "apr" (apricot,
    // row 4).
    const struct {
        const char* what;
        std::vector<Key> keys;
    } cases[] = {
        {"a letter finds the first row starting with it", {{'c', 0, true, 3}}},
        {"upper-case rows and keys compare lower-cased", {{'B', 0, true, 1}}},
        {"typing on narrows the search", {{'a', 0, true, 0}, {'v', 100, true, 2}}},
        {"the same letter twice moves on, and wraps after the last",
         {{'a', 0, true, 0}, {'a', 100, true, 2}, {'a', 100, true, 4}, {'a', 100, true, 0}}},
        {"a pause over 1.5 s starts a new search", {{'a', 0, true, 0}, {'b', 1501, true, 1}}},
        {"within 1.5 s the text grows; no match leaves the row and passes the key on",
         {{'a', 0, true, 0}, {'b', 1500, false, 0}, {'p', 100, true, 0}, {'r', 100, true, 4}}},
    };
    // A fresh list per case, so neither the typed text nor the clock carries over.
    for (const auto& c : cases) {
        auto* list = new SearchList(frame);
        for (const Key& key : c.keys) {
            list->now += key.pauseMs;
            EXPECT_EQ(TypeKey(list, key.code), key.wantTaken) << c.what << ": " << char(key.code);
            EXPECT_EQ(CurrentRow(list), key.wantRow) << c.what << ": " << char(key.code);
            EXPECT_EQ(SelectedRows(list), std::vector<long>{key.wantRow})
                << c.what << ": " << char(key.code);
        }
        delete list;
    }
}

TEST_F(MuleListTest, NavigationKeysAreNeverTakenAndControlASelectsAll) {
    auto* list = new SearchList(frame);
    // 'b' finds "Banana" at row 1, giving the navigation a starting row.
    TypeKey(list, 'b');
    ASSERT_EQ(CurrentRow(list), 1);
    const struct {
        int code;
        long want;
    } moves[] = {{WXK_DOWN, 2}, {WXK_UP, 1},       {WXK_END, 4},
                 {WXK_HOME, 0}, {WXK_PAGEDOWN, 4}, {WXK_PAGEUP, 0}};
    // Each move leaves its target row as the only selected row; Page Down from row 0 lands on the
    // last row, 4.
    for (const auto& move : moves) {
        TypeKey(list, move.code);
        EXPECT_EQ(CurrentRow(list), move.want) << move.code;
        EXPECT_EQ(SelectedRows(list), std::vector<long>{move.want}) << move.code;
    }

    EXPECT_FALSE(TypeKey(list, WXK_CONTROL_A, true));  // passed on after selecting
    EXPECT_EQ(SelectedRows(list), (std::vector<long>{0, 1, 2, 3, 4}));
    list->DeselectAll();
    EXPECT_TRUE(SelectedRows(list).empty());
}

TEST_F(MuleListTest, SearchRowFollowsSelectionAndDeletions) {
    auto* list = new SearchList(frame);
    // With no search row yet, a deletion leaves it at -1.
    list->DeleteItem(0);  // no search row yet: stays -1
    EXPECT_EQ(list->SearchRow(), -1);

    // With apple gone, the rows are Banana, avocado, cherry, apricot, so 'c' finds row 2.
    TypeKey(list, 'c');  // "cherry", now row 2
    EXPECT_EQ(list->SearchRow(), 2);
    list->DeleteItem(3);  // below: unchanged
    EXPECT_EQ(list->SearchRow(), 2);
    // Deleting Banana above it moves "cherry" up to row 1, and the search row moves with it.
    list->DeleteItem(0);  // above: follows its row
    EXPECT_EQ(list->SearchRow(), 1);
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(list->SearchRow(), 0);  // the user's selection is the new starting point
    // Clearing the list resets the search row to -1.
    list->DeleteAllItems();
    EXPECT_EQ(list->SearchRow(), -1);
}

// A named list with a comparison callback: descending when the order carries its flag.
class SortedList : public CMuleListCtrl {
public:
    SortedList(wxWindow* parent, const wxString& name)
        : CMuleListCtrl(parent, wxID_ANY, wxPoint(0, 0), wxSize(400, 200), wxLC_REPORT) {
        // The name is the suffix of the config keys checked below, such as
        // "/eMule/TableOrderingProbe".
        listName = name;
        InsertColumn(0, "value", wxLIST_FORMAT_LEFT, 120);
        InsertColumn(1, "other", wxLIST_FORMAT_LEFT, 60);
        SetSortCompare(Compare);
    }
    // Sort keys, tried in order; the written layout shows each pair as "first second, ".
    void SetOrders(std::vector<std::pair<unsigned, unsigned>> orders) { sortOrders = orders; }
    const std::vector<std::pair<unsigned, unsigned>>& Orders() const { return sortOrders; }

    // Orders by the raw row data, ascending, and negates the result when the key carries
    // kSortDescending.
    static int wxCALLBACK Compare(wxIntPtr a, wxIntPtr b, wxIntPtr key) {
        const int result = a < b ? -1 : (a > b ? 1 : 0);
        return (key & kSortDescending) ? -result : result;
    }
};

TEST_F(MuleListTest, ResortItemsSortsByTheKeysAndLayoutIsWrittenAtDestruction) {
    wxConfigBase* config = wxConfigBase::Get();
    ASSERT_NE(config, nullptr);
    // A stored ordering is planted before the list reads its layout.
    config->Write("/eMule/TableOrderingProbe", "1 4096, x 3, ");

    auto* list = new SortedList(frame, "Probe");
    list->LoadLayout();  // a stored ordering of any content leaves the default key
    EXPECT_EQ(list->Orders(), (std::vector<std::pair<unsigned, unsigned>>{{0, 0}}));

    // Rows hold the data 5, 9 and 1 in that order.
    for (int value : {5, 9, 1}) {
        list->SetItemPtrData(list->InsertItem(list->GetItemCount(), "r"), value);
    }
    // The first key is descending, so ResortItems is expected to give 9, 5, 1.
    list->SetOrders({{1, CMuleListCtrl::kSortDescending}, {0, 0}});
    list->ResortItems();
    EXPECT_EQ(list->GetItemData(0), 9u);
    EXPECT_EQ(list->GetItemData(1), 5u);
    EXPECT_EQ(list->GetItemData(2), 1u);
    list->SetColumnWidth(1, 75);
    // Destruction writes the ordering and the column widths under the list's name.
    delete list;

    // The stored ordering is now the two pairs set above, and the widths reflect the change to 75.
    EXPECT_EQ(config->Read("/eMule/TableOrderingProbe", "missing"), "1 4096, 0 0, ");
    EXPECT_EQ(config->Read("/eMule/TableWidthsProbe", "missing"), "120,75");

    // Without a name nothing is written.
    const size_t entries = config->GetNumberOfEntries(true);
    delete new SortedList(frame, "");
    EXPECT_EQ(config->GetNumberOfEntries(true), entries);
    EXPECT_FALSE(config->HasEntry("/eMule/TableOrdering"));
}

}  // namespace
