// Entry of the conversion engine and the state of one run.
#include "ffmpeg/engine.h"

EngineRunStateRecord EngineRunState;
std::atomic<int32_t> StopRequested{1};
std::atomic<int32_t> ReceivedSignal{0};
std::atomic<int32_t> FinalFrameCount{0};
std::atomic<EngineWorker*> ActiveWorkerThread{nullptr};

int32_t RunEngine(int32_t length, const char* const* optionText, const char* outputPath,
                  int32_t taskIndex) {
    StopRequested = 0;
    FinalFrameCount = 0;
    EngineRunState.CurrentTaskIndex = taskIndex;
    return 0;
}

int EngineRequestedExitStatus() { return -1; }

bool EngineLastRunOpenedInput() { return false; }
