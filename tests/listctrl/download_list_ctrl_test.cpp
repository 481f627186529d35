#include "listctrl/download_list_ctrl.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/tooltip.h>

#include "listctrl/row_paint_math.h"
#include "tests/listctrl/list_test_support.h"

namespace {

// A task that counts the live instances, so the tests see the list delete what it owns.
struct CountedTask : CPartFile {
    explicit CountedTask(const std::string& name) : CPartFile(name, "/videos/" + name) { ++alive; }
    ~CountedTask() override { --alive; }
    static int alive;
};
int CountedTask::alive = 0;

int MostDifferentComponent(const wxColour& a, const wxColour& b) {
    return std::max({std::abs(a.Red() - b.Red()), std::abs(a.Green() - b.Green()),
                     std::abs(a.Blue() - b.Blue())});
}

class DownloadListTest : public ListFrameTest {
protected:
    void SetUp() override {
        ListFrameTest::SetUp();
        CountedTask::alive = 0;
        list = new CDownloadListCtrl(frame, CDownloadListCtrl::kDefaultId, wxPoint(0, 0),
                                     wxSize(702, 162));
    }
    void TearDown() override {
        ListFrameTest::TearDown();
        EXPECT_EQ(CountedTask::alive, 0);  // the list deleted every task it held
    }

    std::vector<CPartFile*> AddTasks(std::initializer_list<const char*> names) {
        std::vector<CPartFile*> tasks;
        for (const char* name : names) {
            tasks.push_back(new CountedTask(name));
            list->AddTask(tasks.back());
        }
        return tasks;
    }

    std::vector<std::string> RowNames() const {
        std::vector<std::string> names;
        for (long row = 0; row < list->GetItemCount(); ++row) {
            names.push_back(list->TaskAt(row)->FileName);
        }
        return names;
    }

    CDownloadListCtrl* list = nullptr;
};

TEST_F(DownloadListTest, ConstructionGivesFiveColumnsAndNoVisibleHeader) {
    EXPECT_EQ(list->GetId(), 1021);
    EXPECT_EQ(list->GetName(), "WxListCtrl1");
    EXPECT_TRUE(list->HasFlag(MuleExtern::OWNER_DRAW_STYLE));
    ASSERT_EQ(list->GetColumnCount(), 5);
    const int widths[] = {30, 260, 100, 100, 170};
    for (int col = 0; col < 5; ++col) EXPECT_EQ(list->GetColumnWidth(col), widths[col]);
    EXPECT_FALSE(list->GetHeaderWindow()->IsShown());
    EXPECT_EQ(list->GetMainWindow()->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(Hex(list->HighlightBrush().GetColour()),
              Hex(Blend(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), 125)));
    // The unfocused fill is the button shadow's blend where that shows on the list's
    // background; in any theme it must show.
    const wxColour listBackground = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
    const wxColour shadowBlend = Blend(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW), 125);
    const wxColour unfocused = list->UnfocusedHighlightBrush().GetColour();
    if (MostDifferentComponent(shadowBlend, listBackground) >= 48) {
        EXPECT_EQ(Hex(unfocused), Hex(shadowBlend));
    }
    EXPECT_GE(MostDifferentComponent(unfocused, listBackground), 48)
        << Hex(unfocused) << " on " << Hex(listBackground);
}

TEST_F(DownloadListTest, TasksAreAppendedInOrderAndAddedOnce) {
    auto tasks = AddTasks({"one.wmv", "two.avi", "three.rmvb"});
    list->AddTask(tasks[1]);  // already held: no second row
    list->AddTask(nullptr);
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"one.wmv", "two.avi", "three.rmvb"}));
    EXPECT_EQ(list->TaskAt(3), nullptr);
    EXPECT_EQ(list->TaskAt(-1), nullptr);
    EXPECT_EQ(list->GetItemText(2), "");  // the first cells carry no text
    EXPECT_EQ(CountedTask::alive, 3);
}

TEST_F(DownloadListTest, RemovingTheFirstSelectedTaskRemovesOnlyTheTopmost) {
    AddTasks({"a.wmv", "b.wmv", "c.wmv", "d.wmv"});
    list->RemoveFirstSelectedTask();  // nothing selected: nothing removed
    EXPECT_EQ(list->GetItemCount(), 4);

    list->SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->RemoveFirstSelectedTask();
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"a.wmv", "c.wmv", "d.wmv"}));
    EXPECT_EQ(CountedTask::alive, 3);
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 2);

    CountedTask stranger("x.wmv");
    list->RemoveTask(&stranger);  // not held: left alone
    EXPECT_EQ(list->GetItemCount(), 3);
}

TEST_F(DownloadListTest, RemoveAllTasksEmptiesTheListAndFreesTheTasks) {
    AddTasks({"a.wmv", "b.wmv", "c.wmv"});
    list->RemoveAllTasks();
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(CountedTask::alive, 0);
    AddTasks({"d.wmv"});  // the list stays usable
    EXPECT_EQ(RowNames(), std::vector<std::string>{"d.wmv"});
}

TEST_F(DownloadListTest, TypedCharactersFindNothingAndArePassedOn) {
    AddTasks({"a.wmv", "b.wmv"});
    list->GetMainWindow()->RecalculatePositions(true);
    EXPECT_FALSE(TypeKey(list, 'a'));
    EXPECT_FALSE(TypeKey(list, 'a'));
    EXPECT_TRUE(TypeKey(list, WXK_DOWN));
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), 1);
}

TEST_F(DownloadListTest, TheRowInHandStaysInViewUntilTheUserScrollsAway) {
    for (int i = 0; i < 40; ++i) AddTasks({"clip.avi"});
    auto* body = list->GetMainWindow();
    body->RecalculatePositions(true);
    const long perPage = list->GetCountPerPage();
    ASSERT_GT(perPage, 1);

    list->KeepInView(30);  // not following before a run starts
    EXPECT_EQ(list->GetTopItem(), 0);
    list->FollowRun();
    list->KeepInView(0);
    list->KeepInView(20);
    EXPECT_EQ(list->GetTopItem(), 20 - perPage + 1);
    list->KeepInView(21);
    EXPECT_EQ(list->GetTopItem(), 21 - perPage + 1);

    body->Scroll(-1, 2);  // the user scrolls up to look at something else
    list->KeepInView(22);
    list->KeepInView(35);
    EXPECT_EQ(list->GetTopItem(), 2);

    list->FollowRun();  // the next Start follows again
    list->KeepInView(35);
    EXPECT_EQ(list->GetTopItem(), 35 - perPage + 1);
}

TEST_F(DownloadListTest, TheSelectedRowsOutputFileIsTheListsTooltip) {
    auto tasks = AddTasks({"a.wmv", "b.wmv"});
    tasks[0]->WrittenOutputPath = "/out/a (1).avi";
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ASSERT_NE(list->GetMainWindow()->GetToolTip(), nullptr);
    EXPECT_EQ(list->GetMainWindow()->GetToolTip()->GetTip().utf8_string(),
              "输出文件: /out/a (1).avi");
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);  // wrote nothing yet
    EXPECT_EQ(list->GetMainWindow()->GetToolTip(), nullptr);
}

TEST_F(DownloadListTest, LayoutIsWrittenToTheStoreInHomeAtDestruction) {
    AddTasks({"a.wmv"});
    list->SetColumnWidth(4, 170);
    delete list;
    list = nullptr;
    EXPECT_EQ(CountedTask::alive, 0);

    wxConfigBase* config = wxConfigBase::Get();
    EXPECT_EQ(config->Read("/eMule/TableOrderingDownload", "missing"), "0 0, ");
    EXPECT_EQ(config->Read("/eMule/TableWidthsDownload", "missing"), "30,260,100,100,170");

    // The store is a file in the (temporary) home folder.
    config->Flush();
    std::ifstream stored(std::filesystem::path(wxGetHomeDir().ToStdString()) / ".listctrl_tests");
    std::stringstream text;
    text << stored.rdbuf();
    EXPECT_NE(text.str().find("[eMule]"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("TableWidthsDownload=30,260,100,100,170"), std::string::npos)
        << text.str();
}

// Paints one row through OnDrawItem into a bitmap the width of the row.
class RowPainting : public DownloadListTest {
protected:
    void SetUp() override {
        DownloadListTest::SetUp();
        lineHeight = list->GetMainWindow()->GetLineHeight();
        rect = wxRect(0, 0, 660, lineHeight);
    }

    wxImage PaintRow(long row, bool highlighted) {
        wxBitmap bitmap(rect.width, rect.height);
        wxMemoryDC dc(bitmap);
        dc.SetFont(list->GetMainWindow()->GetFont());
        charHeight = dc.GetCharHeight();
        list->OnDrawItem(static_cast<int>(row), &dc, rect, rect, highlighted);
        dc.SelectObject(wxNullBitmap);
        return bitmap.ConvertToImage();
    }

    CPartFile* AddTask(float duration, int64_t total, int64_t done, double progress,
                       int32_t state) {
        auto* task = new CountedTask("clip.wmv");
        task->DurationSeconds = duration;
        task->TotalFrames = total;
        task->FramesDone = done;
        task->ProgressSeconds = progress;
        task->FrameWidth = 320;
        task->FrameHeight = 240;
        task->State = state;
        list->AddTask(task);
        return task;
    }

    static bool SamePixelsOf(const wxImage& a, const wxImage& b) {
        return a.GetSize() == b.GetSize() &&
               std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
    }

    // Bar geometry of the progress cell, as the row shows it: the whole bar, a pixel below the
    // row's top and a pixel above its bottom.
    int TextOffset() const { return (lineHeight - charHeight) / 2; }
    int BarRowToY(int barRow) const { return 1 + barRow; }
    int BarHeight() const { return lineHeight - 2; }
    int BarMiddleRow() const { return (BarHeight() + 1) / 2 - 1; }  // full-strength shade
    static constexpr int kBarLeft = 4 + 30 + 260 + 100 + 100;
    static constexpr int kBarWidth = 170 - 8 - 2;

    int lineHeight = 0;
    int charHeight = 0;
    wxRect rect;
};

TEST_F(RowPainting, DoneTaskShowsAGoldBarInABlackFrame) {
    AddTask(20.0f, 300, 300, 19.5, TASK_DONE);
    const wxImage image = PaintRow(0, false);
    const int middle = BarRowToY(BarMiddleRow());
    EXPECT_EQ(Hex(PixelAt(image, kBarLeft + 5, middle)), Hex(wxColour(255, 208, 0)));
    EXPECT_EQ(Hex(PixelAt(image, kBarLeft + kBarWidth - 5, middle)), Hex(wxColour(255, 208, 0)));
    // Frame: left and right columns, bottom row.
    EXPECT_EQ(Hex(PixelAt(image, kBarLeft, middle)), Hex(*wxBLACK));
    EXPECT_EQ(Hex(PixelAt(image, kBarLeft + kBarWidth - 1, middle)), Hex(*wxBLACK));
    EXPECT_EQ(Hex(PixelAt(image, kBarLeft + 10, BarRowToY(BarHeight() - 1))), Hex(*wxBLACK));
    EXPECT_EQ(Hex(PixelAt(image, kBarLeft + 10, BarRowToY(0))), Hex(*wxBLACK));  // all of it shows
    // Shading darkens towards the edge.
    const wxColour nearEdge = PixelAt(image, kBarLeft + 5, BarRowToY(2));
    EXPECT_LT(nearEdge.Red(), 255);
    EXPECT_GT(nearEdge.Red(), 0);
    // Beyond the bar the row's background.
    EXPECT_EQ(Hex(PixelAt(image, kBarLeft + kBarWidth + 1, middle)),
              Hex(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)));
}

// The label's ink in the bar, across the rows the text covers: pixels much darker than any
// shade of the fill, and pixels of white text (the fills have no blue to speak of).
struct LabelInk {
    int dark = 0;
    int white = 0;
};

TEST_F(RowPainting, LabelsReadOnTheirBarsAndAFailedTaskShowsRed) {
    const struct {
        const char* what;
        int32_t state;
        int64_t done;
        wxColour fill;
        bool darkText;
    } cases[] = {
        {"waiting", TASK_WAITING, 0, wxColour(0, 224, 0), false},
        {"done", TASK_DONE, 300, wxColour(255, 208, 0), true},
        {"failed", TASK_FAILED, 0, wxColour(224, 48, 48), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list->RemoveAllTasks();
        AddTask(20.0f, 300, c.done, 0.0, c.state);
        const wxImage image = PaintRow(0, false);
        const int middle = BarRowToY(BarMiddleRow());
        EXPECT_EQ(Hex(PixelAt(image, kBarLeft + 5, middle)), Hex(c.fill));
        LabelInk ink;
        for (int y = middle - 2; y <= middle + 2; ++y) {
            for (int x = kBarLeft + 2; x < kBarLeft + kBarWidth - 2; ++x) {
                const wxColour p = PixelAt(image, x, y);
                if (p.Blue() > 150 && p.Red() > 150 && p.Green() > 150) ++ink.white;
                if (p.Red() < 90 && p.Green() < 90 && p.Blue() < 90) ++ink.dark;
            }
        }
        if (c.darkText) {
            EXPECT_GT(ink.dark, 10);
            EXPECT_EQ(ink.white, 0);
        } else {
            EXPECT_GT(ink.white, 10);
        }
    }
    // A failed task says so instead of counting frames.
    list->RemoveAllTasks();
    AddTask(20.0f, 300, 0, 0.0, TASK_WAITING)->State = TASK_FAILED;
    const wxImage failed = PaintRow(0, false);
    list->TaskAt(0)->FramesDone = 250;
    EXPECT_TRUE(SamePixelsOf(failed, PaintRow(0, false))) << "the label counts frames";
}

// What a pixel of a bar is, by its hue (the shading scales all three components alike).
enum class Hue { Gold, DimGold, Green, Red, Other };

Hue HueOf(const wxColour& p) {
    const int r = p.Red(), g = p.Green(), b = p.Blue();
    if (r == 0 && b == 0 && g > 0) return Hue::Green;
    if (b == 0 && r > g && g > 0 && std::abs(g * 255 - r * 208) <= 2 * 255) return Hue::Gold;
    if (b > 0 && r > g && g > b && std::abs(g * 168 - r * 120) <= 2 * 168 &&
        std::abs(b * 168 - r * 64) <= 2 * 168)
        return Hue::DimGold;
    if (r > g && g == b && g > 0 && std::abs(g * 224 - r * 48) <= 2 * 224) return Hue::Red;
    return Hue::Other;
}

// The bars of the five states a row can be in, told apart by their pixels: the converted part
// fills gold from the left over the bar's whole height, as far as the conversion has got; a
// stopped conversion's part is dimmed and hatched; a waiting row shows nothing converted.
TEST_F(RowPainting, EachStateHasABarOfItsOwn) {
    const struct {
        const char* what;
        int32_t state;
        double progress;  // of 20 seconds
        Hue left, right;  // the bar's first and last fifth
    } cases[] = {
        {"waiting (an earlier run's progress left on it)", TASK_WAITING, 10.0, Hue::Green,
         Hue::Green},
        {"converting at half", TASK_CONVERTING, 10.0, Hue::Gold, Hue::Green},
        {"stopped at half", TASK_STOPPED, 10.0, Hue::DimGold, Hue::Green},
        {"done", TASK_DONE, 19.5, Hue::Gold, Hue::Gold},
        {"failed", TASK_FAILED, 10.0, Hue::Red, Hue::Red},
    };
    std::vector<wxImage> bars;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list->RemoveAllTasks();
        AddTask(20.0f, 300, 150, c.progress, c.state);
        const wxImage image = PaintRow(0, false);
        bars.push_back(image.GetSubImage(wxRect(kBarLeft, 0, kBarWidth, lineHeight)));
        // Every inner row of the bar, in both fifths (the label sits in the middle).
        for (int barRow = 1; barRow < BarHeight() - 1; ++barRow) {
            const int y = BarRowToY(barRow);
            int left[5] = {}, right[5] = {};
            for (int x = 6; x < kBarWidth / 5; ++x) {
                ++left[static_cast<int>(HueOf(PixelAt(image, kBarLeft + x, y)))];
                ++right[static_cast<int>(HueOf(PixelAt(image, kBarLeft + kBarWidth - x, y)))];
            }
            const int quarter = kBarWidth / 5 - 6;
            if (c.left == Hue::DimGold) {
                // Hatched: mostly the dimmed gold, some darker lines, no bright gold.
                EXPECT_GT(left[static_cast<int>(Hue::DimGold)], quarter / 2) << "row " << barRow;
                EXPECT_GT(left[static_cast<int>(Hue::Other)], 0) << "row " << barRow;
                EXPECT_EQ(left[static_cast<int>(Hue::Gold)], 0) << "row " << barRow;
            } else {
                EXPECT_EQ(left[static_cast<int>(c.left)], quarter) << "row " << barRow;
            }
            EXPECT_EQ(right[static_cast<int>(c.right)], quarter) << "row " << barRow;
        }
    }
    // Converting and stopped at the same point do not look alike, nor do waiting and failed.
    EXPECT_FALSE(SamePixelsOf(bars[1], bars[2]));
    EXPECT_FALSE(SamePixelsOf(bars[0], bars[4]));
}

TEST_F(RowPainting, TheConvertedPartIsAsLongAsTheConversionHasGot) {
    const struct {
        const char* what;
        float duration;
        int64_t total, done;
        double progress;
        int goldColumns;  // of the bar's 160
    } cases[] = {
        {"a quarter of the seconds", 20.0f, 300, 100, 5.0, 40},
        {"three quarters of the seconds", 20.0f, 300, 100, 15.0, 120},
        {"playing time unknown: frames", -1.0f, 300, 150, 3.0, 80},
        {"frame count unknown: seconds", 20.0f, 0, 0, 10.0, 80},
        {"beyond the playing time: all of it", 20.0f, 300, 300, 25.0, 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list->RemoveAllTasks();
        AddTask(c.duration, c.total, c.done, c.progress, TASK_CONVERTING);
        const wxImage image = PaintRow(0, false);
        // A column is gold when any of its inner rows is (the label covers some of them).
        int lastGold = 0;
        for (int x = 1; x < kBarWidth - 1; ++x) {
            for (int barRow = 1; barRow < BarHeight() - 1; ++barRow) {
                if (HueOf(PixelAt(image, kBarLeft + x, BarRowToY(barRow))) == Hue::Gold) {
                    lastGold = x;
                    break;
                }
            }
        }
        EXPECT_NEAR(lastGold + 1, std::min(c.goldColumns, kBarWidth - 1), 1);
    }
}

TEST_F(RowPainting, MissingDurationReadsNA) {
    AddTask(-1.0f, 0, 0, 0.0, TASK_WAITING);
    const wxImage image = PaintRow(0, false);

    // The same text drawn by hand where the playing-time cell starts.
    wxBitmap reference(rect.width, rect.height);
    {
        wxMemoryDC dc(reference);
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)));
        dc.Clear();
        dc.SetFont(list->GetMainWindow()->GetFont());
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        dc.DrawText("N/A", 4 + 30 + 260, TextOffset());
    }
    const wxImage want = reference.ConvertToImage();
    for (int y = 0; y < lineHeight; ++y) {
        for (int x = 294; x < 294 + 92; ++x) {
            ASSERT_EQ(Hex(PixelAt(image, x, y)), Hex(PixelAt(want, x, y))) << x << "," << y;
        }
    }
    // No frame count yet: no strip, the bar is green where the label is not.
    EXPECT_EQ(Hex(PixelAt(image, kBarLeft + 5, BarRowToY(BarMiddleRow()))),
              Hex(wxColour(0, 224, 0)));
}

TEST_F(RowPainting, SelectedRowUsesTheFocusedOrUnfocusedBrushWithADarkerFrame) {
    AddTask(20.0f, 300, 0, 0.0, TASK_WAITING);
    for (bool focused : {false, true}) {
        SendFocus(list, focused);
        const wxColour fill = focused ? list->HighlightBrush().GetColour()
                                      : list->UnfocusedHighlightBrush().GetColour();
        const wxImage image = PaintRow(0, true);
        const int middle = lineHeight / 2;
        EXPECT_EQ(Hex(PixelAt(image, 10, middle)), Hex(fill)) << focused;
        const wxColour frameColour(fill.Red() * 65 / 100, fill.Green() * 65 / 100,
                                   fill.Blue() * 65 / 100);
        EXPECT_EQ(Hex(PixelAt(image, 0, middle)), Hex(frameColour)) << focused;
        EXPECT_EQ(Hex(PixelAt(image, 10, 0)), Hex(frameColour)) << focused;
    }
    const wxImage unselected = PaintRow(0, false);
    EXPECT_EQ(Hex(PixelAt(unselected, 0, lineHeight / 2)),
              Hex(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)));
    // Without focus the selected row still stands out from an unselected one.
    SendFocus(list, false);
    const wxImage selected = PaintRow(0, true);
    EXPECT_GE(MostDifferentComponent(PixelAt(selected, 10, lineHeight / 2),
                                     PixelAt(unselected, 10, lineHeight / 2)),
              48);
}

// Renders the list with rows in every state into a PNG under the build tree, to look at.
TEST_F(DownloadListTest, RendersRowsInEveryStateToAPicture) {
    auto add = [this](const char* name, float duration, int w, int h, int64_t total, int64_t done,
                      double progress, int32_t state) {
        auto* task = new CountedTask(name);
        task->DurationSeconds = duration;
        task->FrameWidth = w;
        task->FrameHeight = h;
        task->TotalFrames = total;
        task->FramesDone = done;
        task->ProgressSeconds = progress;
        task->State = state;
        list->AddTask(task);
    };
    add(u8"家庭录像 2009-国庆.wmv", 205.0f, 320, 240, 3075, 0, 0, TASK_WAITING);
    add("holiday_in_the_mountains_with_a_really_long_file_name.avi", 3725.9f, 640, 480, 55888,
        27944, 1862.9, TASK_CONVERTING);
    add("news.rmvb", 1800.0f, 352, 288, 27000, 27000, 1799.0, TASK_DONE);
    add("lecture.mpg", 600.0f, 352, 288, 15000, 4500, 180.0, TASK_STOPPED);
    add("broken.flv", -1.0f, 0, 0, 0, 0, 0, TASK_WAITING);
    add("not_a_video.avi", -1.0f, 0, 0, 0, 0, 0, TASK_FAILED);
    list->SetItemState(1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    SendFocus(list, true);
    const wxImage image = PaintBody(list);

    const std::filesystem::path out =
        std::filesystem::path(REELSMITH_BIN_DIR) / ".." / "test-output" / "task_list_rows.png";
    std::filesystem::create_directories(out.parent_path());
    ASSERT_TRUE(image.SaveFile(out.string(), wxBITMAP_TYPE_PNG)) << out;
}

}  // namespace
