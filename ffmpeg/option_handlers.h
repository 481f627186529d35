// The handlers of the option table's handler rows (option_table.cpp), and the ones the
// -target presets and preset files call themselves. Each reads its argument, writes
// engine::Settings or the tables of engine::Run, and returns 0, or kRejected (the parser
// ignores a rejected argument) or kFatal after requesting the run's end (RequestExit).
//
// Internal to the option parser. Runs on the thread that called RunEngine.
#pragma once

#include "ffmpeg/engine_state.h"

namespace engine::handlers {

// The result a validating handler gives for a rejected argument; the parser ignores it.
constexpr int kRejected = kFatal;

int ShowNothing(const char*);
int ShowVersion(const char*);
int OptFormat(const char*);
int OptInput(const char*);
int OptMap(const char*);
int OptMapMetaData(const char*);
int OptInputTimestampScale(const char*);
int OptTime(const char*, const char*);
int OptRecordingTimestamp(const char*, const char*);
int OptVerbose(const char*, const char*);
int OptThreads(const char*, const char*);
int OptMeThreshold(const char*, const char*);
int OptAudioRate(const char*, const char*);
int OptAudioChannels(const char*, const char*);
int OptBitrate(const char*, const char*);
int OptFrameRate(const char*, const char*);
int OptFrameSize(const char*);
int OptAspect(const char*);
int OptPixelFormat(const char*);
int OptCropTop(const char*);
int OptCropBottom(const char*);
int OptCropLeft(const char*);
int OptCropRight(const char*);
int OptPadTop(const char*);
int OptPadBottom(const char*);
int OptPadLeft(const char*);
int OptPadRight(const char*);
int OptPadColor(const char*);
int OptQuantiserScale(const char*);
int OptRateControlOverride(const char*);
int OptPass(const char*);
int OptVideoStats(const char*);
int OptVideoStatsFile(const char*);
int OptIntraMatrix(const char*);
int OptInterMatrix(const char*);
int OptTopFieldFirst(const char*);
int OptVideoTag(const char*);
int OptAudioTag(const char*);
int OptVideoCodec(const char*);
int OptAudioCodec(const char*);
int OptSubtitleCodec(const char*);
int OptNewStream(const char*);
int OptSampleFormat(const char*);
int OptVideoChannel(const char*);
int OptTelevisionStandard(const char*);
int OptBitstreamFilter(const char*, const char*);
int OptPreset(const char*, const char*);
int OptDefault(const char*, const char*);

// -target: the settings of video CDs, super video CDs, DVDs and DV (target_presets.cpp).
int OptTarget(const char* argument);

}  // namespace engine::handlers
