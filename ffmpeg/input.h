// Input opening: the handler of "-i". Opens a container (or a frame-server script), reads
// its stream information, positions it at the -ss start time, copies the source's properties
// into engine::Settings, registers it in engine::Run and publishes the probe results
// (MediaProbeInfo of EngineRunState).
#pragma once

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace engine {

// Returns kOk when the input was opened and registered, kFatal otherwise.
int OpenInputFile(const char* name);

// Writes MediaProbeInfo, CurrentFrame, ProgressSeconds and FinalFrameCount from an opened input.
void PublishProbeResults(const AVFormatContext* container);

// Prints the open-failure message for a library error code on standard error.
void ReportOpenError(int error, const char* name);

}  // namespace engine
