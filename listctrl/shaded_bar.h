// The shaded bar painter behind every progress bar of the task list. One process-wide
// instance (Shared) serves all rows: it is reconfigured (height, width, depth, colours) before
// each bar is painted, and keeps its shade table until the height or the depth changes.
// Colours are 0x00BBGGRR values (red in the low byte). GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

class wxDC;
class wxRect;

class ShadedBar {
public:
    static constexpr uint32_t kGreen = 0x00E000;    // RGB (0, 224, 0): a task not yet done
    static constexpr uint32_t kGold = 0x00D0FF;     // RGB (255, 208, 0): done, and the strip
    static constexpr uint32_t kRed = 0x3030E0;      // RGB (224, 48, 48): its conversion failed
    static constexpr uint32_t kDimGold = 0x4078A8;  // RGB (168, 120, 64): converted, then stopped

    // The bar every row paints with, made on first use.
    static ShadedBar& Shared();

    void SetBarHeight(int height);
    // Ignored for widths of 0 or less; otherwise every column colour becomes 0 (black).
    void SetBarWidth(int width);
    void SetDepth(uint16_t level);
    void FillAll(uint32_t colour);
    // Columns from `from` up to, not including, `to` (clamped to the bar) become `colour`.
    void FillRange(int from, int to, uint32_t colour);

    // Paints the bar with its top-left corner at (left, top): runs of equal neighbouring
    // column colours, each shaded from its outer rows towards the middle.
    void Paint(wxDC& dc, int left, int top);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Empty until the next Paint builds it.
    const std::vector<double>& ShadeTable() const { return shades_; }

private:
    void PaintSpan(wxDC& dc, uint32_t colour, const wxRect& span);

    int width_ = 1;
    int height_ = 16;
    uint16_t depth_ = 10;
    std::vector<double> shades_;
    std::vector<uint32_t> columns_ = std::vector<uint32_t>(1, 0);
};
