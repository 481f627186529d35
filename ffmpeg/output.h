// Output set-up: creates the output container of a conversion and its video, audio and
// subtitle streams, each with an encoder context filled from the settings in force after the
// last token of the option string, and opens the output file for writing.
//
// Enters: an output path, engine::Settings, the inputs of engine::Run. Leaves: a new entry of
// engine::Run.OutputFiles (released by EngineCleanup) and OutputCodecs entries.
#pragma once

namespace engine {

// Returns kOk or kFatal. Called by the option parser after the last token.
int OpenOutputFile(const char* path);

}  // namespace engine
