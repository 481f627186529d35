/*
 * Turns task data, colours and text into what a row of the task list paints: a clock-style playing
 * time, scaled and contrast-checked colours, the sine-based shade factors of a bar, the converted
 * share of a task, and a cell text cut to fit a width. Each function stands alone, except that
 * ConvertedWidth builds on ConvertedFraction; BuildShadeTable's result is what the shaded bar
 * painter draws its rows with.
 */
#include "listctrl/row_paint_math.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include <wx/listbase.h>

#include "jobs/part_file.h"

// Example: 3725.9 seconds gives hours 1, minutes trunc(125.9 / 60) = 2 and seconds trunc(5.9) = 5,
// so "01:02:05".
std::string PlayingTimeText(float durationSeconds) {
    const double duration = durationSeconds;
    // Written as !(duration >= 0) so that NaN, for which every comparison is false, takes this
    // path as well as negatives; infinity has no hour count to print.
    if (!(duration >= 0) || std::isinf(duration)) return "N/A";
    const double hours = std::trunc(duration / 3600);
    // Rounding in the subtractions can stray just outside 0..59 for very long durations.
    const int minutes =
        std::clamp(static_cast<int>(std::trunc((duration - hours * 3600) / 60)), 0, 59);
    const int seconds =
        std::clamp(static_cast<int>(std::trunc(duration - hours * 3600 - minutes * 60.0)), 0, 59);
    char text[64];
    // Hour counts beyond int's range are printed from the double with no decimals, so the cast
    // never overflows and every digit is kept.
    if (hours <= INT_MAX) {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(hours), minutes,
                      seconds);
    } else {
        std::snprintf(text, sizeof text, "%.0f:%02d:%02d", hours, minutes, seconds);
    }
    return text;
}

// Example: percent 50 on (200, 100, 10) gives (100, 50, 5); percent 150 on 200 gives 300, capped
// to 255. Alpha is always opaque.
wxColour Blend(const wxColour& colour, int percent) {
    auto scale = [percent](unsigned char component) {
        return static_cast<unsigned char>(std::min(255, component * percent / 100));
    };
    return wxColour(scale(colour.Red()), scale(colour.Green()), scale(colour.Blue()), 255);
}

// Brightness is a weighted sum of the components, from 0 to 255. Example: white text (brightness
// 255) on a fill of brightness 200 differs by 55, less than 96, so fallback is returned.
wxColour ReadableTextColour(const wxColour& fill, const wxColour& preferred,
                            const wxColour& fallback) {
    auto brightness = [](const wxColour& c) {
        return 0.299 * c.Red() + 0.587 * c.Green() + 0.114 * c.Blue();
    };
    constexpr double kLeastDifference = 96;
    return std::abs(brightness(preferred) - brightness(fill)) < kLeastDifference ? fallback
                                                                                 : preferred;
}

// Example: fill (240, 240, 240) on a white background differs by at most 15, under 48, so with
// highlight (0, 120, 215) the result is (127, 187, 235).
wxColour VisibleSelectionFill(const wxColour& fill, const wxColour& background,
                              const wxColour& highlight) {
    constexpr int kLeastDifference = 48;  // in the component that differs most
    const int difference = std::max({std::abs(fill.Red() - background.Red()),
                                     std::abs(fill.Green() - background.Green()),
                                     std::abs(fill.Blue() - background.Blue())});
    if (difference >= kLeastDifference) return fill;
    auto half = [](int a, int b) { return static_cast<unsigned char>((a + b) / 2); };
    return wxColour(half(highlight.Red(), background.Red()),
                    half(highlight.Green(), background.Green()),
                    half(highlight.Blue(), background.Blue()), 255);
}

// Example: height 16 at level 5 gives 8 entries, depth 2, step pi/2, base 0 and increment
// (pi/2)/7, so the table runs from sin 0 = 0 to sin pi/2 = 1. A level of 7 or more gives a flat
// table of 1s, and a height of 0 or less gives an empty one.
std::vector<double> BuildShadeTable(int barHeight, int depthLevel) {
    const int entries = (barHeight + 1) / 2;
    if (entries <= 0) return {};
    const int depth = 7 - depthLevel;
    if (entries == 1 || depth <= 0) return std::vector<double>(entries, 1.0);
    const double pi = std::acos(-1.0);
    const double step = pi / depth;
    const double base = step * (depth * 0.5 - 1);
    const double increment = step / (entries - 1);
    std::vector<double> table(entries);
    for (int i = 0; i < entries; ++i) table[i] = std::sin(base + i * increment);
    return table;
}

// The state checks come first, so progress left by an earlier run never shows for a waiting task.
// Example: 30 of 120 seconds gives 0.25; a non-finite quotient gives 0.
double ConvertedFraction(const CPartFile& task) {
    if (task.State == TASK_WAITING) return 0;
    if (task.State == TASK_DONE) return 1;
    double fraction = 0;
    const double duration = task.DurationSeconds;
    if (std::isfinite(duration) && duration > 0) {
        fraction = task.ProgressSeconds / duration;
    } else if (task.TotalFrames > 0) {
        fraction = static_cast<double>(task.FramesDone) / static_cast<double>(task.TotalFrames);
    }
    return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
}

// Example: fraction 0.25 of a 200-pixel bar is 50 pixels; a negative width counts as 0.
int ConvertedWidth(const CPartFile& task, int barWidth) {
    return static_cast<int>(std::trunc(ConvertedFraction(task) * std::max(0, barWidth)));
}

// "\r\n" is replaced before the single characters so that one line break becomes one blank, not
// two. Example: a text 80 pixels wide in 100 pixels is offset by 20 when right-aligned and by 10
// when centred.
FittedText FitTextToWidth(const wxString& text, int maxWidth, int format,
                          const std::function<int(const wxString&)>& measure) {
    wxString line = text;
    line.Replace("\r\n", " ");
    line.Replace("\n", " ");
    line.Replace("\r", " ");

    const int width = measure(line);
    if (width <= maxWidth) {
        const int freeSpace = maxWidth - width;
        if (format == wxLIST_FORMAT_RIGHT) return {line, freeSpace};
        if (format == wxLIST_FORMAT_CENTRE) return {line, freeSpace / 2};
        return {line, 0};
    }

    // The text is shortened first, keeping at least one character, until it fits with the whole
    // "..."; only then are dots dropped, so a very narrow cell may show one character with fewer
    // dots or none.
    wxString dots = "...";
    const int dotsWidth = measure(dots);
    while (line.length() > 1 && measure(line) + dotsWidth > maxWidth) line.RemoveLast();
    while (!dots.empty() && measure(line) + measure(dots) > maxWidth) dots.RemoveLast();
    return {line + dots, 0};
}
