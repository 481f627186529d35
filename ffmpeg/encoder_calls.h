// Opening an encoder and coding with it, safe from the process-wide state of some encoders'
// libraries.
//
// The XviD library sets its process-wide function tables anew each time one of its encoders is
// opened, the plain C forms first and the processor's own forms after them. An encoder of
// another run that codes a picture in that moment uses a mix of the two forms: it writes other
// bytes than it writes alone, and reconstructs its reference pictures otherwise than a decoder
// does. So the opening of such an encoder waits until none of them is coding, and coding with
// one waits while one opens (an opening that waits goes before coding that comes after it).
// Every other encoder passes straight through.
//
// Any thread. One gate for every run of the process: the engine's one process-wide variable
// besides the signal count. A thread holds the gate only within one of these calls.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace engine {

// avcodec_open2 of an encoder, without options.
int OpenEncoder(AVCodecContext* encoder, const AVCodec* codec);
// avcodec_send_frame and avcodec_receive_packet of an open encoder.
int SendToEncoder(AVCodecContext* encoder, const AVFrame* frame);
int ReceiveFromEncoder(AVCodecContext* encoder, AVPacket* packet);

}  // namespace engine
