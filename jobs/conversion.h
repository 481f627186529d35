// What one task's conversion gives the engine: the input (the source, or its RealMedia
// script), the option string of the fixed output profile and the output path. The worker and
// `reelsmith convert` both build their runs here, so the window and the front-end convert
// identically.
#pragma once

#include <string>
#include <vector>

#include "jobs/output_name.h"

class CPartFile;

// The fixed profile's frame rate for a source: its own when above 0 and below 15, else 15.
double OutputFrameRate(const CPartFile& task);

// The fixed profile's picture size: the source's when it fits 1..480 x 1..320 (rounded down to
// even numbers, which the encoder needs), else 480x320.
void OutputFrameSize(const CPartFile& task, int* width, int* height);

// The option words of the fixed profile for `engineInput`: "-i", the input path as one word
// whatever it holds, then the profile's options. The worker and `convert` hand these to the
// engine (RunEngineArgs), so no part of a file name can be read as an option.
std::vector<std::string> ConversionWords(const std::string& engineInput, const CPartFile& task);

// The same words as one option string, for reading (the engine's string rules would end a path
// at a " -option" inside it: never hand this to the engine for a file of the user's).
std::string ConversionCommandLine(const std::string& engineInput, const CPartFile& task);

struct ConversionRun {
    std::string engineInput;
    std::vector<std::string> words;
    std::string commandLine;
    std::string outputPath;
    // Why the engine must not run: the RealMedia script could not be written. Empty otherwise.
    std::string scriptError;
};

// Resolves the engine input of `task` (writing the RealMedia script when the source needs
// one, with the left channel alone for six-channel sources) and builds its run. The caller
// removes the script after the engine run (RemoveAviSynthScript).
ConversionRun PrepareConversion(const CPartFile& task, const std::string& outputPath);
