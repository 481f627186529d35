#include "ffmpeg/stream_info.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstdint>

namespace engine {

namespace {

bool ValidRate(AVRational q) { return q.num > 0 && q.den > 0; }

}  // namespace

AVRational FrameDurationOf(const AVStream* stream) {
    if (ValidRate(stream->avg_frame_rate)) return av_inv_q(stream->avg_frame_rate);
    if (ValidRate(stream->r_frame_rate)) return av_inv_q(stream->r_frame_rate);
    return stream->time_base;
}

// Where the old code read a decoder's time base we take the duration of one frame from the
// stream: the inverse of its average frame rate when the demuxer knows it, else the stream's
// own time base (which containers such as AVI set to exactly one frame).
AVRational CodecTimeBaseOf(const AVStream* stream) {
    const AVRational average = stream->avg_frame_rate;
    if (average.num > 0 && average.den > 0) return av_inv_q(average);
    return stream->time_base;
}

int DisplayRotationOf(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t)) return 0;
    // The matrix turns the stored picture counterclockwise by this angle.
    const double counterclockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(data));
    if (!std::isfinite(counterclockwise)) return 0;
    const long quarters = std::lround(-counterclockwise / 90.0) % 4;
    return static_cast<int>((quarters + 4) % 4) * 90;
}

bool VideoStreamHoldsPictures(const AVFormatContext* container, unsigned index,
                              const AVCodec* forced, const char** why) {
    const char* reason = nullptr;
    const AVStream* stream = index < container->nb_streams ? container->streams[index] : nullptr;
    const AVCodecParameters* parameters = stream != nullptr ? stream->codecpar : nullptr;
    if (parameters == nullptr || parameters->codec_type != AVMEDIA_TYPE_VIDEO) {
        reason = "not a video stream";
    } else if (forced == nullptr && avcodec_find_decoder(parameters->codec_id) == nullptr) {
        reason = "no decoder knows its codec";
    } else if (av_pix_fmt_desc_get(static_cast<AVPixelFormat>(parameters->format)) == nullptr) {
        reason = "its pixel format is unknown (no picture could be read)";
    } else if (parameters->width <= 0 || parameters->height <= 0 ||
               av_image_check_size(static_cast<unsigned>(parameters->width),
                                   static_cast<unsigned>(parameters->height), 0, nullptr) < 0) {
        reason = "its picture size is out of range";
    } else if (stream->avg_frame_rate.num == 0) {
        const int best = av_find_best_stream(const_cast<AVFormatContext*>(container),
                                             AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (best >= 0 && best != static_cast<int>(index)) reason = "no packet of it was found";
    }
    if (why != nullptr) *why = reason;
    return reason == nullptr;
}

}  // namespace engine
