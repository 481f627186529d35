#include "ffmpeg/input.h"

#include "ffmpeg/engine_state.h"

namespace engine {

int OpenInputFile(const char* name) { return kFatal; }
void PublishProbeResults(const AVFormatContext* container) {}
void ReportOpenError(int error, const char* name) {}

}  // namespace engine
