// Output set-up: creates the output container of a conversion and its video, audio and
// subtitle streams, each with an encoder context filled from the settings in force after the
// last token of the option string and the picture and sound values the output inherits
// (NextOutputValues), and opens the output file for writing.
//
// Enters: an output path and the run with its inputs. Leaves: a new entry of the run's
// OutputFiles (container, one encoder context per stream, stream-copy flags; all released with
// the run) and one OutputCodecs entry per stream. A set-up that fails before the container is
// registered frees what it made itself. Runs on the thread that called RunEngine, while the
// option string is parsed.
#pragma once

#include <string>

#include "ffmpeg/engine_state.h"

namespace engine {

// Returns kOk or kFatal. Called by the option parser after the last token. "-" writes to
// standard output. An existing file is overwritten.
int OpenOutputFile(EngineRun& run, const char* path);

// Add one stream of their kind to `output` (the container being set up, not yet registered)
// and consume the kind's settings: codec name, stream-copy flag, disable flag, waiting
// bitstream filters and language. Return kOk, or kFatal when no stream could be added or the
// named encoder does not exist or is of another kind.
int NewVideoStream(EngineRun& run, OutputFileEntry& output);
int NewAudioStream(EngineRun& run, OutputFileEntry& output);
int NewSubtitleStream(EngineRun& run, OutputFileEntry& output);

// Which media kinds the streams of the registered inputs have.
struct InputKinds {
    bool video = false, audio = false, subtitle = false;
};
InputKinds CheckInputKinds(const EngineRun& run);

// Gives `output` the streams of a streaming server's feed at `url`, as copies of the feed's
// streams. Returns 0 or the library's negative error code. (The feed format is not among the
// installed libraries' formats, so no output reaches this step any more.)
int ReadServerStreams(EngineRun& run, OutputFileEntry& output, const std::string& url);

// The sample aspect ratio that shows a picture of `width` × `height` at the display aspect
// `aspect`: the nearest fraction with terms of at most 255; 0/1 when any input is unset.
AVRational SampleAspectFor(float aspect, int width, int height);

}  // namespace engine
