#include "jobs/conversion.h"

#include <algorithm>
#include <charconv>

#include "jobs/part_file.h"
#include "jobs/realmedia_script.h"

double OutputFrameRate(const CPartFile& task) {
    return task.FrameRate > 0 && task.FrameRate < 15 ? task.FrameRate : 15.0;
}

void OutputFrameSize(const CPartFile& task, int* width, int* height) {
    if (task.FrameWidth > 480 || task.FrameHeight > 320 || task.FrameWidth < 1 ||
        task.FrameHeight < 1) {
        *width = 480;
        *height = 320;
    } else {
        // The size option and the XviD encoder take even sizes only: an odd source size is
        // rounded down to the even one below it, or the conversion would fail.
        *width = std::max(2, task.FrameWidth & ~1);
        *height = std::max(2, task.FrameHeight & ~1);
    }
}

namespace {

// "%f" without the C library, so the user's locale never turns the point into a comma.
std::string FormatSixDecimals(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::vector<std::string> ConversionWords(const std::string& engineInput, const CPartFile& task) {
    int width, height;
    OutputFrameSize(task, &width, &height);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // clang-format off
    return {"-i", engineInput, "-f", "avi", "-r", FormatSixDecimals(OutputFrameRate(task)),
            "-vcodec", "libxvid", "-vtag", "XVID", "-s", size, "-aspect", "4:3",
            "-qmin", "3", "-qmax", "5", "-bufsize", "4096", "-mbd", "2", "-bf", "2",
            "-flags", "+4mv", "-trellis", "-aic", "-cmp", "2", "-subcmp", "2", "-g", "300",
            "-acodec", "libmp3lame", "-ac", "2"};
    // clang-format on
}

std::string ConversionCommandLine(const std::string& engineInput, const CPartFile& task) {
    std::string line;
    for (const std::string& word : ConversionWords(engineInput, task))
        line += (line.empty() ? "" : " ") + word;
    return line;
}

ConversionRun PrepareConversion(const CPartFile& task, const std::string& outputPath) {
    ConversionRun run;
    run.engineInput =
        ResolveEngineInput(task.FilePath, task.AudioChannels == 6 ? 1 : 0, &run.scriptError);
    run.words = ConversionWords(run.engineInput, task);
    run.commandLine = ConversionCommandLine(run.engineInput, task);
    run.outputPath = outputPath;
    return run;
}
