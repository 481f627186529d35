#include "ffmpeg/transcode.h"

#include "ffmpeg/engine_state.h"

namespace engine {

int Transcode() { return kOk; }
int ProcessInputPacket(InputStream& ist, int ist_index, std::vector<OutputStream>& outputs,
                       const AVPacket* packet) {
    return 0;
}

}  // namespace engine
