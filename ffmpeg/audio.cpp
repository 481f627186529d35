#include "ffmpeg/audio.h"

#include "ffmpeg/engine_state.h"

namespace engine {

int DecodeAudio(InputStream& ist, const AVPacket* packet, AVFrame* samples) { return 0; }
void ApplyVolume(AVFrame* samples) {}
int EmitAudio(AVFormatContext* output, OutputStream& ost, InputStream& ist,
              const AVFrame* samples) {
    return 0;
}
int DrainAudioEncoder(AVFormatContext* output, OutputStream& ost) { return 0; }

}  // namespace engine
