// Input opening: the handler of "-i". Opens a container (or a frame-server script), reads
// its stream information, positions it at the -ss start time, copies the source's properties
// into engine::Settings, registers it in engine::Run and publishes the probe results
// (MediaProbeInfo of EngineRunState).
//
// Enters: the file name and the settings given before "-i". Leaves: an entry of
// Run.InputFiles (the container and one decoder context per stream, owned by the run until
// EngineCleanup), one Run.InputCodecs entry per stream and the input's timestamp offset.
// Runs on the thread that called RunEngine, while the option string is parsed.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace engine {

// Returns kOk when the input was opened and registered, kFatal otherwise. "-" is standard
// input. The first "-i" of a run clears MediaProbeInfo first (duration unknown, everything
// else 0), so a source that cannot be opened never shows an earlier source's values.
int OpenInputFile(const char* name);

// Writes MediaProbeInfo, CurrentFrame, ProgressSeconds and FinalFrameCount from an opened
// input; the last video and audio streams visited decide. `leftChannelOnly`: the input's
// sound is taken as its left channel alone (a frame-server script asked for it).
void PublishProbeResults(const AVFormatContext* container, bool leftChannelOnly = false);

// The duration of one frame where the decoders of old kept a codec time base: the inverse
// of the stream's average frame rate when known, else the stream's time base.
AVRational CodecTimeBaseOf(const AVStream* stream);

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

// Prints the open-failure message for a library error code on standard error:
// AVERROR(EILSEQ) or AVERROR_DEMUXER_NOT_FOUND "Unknown format", AVERROR(EDOM) image-name
// syntax, AVERROR(EINVAL) or AVERROR_INVALIDDATA "Error while parsing header",
// AVERROR(ENOMEM) memory, AVERROR(EIO) or AVERROR_EOF (a file cut short) "I/O error",
// AVERROR(ENOENT) "no such file or directory", anything else "Error while opening file".
void ReportOpenError(int error, const char* name);

}  // namespace engine
