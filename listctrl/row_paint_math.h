// Pure pieces of the task list's painting: the playing-time text, colour blending, the
// progress bar's shade table, the converted part of the bar and the ellipsis rule of the
// built-in row drawing. No window and no device context: they take numbers and text and give
// numbers and text back. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/string.h>

class CPartFile;

// "HH:MM:SS" of a playing time; hours take as many digits as they need. A negative (or not a
// number) duration, which the probe leaves when it found none, gives "N/A".
std::string PlayingTimeText(float durationSeconds);

// Each of red, green and blue scaled by percent / 100 (integer, truncated), capped at 255.
wxColour Blend(const wxColour& colour, int percent);

// The text colour to use on a fill: preferred, unless its brightness is too close to the
// fill's for the text to be read, then fallback.
wxColour ReadableTextColour(const wxColour& fill, const wxColour& preferred,
                            const wxColour& fallback);

// The fill of a selected row: `fill`, unless it is too close to the list's background to be
// seen (some themes make it almost white), then halfway between `highlight` and the
// background.
wxColour VisibleSelectionFill(const wxColour& fill, const wxColour& background,
                              const wxColour& highlight);

// Brightness factor per pixel row of a shaded bar of the given height, from the outer edge
// inwards: (height + 1) / 2 entries. At depth level 5 this is a quarter sine wave from 0 at
// the edge to 1 in the middle. A bar lower than 3 pixels has one entry, which is 1.
std::vector<double> BuildShadeTable(int barHeight, int depthLevel);

// How much of a task's conversion is behind it, from 0 to 1: the seconds converted against its
// playing time or, while the playing time is unknown, the frames converted against the frame
// count. A waiting task has converted nothing (whatever an earlier run left), a done one all.
double ConvertedFraction(const CPartFile& task);

// The pixels of a bar `barWidth` wide that show the converted part, from the left.
int ConvertedWidth(const CPartFile& task, int barWidth);

// How a cell's text is shown within maxWidth pixels: as it is, placed by the column format,
// when it fits; otherwise cut at the end and followed by as much of "..." as fits. Line
// breaks become blanks. measure gives the width of a text in pixels.
struct FittedText {
    wxString shown;
    int xOffset = 0;
};
FittedText FitTextToWidth(const wxString& text, int maxWidth, int format,
                          const std::function<int(const wxString&)>& measure);
