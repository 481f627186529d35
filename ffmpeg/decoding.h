// The send/receive step the video and audio decoding steps share.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace engine {

// Sends `packet` to `decoder` when there is one (an empty packet starts the drain; null only
// takes further frames out), then takes one frame out into `frame`.
// Returns 1 with a frame, 0 when none is ready, -1 on a decoder failure.
inline int SendAndReceiveFrame(AVCodecContext* decoder, const AVPacket* packet, AVFrame* frame) {
    if (packet) {
        const bool drain = !packet->data && packet->size == 0;
        int ret = avcodec_send_packet(decoder, drain ? nullptr : packet);
        if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) return -1;
    }
    av_frame_unref(frame);
    int ret = avcodec_receive_frame(decoder, frame);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return 0;
    return ret < 0 ? -1 : 1;
}

}  // namespace engine
