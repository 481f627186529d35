// The handlers of the option table's handler rows (option_table.cpp), and the ones the
// -target presets and preset files call themselves. Each reads its argument, writes the run's
// settings, the values its next output inherits or its tables, and returns 0, or kRejected (the
// parser ignores a rejected argument) or kFatal after requesting the run's end (RequestExit).
//
// Internal to the option parser. Runs on the thread that called RunEngine.
#pragma once

#include "ffmpeg/engine_state.h"

namespace engine::handlers {

// The result a validating handler gives for a rejected argument; the parser ignores it.
constexpr int kRejected = kFatal;

int ShowNothing(EngineRun& run, const char*);
int ShowVersion(EngineRun& run, const char*);
int OptFormat(EngineRun& run, const char*);
int OptInput(EngineRun& run, const char*);
int OptMap(EngineRun& run, const char*);
int OptMapMetaData(EngineRun& run, const char*);
int OptInputTimestampScale(EngineRun& run, const char*);
int OptTime(EngineRun& run, const char*, const char*);
int OptRecordingTimestamp(EngineRun& run, const char*, const char*);
int OptVerbose(EngineRun& run, const char*, const char*);
int OptThreads(EngineRun& run, const char*, const char*);
int OptMeThreshold(EngineRun& run, const char*, const char*);
int OptAudioRate(EngineRun& run, const char*, const char*);
int OptAudioChannels(EngineRun& run, const char*, const char*);
int OptBitrate(EngineRun& run, const char*, const char*);
int OptFrameRate(EngineRun& run, const char*, const char*);
int OptFrameSize(EngineRun& run, const char*);
int OptAspect(EngineRun& run, const char*);
int OptPixelFormat(EngineRun& run, const char*);
int OptCropTop(EngineRun& run, const char*);
int OptCropBottom(EngineRun& run, const char*);
int OptCropLeft(EngineRun& run, const char*);
int OptCropRight(EngineRun& run, const char*);
int OptPadTop(EngineRun& run, const char*);
int OptPadBottom(EngineRun& run, const char*);
int OptPadLeft(EngineRun& run, const char*);
int OptPadRight(EngineRun& run, const char*);
int OptPadColor(EngineRun& run, const char*);
int OptQuantiserScale(EngineRun& run, const char*);
int OptRateControlOverride(EngineRun& run, const char*);
int OptPass(EngineRun& run, const char*);
int OptVideoStats(EngineRun& run, const char*);
int OptVideoStatsFile(EngineRun& run, const char*);
int OptIntraMatrix(EngineRun& run, const char*);
int OptInterMatrix(EngineRun& run, const char*);
int OptTopFieldFirst(EngineRun& run, const char*);
int OptVideoTag(EngineRun& run, const char*);
int OptAudioTag(EngineRun& run, const char*);
int OptVideoCodec(EngineRun& run, const char*);
int OptAudioCodec(EngineRun& run, const char*);
int OptSubtitleCodec(EngineRun& run, const char*);
int OptNewStream(EngineRun& run, const char*);
int OptSampleFormat(EngineRun& run, const char*);
int OptVideoChannel(EngineRun& run, const char*);
int OptTelevisionStandard(EngineRun& run, const char*);
int OptBitstreamFilter(EngineRun& run, const char*, const char*);
int OptPreset(EngineRun& run, const char*, const char*);
int OptDefault(EngineRun& run, const char*, const char*);

// -target: the settings of video CDs, super video CDs, DVDs and DV (target_presets.cpp).
int OptTarget(EngineRun& run, const char* argument);

}  // namespace engine::handlers
