// RealMedia sources reach the engine through a small frame-server script that opens them:
// for such a source the script is written before each engine run and removed after it.
// Used by the probe (GUI thread) and the worker, never at the same time.
#pragma once

#include <string>

// The path the next engine run reads: the source, or the script of a RealMedia source.
// Empty between engine runs.
extern std::string EngineInputPath;

bool IsRealMediaFile(const std::string& path);

// Writes the script for `sourcePath`; with leftChannel 1 it keeps only the left channel.
void WriteAviSynthScript(const std::string& sourcePath, int leftChannel);

// The path to give the engine for `sourcePath` (the script for RealMedia sources).
std::string ResolveEngineInput(const std::string& sourcePath, int leftChannel);

// Deletes the script, if any, and empties EngineInputPath. Called after every engine run.
void RemoveAviSynthScript();
