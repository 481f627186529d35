// How the last run ended, for callers that need more than the progress events (the
// command-line front-end).
#include "ffmpeg/engine.h"
#include "ffmpeg/engine_state.h"

namespace engine {
int LastTranscodeResult = kNotTranscoded;
}

bool EngineLastRunCompleted() {
    return engine::LastTranscodeResult == engine::kOk && StopRequested == 0 && ReceivedSignal == 0;
}
