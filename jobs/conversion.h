// What one task's conversion gives the engine: the input (the source, or its RealMedia
// script), the option string of the fixed output profile and the output path. The worker and
// `reelsmith convert` both build their runs here, so the window and the front-end convert
// identically.
#pragma once

#include <string>
#include <vector>

class CPartFile;

// The fixed profile's frame rate for a source: its own when above 0 and below 15, else 15.
double OutputFrameRate(const CPartFile& task);

// The fixed profile's picture size: the source's when it fits 1..480 x 1..320 (rounded down to
// even numbers, which the encoder needs), else 480x320.
void OutputFrameSize(const CPartFile& task, int* width, int* height);

// The option string for `engineInput` (unquoted, as the engine reads "-i" arguments).
std::string ConversionCommandLine(const std::string& engineInput, const CPartFile& task);

// Output paths of every task, in list order. A task's name is its file name up to the last
// "." plus ".avi", in `outputFolder` (which ends in "/"). A name that is the source of any
// task, or was already given to an earlier task, becomes "name (1).avi", "name (2).avi"...:
// the first not taken that way. Done tasks count too, so names are stable from run to run.
std::vector<std::string> PlanOutputPaths(const std::vector<const CPartFile*>& tasks,
                                         const std::string& outputFolder);

struct ConversionRun {
    std::string engineInput;
    std::string commandLine;
    std::string outputPath;
};

// Resolves the engine input of `task` (writing the RealMedia script when the source needs
// one, with the left channel alone for six-channel sources) and builds its run. The caller
// removes the script after the engine run (RemoveAviSynthScript).
ConversionRun PrepareConversion(const CPartFile& task, const std::string& outputPath);
