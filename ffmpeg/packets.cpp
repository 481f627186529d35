#include "ffmpeg/packets.h"

#include "ffmpeg/engine_state.h"

namespace engine {

int WriteOutputPacket(AVFormatContext* output, AVPacket* packet, OutputStream& ost) { return 0; }
int CopyPacket(AVFormatContext* output, OutputStream& ost, InputStream& ist,
               const AVPacket* packet) {
    return 0;
}

}  // namespace engine
