// Packet writing: runs a stream's bitstream-filter chain and hands the packet to the
// container's interleaving writer, keeping the stream's running timestamp; the packet copy of
// stream-copied outputs; the subtitle decoding step and EmitSubtitle.
//
// Enters: encoded or copied packets of an OutputStream. Leaves: packets in the output file.
// Runs on the thread of the transcoding loop.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include "ffmpeg/transcode.h"

namespace engine {

// Writes `packet` (its stream_index already the output stream number) through the stream's
// filter chain. The packet is changed in place. Returns 0 or kFatal.
int WriteOutputPacket(AVFormatContext* output, AVPacket* packet, OutputStream& ost);

// Copies an input packet to a stream-copied output stream. Returns 0 or kFatal.
int CopyPacket(AVFormatContext* output, OutputStream& ost, InputStream& ist,
               const AVPacket* packet);

}  // namespace engine
