#include "ffmpeg/video.h"

#include "ffmpeg/engine_state.h"

namespace engine {

int DecodeVideo(InputStream& ist, const AVPacket* packet, AVFrame* picture) { return 0; }
void PrepareDecodedPicture(InputStream& ist, AVFrame*& picture, AVFrame*& privateBuffer) {}
int EmitVideoFrame(AVFormatContext* output, OutputStream& ost, InputStream& ist,
                   const AVFrame* picture, int* frameSize) {
    *frameSize = 0;
    return 0;
}
int WriteVideoStats(OutputStream& ost, int frameSize) { return 0; }
int DrainVideoEncoder(AVFormatContext* output, OutputStream& ost) { return 0; }

}  // namespace engine
