/*
 * Works on library frames directly through their pixel format descriptors. It shifts plane
 * pointers for a crop view, paints pad bands and copies in an inner picture, runs a vertical
 * five-tap filter on odd rows, and turns planes by quarter turns. IsPlanarYuv8 and TurnsAsIs
 * decide which formats the writing operations accept. Each operation checks its arguments first
 * and returns AVERROR(EINVAL) before touching pixel memory. Planes 1 and 2 are treated as chroma,
 * shrunk by the descriptor's log2_chroma shifts and rounded up.
 */
#include "ffmpeg/picture_ops.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// Gives the highest plane index used by any component, plus one. Example: NV12 puts Y on plane 0
// and U and V both on plane 1, giving 2.
int PlaneCount(const AVPixFmtDescriptor* desc) {
    int planes = 0;
    for (int c = 0; c < desc->nb_components; ++c)
        planes = std::max(planes, desc->comp[c].plane + 1);
    return planes;
}

// Only planes 1 and 2 are subsampled here; plane 0 and a fourth plane keep full size.
bool IsChromaPlane(int plane) { return plane == 1 || plane == 2; }

}  // namespace

// Passes only 1-component or planar 3-component formats whose every component is 8 bits with step
// 1 and sits in its own plane c. So formats with alpha (4 components) and NV12 (V on plane 1, step
// 2) fail.
bool IsPlanarYuv8(int pixelFormat) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixelFormat));
    if (!desc) return false;
    if (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                       AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BE))
        return false;
    if (desc->nb_components != 1 && desc->nb_components != 3) return false;
    if (desc->nb_components == 3 && !(desc->flags & AV_PIX_FMT_FLAG_PLANAR)) return false;
    for (int c = 0; c < desc->nb_components; ++c) {
        if (desc->comp[c].depth != 8 || desc->comp[c].step != 1 || desc->comp[c].plane != c)
            return false;
    }
    return true;
}

// The view shares the source's buffers through av_frame_ref, and only its data pointers and size
// change, so writes through the view land in the source.
int MakePictureView(const AVFrame* source, int top, int left, int width, int height,
                    AVFrame* view) {
    const AVPixFmtDescriptor* desc =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(source->format));
    if (!desc ||
        (desc->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)))
        return AVERROR(EINVAL);
    if (top < 0 || left < 0 || width <= 0 || height <= 0 || left + width > source->width ||
        top + height > source->height)
        return AVERROR(EINVAL);
    // A cut inside a chroma sample would shift the colours against the luma.
    if ((left & ((1 << desc->log2_chroma_w) - 1)) || (top & ((1 << desc->log2_chroma_h) - 1)))
        return AVERROR(EINVAL);
    int ret = av_frame_ref(view, source);
    if (ret < 0) return ret;
    // pixelStep is the byte step of the components in this plane. Example: packed RGBA has one
    // plane with step 4, so its pointer moves left * 4 bytes.
    for (int plane = 0; plane < PlaneCount(desc); ++plane) {
        int pixelStep = 0;
        for (int c = 0; c < desc->nb_components; ++c)
            if (desc->comp[c].plane == plane) pixelStep = desc->comp[c].step;
        // On chroma planes, rows and columns shrink by the shifts. Example: top 8 in 4:2:0 moves
        // the chroma planes 4 rows down.
        const int rows = IsChromaPlane(plane) ? top >> desc->log2_chroma_h : top;
        const int columns = IsChromaPlane(plane) ? left >> desc->log2_chroma_w : left;
        view->data[plane] += static_cast<ptrdiff_t>(rows) * view->linesize[plane] +
                             static_cast<ptrdiff_t>(columns) * pixelStep;
    }
    view->width = width;
    view->height = height;
    return 0;
}

// Walks each plane row by row. Rows above and below the inner area are filled whole; the other
// rows get left and right bands. Inner pixels are copied from `inner` when it is given and left
// untouched otherwise.
int PadPicture(AVFrame* picture, int top, int bottom, int left, int right, const int color[3],
               const AVFrame* inner) {
    if (!IsPlanarYuv8(picture->format)) return AVERROR(EINVAL);
    const AVPixFmtDescriptor* desc =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
    const int innerWidth = picture->width - left - right;
    const int innerHeight = picture->height - top - bottom;
    if (top < 0 || bottom < 0 || left < 0 || right < 0 || innerWidth <= 0 || innerHeight <= 0)
        return AVERROR(EINVAL);
    if (inner && (inner->format != picture->format || inner->width != innerWidth ||
                  inner->height != innerHeight))
        return AVERROR(EINVAL);
    for (int plane = 0; plane < desc->nb_components; ++plane) {
        const int shiftX = IsChromaPlane(plane) ? desc->log2_chroma_w : 0;
        const int shiftY = IsChromaPlane(plane) ? desc->log2_chroma_h : 0;
        const int width = AV_CEIL_RSHIFT(picture->width, shiftX);
        const int height = AV_CEIL_RSHIFT(picture->height, shiftY);
        const int bandTop = top >> shiftY;
        const int bandLeft = left >> shiftX;
        // The inner area in this plane; what lies outside it is band.
        const int innerRows = AV_CEIL_RSHIFT(innerHeight, shiftY);
        const int innerColumns = AV_CEIL_RSHIFT(innerWidth, shiftX);
        // min keeps the inner end inside the plane when rounding up would pass it.
        const int innerEndRow = std::min(height, bandTop + innerRows);
        const int innerEndColumn = std::min(width, bandLeft + innerColumns);
        // The colour is picked by plane index, so a grey picture uses only color[0].
        const uint8_t value = static_cast<uint8_t>(color[plane]);
        uint8_t* base = picture->data[plane];
        const int stride = picture->linesize[plane];
        for (int y = 0; y < height; ++y) {
            uint8_t* row = base + static_cast<ptrdiff_t>(y) * stride;
            if (y < bandTop || y >= innerEndRow) {
                memset(row, value, width);
                continue;
            }
            memset(row, value, bandLeft);
            memset(row + innerEndColumn, value, width - innerEndColumn);
            if (inner) {
                const uint8_t* from = inner->data[plane] +
                                      static_cast<ptrdiff_t>(y - bandTop) * inner->linesize[plane];
                memcpy(row + bandLeft, from, innerEndColumn - bandLeft);
            }
        }
    }
    return 0;
}

int DeinterlacePicture(const AVFrame* source, AVFrame* target) {
    if (!IsPlanarYuv8(source->format) || target->format != source->format ||
        target->width != source->width || target->height != source->height)
        return AVERROR(EINVAL);
    const AVPixFmtDescriptor* desc =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(source->format));
    for (int plane = 0; plane < desc->nb_components; ++plane) {
        const int shiftX = IsChromaPlane(plane) ? desc->log2_chroma_w : 0;
        const int shiftY = IsChromaPlane(plane) ? desc->log2_chroma_h : 0;
        const int width = AV_CEIL_RSHIFT(source->width, shiftX);
        const int height = AV_CEIL_RSHIFT(source->height, shiftY);
        const int inStride = source->linesize[plane];
        const int outStride = target->linesize[plane];
        // Row indices are clamped, so the edges repeat. Example: y = 1 reads rows 0, 0, 1, 2, 3.
        auto row = [&](int y) {
            y = std::clamp(y, 0, height - 1);
            return source->data[plane] + static_cast<ptrdiff_t>(y) * inStride;
        };
        for (int y = 0; y < height; ++y) {
            uint8_t* out = target->data[plane] + static_cast<ptrdiff_t>(y) * outStride;
            // Even rows are copied unchanged.
            if (!(y & 1)) {
                memcpy(out, row(y), width);
                continue;
            }
            const uint8_t *m2 = row(y - 2), *m1 = row(y - 1), *c = row(y), *p1 = row(y + 1),
                          *p2 = row(y + 2);
            for (int x = 0; x < width; ++x) {
                // The taps sum to 8, so flat areas keep their value: 100 everywhere gives 800, and
                // (800 + 4) >> 3 is 100. The +4 rounds to nearest, and the clamp catches overshoot
                // from the negative taps.
                const int sum = -m2[x] + 4 * m1[x] + 2 * c[x] + 4 * p1[x] - p2[x];
                out[x] = static_cast<uint8_t>(std::clamp((sum + 4) >> 3, 0, 255));
            }
        }
    }
    return 0;
}

namespace {

// Bytes of one sample in `plane`, or 0 when the plane's samples are not whole 1- or 2-byte
// units of their own.
int SampleBytes(const AVPixFmtDescriptor* desc, int plane) {
    int bytes = 0;
    for (int c = 0; c < desc->nb_components; ++c) {
        const AVComponentDescriptor& comp = desc->comp[c];
        if (comp.plane != plane) continue;
        // A second component in the same plane, a byte offset or a bit shift each mean the plane
        // has no standalone samples.
        if (bytes != 0 || comp.offset != 0 || comp.shift != 0) return 0;
        // Depth up to 8 needs 1 byte and 9 to 16 needs 2, and the step must match. So 10-bit
        // samples stored in 2 bytes pass.
        bytes = comp.depth <= 8 ? 1 : 2;
        if (comp.step != bytes || comp.depth > 16) return 0;
    }
    return bytes;
}

// Maps each source sample (x, y) to its clockwise-turned position. For 90 it goes to (height-1-y,
// x), so the top-left sample lands top-right. Any angle other than 90 or 180 is handled as 270.
// For 90 and 270 the target plane must be height wide and width tall.
template <typename Sample>
void TurnPlane(const uint8_t* from, int fromStride, int width, int height, int degrees, uint8_t* to,
               int toStride) {
    for (int y = 0; y < height; ++y) {
        const Sample* row =
            reinterpret_cast<const Sample*>(from + static_cast<ptrdiff_t>(y) * fromStride);
        for (int x = 0; x < width; ++x) {
            int tx, ty;
            if (degrees == 90) {
                tx = height - 1 - y;
                ty = x;
            } else if (degrees == 180) {
                tx = width - 1 - x;
                ty = height - 1 - y;
            } else {
                tx = y;
                ty = width - 1 - x;
            }
            reinterpret_cast<Sample*>(to + static_cast<ptrdiff_t>(ty) * toStride)[tx] = row[x];
        }
    }
}

}  // namespace

// Rejects palette, bitstream, hardware and big-endian formats. A format with more than one
// component must be planar, with exactly one component per plane, and each plane must have whole
// 1- or 2-byte samples.
bool TurnsAsIs(int pixelFormat) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixelFormat));
    if (!desc) return false;
    if (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
                       AV_PIX_FMT_FLAG_BE))
        return false;
    if (desc->nb_components > 1 && !(desc->flags & AV_PIX_FMT_FLAG_PLANAR)) return false;
    // Across and down chroma shifts must be equal. 4:2:2 (shift 1 across, 0 down) fails because
    // after a quarter turn its chroma would need half height instead of half width.
    if (desc->log2_chroma_w != desc->log2_chroma_h) return false;
    const int planes = PlaneCount(desc);
    if (planes != desc->nb_components) return false;
    for (int p = 0; p < planes; ++p)
        if (SampleBytes(desc, p) == 0) return false;
    return true;
}

int TurnPicture(const AVFrame* source, int degrees, AVFrame* target) {
    if (degrees != 90 && degrees != 180 && degrees != 270) return AVERROR(EINVAL);
    if (!TurnsAsIs(source->format)) return AVERROR(EINVAL);
    const AVPixFmtDescriptor* desc =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(source->format));
    const bool sideways = degrees != 180;
    target->format = source->format;
    target->width = sideways ? source->height : source->width;
    target->height = sideways ? source->width : source->height;
    int ret = av_frame_get_buffer(target, 0);
    if (ret < 0) return ret;
    // Plane sizes are in the source's orientation. With fewer than three components no plane
    // counts as chroma. SampleBytes is never 0 here because TurnsAsIs checked every plane.
    for (int p = 0; p < PlaneCount(desc); ++p) {
        const bool chroma = desc->nb_components >= 3 && IsChromaPlane(p);
        const int width =
            chroma ? AV_CEIL_RSHIFT(source->width, desc->log2_chroma_w) : source->width;
        const int height =
            chroma ? AV_CEIL_RSHIFT(source->height, desc->log2_chroma_h) : source->height;
        if (SampleBytes(desc, p) == 1)
            TurnPlane<uint8_t>(source->data[p], source->linesize[p], width, height, degrees,
                               target->data[p], target->linesize[p]);
        else
            TurnPlane<uint16_t>(source->data[p], source->linesize[p], width, height, degrees,
                                target->data[p], target->linesize[p]);
    }
    // Properties are copied after the planes. For 90 and 270 the sample aspect ratio is inverted
    // (4:3 becomes 3:4). A zero numerator is left as it is, since inverting it would put zero in
    // the denominator.
    ret = av_frame_copy_props(target, source);
    if (ret < 0) return ret;
    // The sample aspect ratio turns with the picture.
    if (sideways && target->sample_aspect_ratio.num != 0)
        target->sample_aspect_ratio = av_inv_q(target->sample_aspect_ratio);
    return 0;
}

}  // namespace engine
