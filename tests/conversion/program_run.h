// A whole conversion as the program runs it, for the tests that look at what comes out: the
// shared runner's files (the partial file, the RealMedia script), the fixed profile's option
// words with a test's `extra` options after them, one engine run, and the finished file given
// the output's name. The test owns the output's folder: what stands at the name is replaced.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "ffmpeg/engine.h"
#include "jobs/conversion_runner.h"
#include "jobs/part_file.h"

namespace conversiontest {

// The engine's result; its error is the conversion's message (naming the output, not the
// partial file) when the conversion failed, or why no run could begin.
inline RunResult ConvertAsProgram(CPartFile task, const std::string& output,
                                  const std::string& extra = "", ProgressSink* progress = nullptr) {
    task.ReplaceExistingOutput = true;
    ConversionFiles files(task, output);
    if (!files.Error().empty()) {
        RunResult refused;  // no engine run
        refused.error = files.Error();
        return refused;
    }
    std::vector<std::string> words = files.Words();
    std::istringstream extraWords(extra);
    for (std::string word; extraWords >> word;) words.push_back(word);
    RunControl control;
    control.progress = progress;
    RunResult result = RunEngine(RunRequest::FromWords(words, files.PartPath()), control);
    const ConversionOutcome outcome = files.Finish(OutcomeOf(result));
    if (outcome.result == ConversionResult::Failed) result.error = outcome.message;
    return result;
}

}  // namespace conversiontest
