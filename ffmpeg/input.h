// Input opening: the handler of "-i". Opens a container (or a frame-server script), reads
// its stream information, positions it at the -ss start time, registers it in the run with
// its source's properties (which the next output inherits, engine_state.h) and publishes the
// probe values (the run report's ProbeValues).
//
// Enters: the file name and the run with the settings given before "-i". Leaves: an entry of
// the run's InputFiles (the container, one decoder context per stream and the source's
// properties, owned by the run), one InputCodecs entry per stream and the input's timestamp
// offset. Runs on the thread that called RunEngine, while the option string is parsed.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "ffmpeg/engine_state.h"
#include "ffmpeg/stream_info.h"

namespace engine {

// Returns kOk when the input was opened and registered, kFatal otherwise. "-" is standard
// input. The first "-i" of a run clears the run's probe values first (duration unknown,
// everything else 0), so a source that cannot be opened shows no values.
int OpenInputFile(EngineRun& run, const char* name);

// Writes the probe values of an opened input into `probe`; the last video and audio streams
// visited decide, and values the input does not give stay as they were. `leftChannelOnly`: the
// input's sound is taken as its left channel alone (a frame-server script asked for it).
void PublishProbeResults(ProbeValues& probe, const AVFormatContext* container,
                         bool leftChannelOnly = false);

}  // namespace engine
