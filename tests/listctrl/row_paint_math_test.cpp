/*
 * Checks the arithmetic behind painting a task row: the playing-time text, scaling a colour,
 * picking a readable text colour and a visible selection fill, the shading table, the converted
 * part of a bar and fitting cell text. Each test walks a table of inputs and expected outputs, so
 * a new edge case is one more row. The fitting test passes its own measuring lambda, so no window
 * or device context is needed.
 */
#include "listctrl/row_paint_math.h"

#include <cmath>

#include <gtest/gtest.h>
#include <wx/listbase.h>

#include "jobs/part_file.h"

namespace {

// Colours are compared as HTML text so that a failure prints a readable value.
std::string Hex(const wxColour& colour) {
    return colour.GetAsString(wxC2S_HTML_SYNTAX).ToStdString();
}

TEST(PlayingTimeTextTest, FormatsHoursMinutesSeconds) {
    const struct {
        float duration;
        const char* want;
    } cases[] = {
        {-1.0f, "N/A"},  // the probe found no duration
        {-0.001f, "N/A"},      {NAN, "N/A"},
        {0.0f, "00:00:00"},    {59.99f, "00:00:59"},      // truncated, never rounded up
        {3725.9f, "01:02:05"}, {360000.0f, "100:00:00"},  // more than 99 hours takes a third digit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlayingTimeText(c.duration), c.want) << c.duration;
    }
    // Hours beyond the range of int still print in full, and nothing overflows.
    const std::string huge = PlayingTimeText(3.0e14f);
    // 3.0e14 s / 3600 is about 83333333333 hours, far beyond INT_MAX; only the leading digits are
    // checked because float rounding blurs the tail.
    EXPECT_EQ(huge.substr(0, 7), "8333333") << huge;
    EXPECT_EQ(PlayingTimeText(INFINITY), "N/A");
}

TEST(BlendTest, ScalesEachComponentAndCapsAt255) {
    const struct {
        wxColour in;
        int percent;
        wxColour want;
    } cases[] = {
        {wxColour(100, 50, 3), 125, wxColour(125, 62, 3)},    // truncated
        {wxColour(220, 210, 0), 125, wxColour(255, 255, 0)},  // capped
        {wxColour(200, 100, 10), 65, wxColour(130, 65, 6)},
        {wxColour(1, 2, 3), 0, wxColour(0, 0, 0)},
    };
    // Each component is multiplied by percent / 100 and truncated: 50 × 1.25 = 62.5 gives 62, and
    // 220 × 1.25 = 275 is capped at 255.
    for (const auto& c : cases) {
        const wxColour got = Blend(c.in, c.percent);
        EXPECT_EQ(got.GetAsString(wxC2S_HTML_SYNTAX), c.want.GetAsString(wxC2S_HTML_SYNTAX))
            << c.in.GetAsString(wxC2S_HTML_SYNTAX) << " x " << c.percent;
        EXPECT_EQ(got.Alpha(), 255);
    }
}

TEST(ReadableTextColourTest, FallsBackWhenTheTextWouldVanish) {
    const wxColour white(255, 255, 255), black(0, 0, 0);
    // White text is chosen on the blue and navy fills, black on the two pale ones.
    EXPECT_EQ(Hex(ReadableTextColour(wxColour(66, 165, 255), white, black)), Hex(white));
    EXPECT_EQ(Hex(ReadableTextColour(wxColour(0, 0, 128), white, black)), Hex(white));
    EXPECT_EQ(Hex(ReadableTextColour(wxColour(255, 248, 242), white, black)), Hex(black));
    EXPECT_EQ(Hex(ReadableTextColour(wxColour(215, 210, 191), white, black)), Hex(black));
}

TEST(VisibleSelectionFillTest, ReplacesAFillThatVanishesOnTheBackground) {
    const wxColour white(255, 255, 255), blue(53, 132, 228);
    const struct {
        wxColour fill, background, want;
    } cases[] = {
        {wxColour(255, 248, 242), white, wxColour(154, 193, 241)},  // almost white: replaced
        {wxColour(215, 210, 191), white, wxColour(215, 210, 191)},  // shows: kept
        {wxColour(40, 40, 40), wxColour(30, 30, 30), wxColour(41, 81, 129)},  // dark theme
        {wxColour(207, 255, 255), white, wxColour(207, 255, 255)},  // one component is enough
    };
    // The replacement is the truncated midpoint of the accent and the background: (53+255)/2 = 154
    // and (132+255)/2 = 193; on the dark background (53+30)/2 = 41. Gaps of up to 13 per component
    // are replaced, while a gap of 40 or 48 in one component keeps the fill.
    for (const auto& c : cases)
        EXPECT_EQ(Hex(VisibleSelectionFill(c.fill, c.background, blue)), Hex(c.want))
            << Hex(c.fill) << " on " << Hex(c.background);
}

TEST(ShadeTableTest, DepthFiveIsAQuarterSineFromEdgeToMiddle) {
    // Height 17 gives (17+1)/2 = 9 entries, and entry i is sin(i·π/16), because 16 = 2 × (9 − 1)
    // spreads a quarter period from the edge row (0) to the middle row (1).
    const std::vector<double> table = BuildShadeTable(17, 5);
    ASSERT_EQ(table.size(), 9u);
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_NEAR(table[i], std::sin(i * M_PI / 16), 1e-12) << i;
    }
    EXPECT_NEAR(table.front(), 0.0, 1e-12);
    EXPECT_NEAR(table.back(), 1.0, 1e-12);

    EXPECT_EQ(BuildShadeTable(16, 5).size(), 8u);  // (height + 1) / 2 entries
    // Too low to shade: one full-strength entry instead of a division by zero.
    EXPECT_EQ(BuildShadeTable(2, 5), std::vector<double>{1.0});
    EXPECT_TRUE(BuildShadeTable(0, 5).empty());
}

TEST(ConvertedPartTest, FollowsSecondsOrElseFramesAndNeverShowsOnAWaitingTask) {
    const struct {
        const char* what;
        int32_t state;
        float duration;
        double progress;
        int64_t total, done;
        int want;  // pixels of 160
    } cases[] = {
        {"half the seconds", TASK_CONVERTING, 20.0f, 10.0, 300, 10, 80},
        {"truncated", TASK_CONVERTING, 3.0f, 1.0, 300, 0, 53},
        {"frame count unknown: seconds still count", TASK_CONVERTING, 20.0f, 10.0, 0, 0, 80},
        {"playing time unknown: frames", TASK_CONVERTING, -1.0f, 2.0, 400, 100, 40},
        {"playing time not a number: frames", TASK_CONVERTING, NAN, 2.0, 400, 300, 120},
        {"neither known", TASK_CONVERTING, -1.0f, 2.0, 0, 100, 0},
        {"beyond the playing time: the whole bar", TASK_CONVERTING, 20.0f, 25.0, 300, 0, 160},
        {"more frames than counted: the whole bar", TASK_CONVERTING, 0.0f, 0.0, 100, 130, 160},
        {"a negative progress: nothing", TASK_CONVERTING, 20.0f, -3.0, 300, 0, 0},
        {"stopped half way keeps its part", TASK_STOPPED, 20.0f, 10.0, 300, 150, 80},
        {"waiting with an earlier run's progress", TASK_WAITING, 20.0f, 10.0, 300, 150, 0},
        {"done, whatever the progress said", TASK_DONE, 20.0f, 3.0, 300, 300, 160},
    };
    // Seconds decide when the playing time is above zero: 10 of 20 s gives 80 of 160 px, and 1 of
    // 3 s gives 53.3, truncated to 53. A zero, negative or NaN playing time falls back to frames:
    // 100 of 400 gives 40, and 130 of 100 is clamped to 160.
    for (const auto& c : cases) {
        CPartFile task("a.wmv", "a.wmv");
        task.State = c.state;
        task.DurationSeconds = c.duration;
        task.ProgressSeconds = c.progress;
        task.TotalFrames = c.total;
        task.FramesDone = c.done;
        EXPECT_EQ(ConvertedWidth(task, 160), c.want) << c.what;
    }
}

TEST(FitTextToWidthTest, PlacesFittingTextAndCutsTheRest) {
    // Every character is 10 pixels wide.
    auto measure = [](const wxString& s) { return static_cast<int>(s.length()) * 10; };
    const struct {
        const char* text;
        int width;
        int format;
        const char* shown;
        int offset;
    } cases[] = {
        {"abc", 50, wxLIST_FORMAT_LEFT, "abc", 0},
        {"abc", 50, wxLIST_FORMAT_RIGHT, "abc", 20},
        {"abc", 50, wxLIST_FORMAT_CENTRE, "abc", 10},
        {"a\nb", 50, wxLIST_FORMAT_LEFT, "a b", 0},
        {"abcdefgh", 60, wxLIST_FORMAT_RIGHT, "abc...", 0},
        {"abcdefgh", 30, wxLIST_FORMAT_LEFT, "a..", 0},  // one character left, dots give way
        {"abcdefgh", 5, wxLIST_FORMAT_LEFT, "a", 0},
    };
    for (const auto& c : cases) {
        // At 10 px per character, "abc" uses 30 of 50 px, so right alignment offsets it by 20 and
        // centring by 10. Cut text starts at offset 0 whatever the format, keeps at least one
        // character even in 5 px, and a newline becomes a space.
        const FittedText fitted = FitTextToWidth(c.text, c.width, c.format, measure);
        EXPECT_EQ(fitted.shown, c.shown) << c.text << " in " << c.width;
        EXPECT_EQ(fitted.xOffset, c.offset) << c.text << " in " << c.width;
    }
}

}  // namespace
