// The audio path of the transcoding loop: decodes samples, applies the volume, and emits them
// to a re-encoding output stream: resampling and channel and sample-format conversion, drift
// correction against the sync source, re-chunking into whole encoder frames, encoding; then
// the drain with the short last frame.
//
// Enters: decoded samples of an InputStream. Leaves: encoded packets written through
// WriteOutputPacket (packets.h). Runs on the thread of the transcoding loop, which writes the
// sound streams itself also while the stages overlap (overlap.h).
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include "ffmpeg/engine_state.h"
#include "ffmpeg/streams.h"

namespace engine {

// Decoding step. A non-null `packet` is sent to the stream's decoder first; an empty packet
// (data null, size 0) starts the drain at the end of the stream. A null `packet` sends
// nothing. Then one frame of samples is taken out: returns 1 with samples in `samples`, 0 when
// none are ready, -1 on a decoder failure. The loop sends each packet (and the drain) once,
// then calls again with `packet` null until it returns 0 to take further frames out.
int DecodeAudio(InputStream& ist, const AVPacket* packet, AVFrame* samples);

// Scales the decoded samples in place by `volume`, the -vol setting (256 = unchanged).
void ApplyVolume(AVFrame* samples, int volume);

// Emits decoded samples to a re-encoding output stream, as the run's sync settings (-async,
// -adrift_threshold, -ss, -xerror) say. Returns 0 or kFatal.
int EmitAudio(const EngineSettings& settings, AVFormatContext* output, OutputStream& ost,
              InputStream& ist, const AVFrame* samples);

// The sample rate an encoder opens with for a wanted `rate`: the rate itself, or the listed
// rate nearest to it when the encoder takes only some (the MP3 encoder: 8000 to 48000 Hz).
int NearestSupportedSampleRate(const AVCodec* encoder, int rate);

// Whether sound of these values can be converted: a rate of 1000 to 768000 Hz, 1 to 64
// channels (the most the resampler mixes), and a sample format the libraries know
// (AV_SAMPLE_FMT_NONE passes when `formatKnown` is false: a decoder may name its format only
// with its first samples). When it cannot, reports why (to `report`) for stream #file.stream, an
// input's
// ("the sound cannot be converted") or an output's ("the sound cannot be written").
bool SoundValuesUsable(RunReport* report, bool input, int file, int stream, int sampleRate,
                       int channels, int sampleFormat, bool formatKnown);

// Drains the stream: encodes what is left (the short last frame), then the encoder's delay.
// Writes at most one packet per call. Returns its size (0 = nothing more) or kFatal.
int DrainAudioEncoder(AVFormatContext* output, OutputStream& ost);

}  // namespace engine
