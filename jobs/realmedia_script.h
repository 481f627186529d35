// RealMedia sources reach the engine through a small frame-server script that opens them:
// for such a source the script "convert.avs" (folder "TALVOCONVERT" of the user's
// application-data folder) is written before each engine run and removed after it.
// Used by the probe (GUI thread) and the worker, never at the same time; nothing is locked.
#pragma once

#include <string>

// The path the next engine run reads: the source, or the script of a RealMedia source.
// Empty between engine runs.
extern std::string EngineInputPath;

// True when the file name's extension (after its last ".") is exactly "rm" or "rmvb".
bool IsRealMediaFile(const std::string& path);

// Where the script is written.
std::string AviSynthScriptPath();

// Writes the script for `sourcePath` and sets EngineInputPath to the script's path; with
// leftChannel 1 the script keeps only the left channel of the sound. A source path that no
// script string can hold (a line break, three double quotes in a row) is refused with a
// message on standard error: no script is left on disk, so the engine fails to open it.
// Returns false, with the reason in `*error` when given, when the script could not be written
// (or an earlier run's script could not be removed): the engine must then not be run on
// EngineInputPath, which could still name another source's script.
bool WriteAviSynthScript(const std::string& sourcePath, int leftChannel,
                         std::string* error = nullptr);

// The path to give the engine for `sourcePath` (the script for RealMedia sources). `*error`
// (when given) is set as by WriteAviSynthScript and left empty otherwise.
std::string ResolveEngineInput(const std::string& sourcePath, int leftChannel,
                               std::string* error = nullptr);

// Deletes the script, if any, and empties EngineInputPath. Called after every engine run.
void RemoveAviSynthScript();
