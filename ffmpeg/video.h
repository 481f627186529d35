// The video path of the transcoding loop: decodes pictures, prepares them (deinterlacing),
// and emits them to a re-encoding output stream at its frame rate (dropping or repeating
// pictures), through crop, scale and pad, into the encoder; then the statistics and the drain.
//
// Enters: decoded pictures of an InputStream. Leaves: encoded packets written through
// WriteOutputPacket (packets.h). Runs on the thread of the transcoding loop.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

#include "ffmpeg/engine_state.h"
#include "ffmpeg/streams.h"

namespace engine {

// Decoding step. A non-null `packet` is sent to the stream's decoder first; an empty packet
// (data null, size 0) starts the drain at the end of the stream. A null `packet` sends
// nothing. Then one picture is taken out: returns 1 with a picture in `picture`, 0 when none
// is ready, -1 on a decoder failure. The loop sends each packet (and the drain) once, then
// calls again with `packet` null until it returns 0 to take further pictures out.
int DecodeVideo(InputStream& ist, const AVPacket* packet, AVFrame* picture);

// Whether the decoder flagged the picture as damaged: made up in part or whole by error
// concealment rather than decoded from the data.
bool PictureDamaged(const AVFrame* picture);

// May replace `picture` by a prepared copy held in `privateBuffer`, which the caller frees
// after every output has been served: deinterlaced with -deinterlace, and turned as players
// show it when the stream carries a rotation. Where a step cannot be done (a format it does
// not take, no memory), the picture goes on without it.
void PrepareDecodedPicture(const EngineSettings& settings, InputStream& ist, AVFrame*& picture,
                           AVFrame*& privateBuffer);

// The settings the video path of a stream takes from the run's.
VideoEmitSettings EmitSettingsOf(const EngineSettings& settings);

// Emits the picture to a re-encoding output stream, as its settings (ost.emit) say. `frameSize` is
// set to the size of the last encoded frame (0 when none). The repeats of a picture go to the
// encoder a few at a time; a stop or a signal (the stream's report) between them ends the
// repeating. Returns 0 or kFatal.
int EmitVideoFrame(AVFormatContext* output, OutputStream& ost, InputStream& ist,
                   const AVFrame* picture, int* frameSize);

// Hands `count` frames of `picture` (its properties already set) to the encoder, at encoder
// ticks from `firstPts` on (kept rising), and writes what comes out; `frameSize` as above.
// Runs on the writer thread while the stages overlap (overlap.h). Returns 0 or kFatal.
int EncodeVideoFrames(AVFormatContext* output, OutputStream& ost, const AVFrame* picture,
                      int64_t firstPts, int64_t count, int* frameSize)
    REELSMITH_REQUIRES(ost.write_role);

// With -vstats (`fileName` not empty): creates the statistics file `file` when the first frame
// was encoded (it receives no text). Returns 0, or kFatal when it cannot be created (told to
// `report`).
int WriteVideoStats(RunReport* report, const std::string& fileName, FilePtr& file, int frameSize);

// Drains the encoder: writes at most one packet. Returns its size (0 = nothing more) or
// kFatal. In an AVI file the frames the encoder swallowed without a packet get empty packets
// when nothing more comes out, so the file keeps one slot per frame emitted. Runs on the writer
// thread while the stages overlap.
int DrainVideoEncoder(AVFormatContext* output, OutputStream& ost)
    REELSMITH_REQUIRES(ost.write_role);

}  // namespace engine
