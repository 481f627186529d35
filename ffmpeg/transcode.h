// The transcoding loop: maps output streams onto input streams, opens the codecs, writes the
// headers, reads packets in output-time order and pushes each through ProcessInputPacket,
// drains decoders and encoders, writes the trailers and releases what it built.
//
// Enters: a run with its inputs and outputs opened by the option parser (input.h, output.h)
// and its settings. Leaves: complete output files, progress
// events (ffmpeg/engine.h) and a result code. Runs on the thread that called RunEngine.
#pragma once

#include <vector>

#include "ffmpeg/engine_state.h"
#include "ffmpeg/streams.h"

namespace engine {

// Runs the loop over `run`: its inputs and outputs, and the stream records it builds in
// run.streams (released with the run). Returns kOk (also after a stop request), kFatal or
// kNoMemory.
int Transcode(EngineRun& run);

// The per-packet step of `ist` (the run's input stream number `ist_index`) for the run's
// output streams. `packet` null drains the stream's decoder and the encoders it feeds.
// Returns 0, -1 (the packet cannot be decoded) or -2 (an output operation failed).
int ProcessInputPacket(EngineRun& run, InputStream& ist, int ist_index, const AVPacket* packet);

}  // namespace engine
