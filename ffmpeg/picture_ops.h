// Picture operations the libraries no longer offer: a crop view into a picture, pad bands of
// one colour around an inner area, a simple vertical deinterlacing filter, and quarter turns.
//
// Enters: library frames in 8-bit planar YUV or grey formats (crop also takes packed formats).
// Leaves: views that reference the source's buffers, or pictures written in place. Nothing
// here keeps state; callable from any thread on frames it owns.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

namespace engine {

// Makes `view` a new reference to `source` whose planes start `top` rows down and `left`
// columns in, `width` x `height` in size. The view allocates no picture memory. Returns 0, or
// a negative value when the format cannot be cut there or the area lies outside the source.
int MakePictureView(const AVFrame* source, int top, int left, int width, int height, AVFrame* view);

// Paints the bands of `picture` outside the inner area (top, bottom rows; left, right columns)
// with `color` (Y, U, V). With `inner` non-null it is copied into the inner area, which must
// match it in size and format. Returns 0, or a negative value for a format it cannot paint.
int PadPicture(AVFrame* picture, int top, int bottom, int left, int right, const int color[3],
               const AVFrame* inner);

// True for the formats the deinterlacer and the pad bands handle: 8-bit planar YUV and grey.
bool IsPlanarYuv8(int pixelFormat);

// Writes a deinterlaced copy of `source` into `target` (same size and format, allocated by the
// caller): the even rows are kept, every odd row becomes the vertical filter
// (-1, 4, 2, 4, -1) / 8 around it, which blends the two fields and removes the comb.
// Returns 0, or a negative value for a format it does not handle.
int DeinterlacePicture(const AVFrame* source, AVFrame* target);

// True for the formats TurnPicture takes as they are: planar (or grey) formats whose samples
// fill one or two bytes each and whose colour planes are thinned equally across and down
// (4:2:0, 4:4:4, grey; any depth up to 16 bits; with or without alpha).
bool TurnsAsIs(int pixelFormat);

// Writes `source` turned clockwise by `degrees` (90, 180 or 270) into `target`, which must be
// empty: it gets a buffer of its own in the source's format, with width and height swapped for
// 90 and 270, and the source's properties. Returns 0, or a negative value for another angle or
// a format TurnsAsIs refuses.
int TurnPicture(const AVFrame* source, int degrees, AVFrame* target);

}  // namespace engine
