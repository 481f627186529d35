// What an opened input's streams are: the properties of the source that the stages read
// beside the settings (a frame's duration, the turn players give the pictures, whether a
// video stream gives pictures at all).
//
// Enters: streams of an opened input container. Leaves: values; nothing is kept. Callable
// from any thread on a container it may read.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace engine {

// The duration of one frame where the decoders of old kept a codec time base: the inverse
// of the stream's average frame rate when known, else the stream's time base.
AVRational CodecTimeBaseOf(const AVStream* stream);

// The duration of one frame of a video stream, where the decoders of old kept their codec
// time base: the inverse of its average frame rate, else of its real frame rate, else the
// stream's time base.
AVRational FrameDurationOf(const AVStream* stream);

// Degrees (0, 90, 180 or 270) a player turns the stream's pictures clockwise, from the
// display matrix the container gives the stream, to the nearest quarter turn; 0 without one.
int DisplayRotationOf(const AVStream* stream);

// Whether video stream `index` of an opened input can give pictures: a decoder for its codec
// (`forced`, when given), a known pixel format and a picture size the libraries take, and,
// beside a video stream the libraries rank higher, some sign of data (an average frame rate
// measured from its packets). The unused rates of a multi-bitrate file, which get no packet
// in the part that is read, fail this, and so does a codec no decoder knows; `why` then
// names the reason.
bool VideoStreamHoldsPictures(const AVFormatContext* container, unsigned index,
                              const AVCodec* forced, const char** why = nullptr);

}  // namespace engine
