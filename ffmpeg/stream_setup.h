// Stream set-up of a transcode: the records of one Transcode call and the steps that fill
// them before the first packet is read.
//
// Enters: a run with its inputs and outputs (opened by the option parser) and its settings.
// Leaves: the run's RunTables with every output stream mapped to its input stream,
// its codecs open, its scaler, FIFO, pass log and filter chain made and what it takes from the
// settings noted on it; the output containers' metadata. Runs on the thread of the transcoding
// loop.
#pragma once

#include <vector>

#include "ffmpeg/engine_state.h"
#include "ffmpeg/streams.h"

namespace engine {

inline AVMediaType KindOf(const InputStream& ist) { return ist.stream->codecpar->codec_type; }
inline AVMediaType KindOf(const OutputStream& ost) { return ost.encoder->codec_type; }

// Builds the records of `run.streams` from the run's inputs and outputs, maps the streams, prepares
// them, opens the codecs and the filter chains and copies the metadata. Returns kOk, kFatal or
// kNoMemory (the reason said on standard error where there is one).
int SetUpStreams(EngineRun& run);

}  // namespace engine
