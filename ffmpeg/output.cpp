#include "ffmpeg/output.h"

#include "ffmpeg/engine_state.h"

namespace engine {

int OpenOutputFile(const char* path) { return kFatal; }

}  // namespace engine
