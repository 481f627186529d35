// RealMedia sources reach the engine through a small frame-server script that opens them: for
// such a source each engine run gets a script of its own, created under a new name
// ("convert-<host>-<process>-<n>.avs", jobs/leftover_files.h) in the folder "TALVOCONVERT" of the
// user's application-data folder before the run, read by that run alone and removed after it. Two
// runs at once (the window and `convert` beside it, or several `convert`s) never meet at one
// script. Used by the probe (GUI thread) and the worker, never at the same time; nothing is locked.
#pragma once

#include <string>

// The path the next engine run reads: the source, or the script of a RealMedia source.
// Empty between engine runs, and after a script could not be written.
extern std::string EngineInputPath;

// True when the file name's extension (after its last ".") is exactly "rm" or "rmvb".
bool IsRealMediaFile(const std::string& path);

// The folder the scripts are written in.
std::string AviSynthScriptFolder();

// Whether a script can carry `sourcePath` (it holds no line break and no three double quotes
// in a row).
bool FitsAviSynthScript(const std::string& sourcePath);

// Creates a new script for `sourcePath` (a name no other script has, made exclusively) and sets
// EngineInputPath to its path; with leftChannel 1 the script keeps only the left channel of the
// sound. Returns false, with the reason in `*error` when given and on standard error, when no
// script could be written (a source path that no script string can hold, a folder that cannot
// be written): no script is then left on disk and EngineInputPath is empty.
bool WriteAviSynthScript(const std::string& sourcePath, int leftChannel,
                         std::string* error = nullptr);

// The path to give the engine for `sourcePath`: the source itself, or a new script for a
// RealMedia source. Empty, with `*error` set as by WriteAviSynthScript, when the script could not
// be written; `*error` (when given) is left empty otherwise.
std::string ResolveEngineInput(const std::string& sourcePath, int leftChannel,
                               std::string* error = nullptr);

// ResolveEngineInput for a caller that keeps the script itself: the script (when one was
// written) is handed over in `*scriptPath`, and the caller removes it; a later
// RemoveAviSynthScript never touches it. Safe on any thread, beside other calls of this one.
std::string ResolveOwnEngineInput(const std::string& sourcePath, int leftChannel,
                                  std::string* scriptPath, std::string* error = nullptr);

// Deletes the script this process last wrote, if any, and empties EngineInputPath. Called after
// every engine run.
void RemoveAviSynthScript();
