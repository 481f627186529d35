/*
 * Holds one bar's per-column colours and paints them as shaded horizontal strips. The setters
 * change the geometry and the colours; Paint rebuilds the shade table when SetBarHeight or
 * SetDepth has cleared it, then walks the columns in runs of equal colour and hands each run to
 * PaintSpan, which draws pairs of lines from the outer rows inwards.
 */
#include "listctrl/shaded_bar.h"

#include <algorithm>
#include <cmath>

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/pen.h>

#include "listctrl/row_paint_math.h"

ShadedBar& ShadedBar::Shared() {
    // A function-local static: made on the first call and kept until the process ends.
    static ShadedBar bar;
    return bar;
}

void ShadedBar::SetBarHeight(int height) {
    if (height == height_) return;
    height_ = height;
    // Clearing makes the next Paint rebuild the table, which depends on both height and depth.
    shades_.clear();
}

void ShadedBar::SetBarWidth(int width) {
    // A width of 0 or less keeps the old width and colours; otherwise the colours must be filled
    // again after this call.
    if (width <= 0) return;
    width_ = width;
    columns_.assign(width, 0);
}

void ShadedBar::SetDepth(uint16_t level) {
    if (level == depth_) return;
    depth_ = level;
    shades_.clear();
}

void ShadedBar::FillAll(uint32_t colour) { std::fill(columns_.begin(), columns_.end(), colour); }

void ShadedBar::FillRange(int from, int to, uint32_t colour) {
    // Example: on a bar 100 wide, FillRange(-5, 150, c) fills columns 0 to 99; a `to` below `from`
    // becomes `from`, filling nothing.
    from = std::clamp(from, 0, width_);
    to = std::clamp(to, from, width_);
    std::fill(columns_.begin() + from, columns_.begin() + to, colour);
}

void ShadedBar::Paint(wxDC& dc, int left, int top) {
    if (shades_.empty()) shades_ = BuildShadeTable(height_, depth_);
    dc.SetPen(*wxTRANSPARENT_PEN);
    size_t runStart = 0;
    // Example: columns green, green, red, red, red give two spans, at x 0 width 2 and at x 2 width
    // 3.
    while (runStart < columns_.size()) {
        size_t runEnd = runStart + 1;
        while (runEnd < columns_.size() && columns_[runEnd] == columns_[runStart]) ++runEnd;
        PaintSpan(dc, columns_[runStart],
                  wxRect(left + static_cast<int>(runStart), top,
                         static_cast<int>(runEnd - runStart), height_));
        runStart = runEnd;
    }
}

void ShadedBar::PaintSpan(wxDC& dc, uint32_t colour, const wxRect& span) {
    // Colour 0 is a solid black rectangle with no shading; Paint has already made the pen
    // transparent, so it has no outline.
    if (colour == 0) {
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawRectangle(span);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        return;
    }
    // Red is the low byte, so kGreen's 0xE0 in the second byte is green 224.
    const int red = colour & 0xFF;
    const int green = (colour >> 8) & 0xFF;
    const int blue = (colour >> 16) & 0xFF;
    auto shade = [](int component, double factor) {
        // Adding 0.5 before truncating rounds the non-negative product to the nearest integer.
        return static_cast<unsigned char>(
            std::min(255, static_cast<int>(std::trunc(component * factor + 0.5))));
    };
    // Entry i is drawn at row i from the top and row i from the bottom, so a height of 16 with 8
    // entries covers rows 0 to 7 and 15 to 8; with an odd height the middle entry draws the same
    // row twice.
    const int bottom = span.y + span.height - 1;
    for (size_t i = 0; i < shades_.size(); ++i) {
        const double factor = shades_[i];
        dc.SetPen(wxPen(wxColour(shade(red, factor), shade(green, factor), shade(blue, factor)), 1,
                        wxPENSTYLE_SOLID));
        const int row = static_cast<int>(i);
        dc.DrawLine(span.x, span.y + row, span.x + span.width, span.y + row);
        dc.DrawLine(span.x, bottom - row, span.x + span.width, bottom - row);
    }
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
}
