#include "jobs/conversion_runner.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jobs/conversion.h"
#include "jobs/engine_run_state.h"
#include "jobs/leftover_files.h"
#include "jobs/output_name.h"
#include "jobs/part_file.h"
#include "jobs/realmedia_script.h"
#include "platform/printable_text.h"

namespace {

// Makes `sink` the engine's progress sink for its lifetime.
class ActiveSink {
public:
    explicit ActiveSink(EngineProgressSink* sink) { ActiveProgressSink = sink; }
    ~ActiveSink() { ActiveProgressSink = nullptr; }
    ActiveSink(const ActiveSink&) = delete;
    ActiveSink& operator=(const ActiveSink&) = delete;
};

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file the engine writes: a new, hidden name in the output's folder, made by this run
// alone. It takes the output's name only once the run has a whole file to show, so a failed run
// never leaves a half-written output and never touches a file already at the output path.
// Removed on destruction unless it was handed over.
class PartialOutput {
public:
    explicit PartialOutput(const std::string& outputPath) {
        std::random_device random;
        const std::string folder = FolderOf(outputPath);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate =
                folder + PartialOutputPrefix() + std::to_string(random() % 1000000000u) + ".part";
            // 0666 less the umask: the file the user gets has the usual permissions.
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                path_ = candidate;
                return;
            }
            error_ = errno;
            if (error_ != EEXIST) return;
        }
    }
    ~PartialOutput() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    PartialOutput(const PartialOutput&) = delete;
    PartialOutput& operator=(const PartialOutput&) = delete;

    // Empty when no file could be made (see Error()).
    const std::string& Path() const { return path_; }
    int Error() const { return error_; }

    // Hands the file over to the caller, who removes it.
    std::string Release() {
        std::string path;
        path.swap(path_);
        return path;
    }

private:
    std::string path_;
    int error_ = 0;
};

}  // namespace

ConversionFiles::ConversionFiles(const CPartFile& task, const std::string& outputPath)
    : task_(task), outputPath_(outputPath) {
    // What killed runs left in the folder this run writes (or in the script folder) goes first.
    SweepLeftovers(FolderOf(outputPath));
    PartialOutput partial(outputPath);
    if (partial.Path().empty()) {
        error_ = "cannot write in the output folder " + FolderOf(outputPath) + ": " +
                 std::strerror(partial.Error());
        return;
    }
    std::string scriptError;
    engineInput_ = ResolveOwnEngineInput(task.FilePath, task.AudioChannels == 6 ? 1 : 0,
                                         &scriptPath_, &scriptError);
    if (!scriptError.empty()) {
        error_ = scriptError;
        return;  // the partial file goes with `partial`
    }
    words_ = ConversionWords(engineInput_, task);
    partPath_ = partial.Release();
}

ConversionFiles::~ConversionFiles() {
    if (!partPath_.empty()) ::unlink(partPath_.c_str());
    if (!scriptPath_.empty()) ::unlink(scriptPath_.c_str());
}

ConversionOutcome ConversionFiles::Finish(const EngineRunOutcome& run) {
    ConversionOutcome outcome;
    outcome.framesWritten = run.framesWritten;
    if (run.framesWritten > 0) outcome.outputSeconds = run.framesWritten / OutputFrameRate(task_);
    if (run.completed) {
        outcome.result = ConversionResult::Converted;
    } else if (run.stopped) {
        outcome.result = ConversionResult::Stopped;
    } else {
        outcome.result = ConversionResult::Failed;
        outcome.message = run.error;
        // The engine wrote the hidden partial file: the user knows the output's name. The
        // engine's messages write the name's control characters out.
        for (const std::string& hidden : {partPath_, platform::PrintableText(partPath_)}) {
            for (size_t at = 0; (at = outcome.message.find(hidden, at)) != std::string::npos;
                 at += outputPath_.size())
                outcome.message.replace(at, hidden.size(), outputPath_);
        }
        if (outcome.message.empty())
            outcome.message = run.openedInput ? "the conversion did not complete"
                                              : "the source could not be opened";
    }
    // A whole file takes the output's name: a converted one, or the complete file a stop
    // leaves. Anything else is removed with the partial file.
    const bool whole = outcome.result == ConversionResult::Converted ||
                       (outcome.result == ConversionResult::Stopped && run.finishedOutput);
    if (whole && !partPath_.empty()) {
        const PublishedOutput published = PublishOutput(partPath_, outputPath_, task_);
        if (published.error != 0) {
            outcome.result = ConversionResult::Failed;
            outcome.message = "cannot write " + outputPath_ + ": " + std::strerror(published.error);
        } else {
            partPath_.clear();
            outcome.outputPath = published.path;
            outcome.outputStamp = published.stamp;
        }
    }
    return outcome;
}

namespace {

// Seconds with one decimal, whatever the locale.
std::string Seconds(double seconds) {
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 1);
    return std::string(buffer, end.ptr) + " s";
}

}  // namespace

bool SourceEndedEarly(double sourceSeconds, double outputSeconds) {
    return outputSeconds >= 0 && sourceSeconds > 0 && outputSeconds < 0.9 * sourceSeconds;
}

std::string SourceEndsEarlyNote(double sourceSeconds, const ConversionOutcome& outcome) {
    if (outcome.result != ConversionResult::Converted ||
        !SourceEndedEarly(sourceSeconds, outcome.outputSeconds))
        return "";
    return Seconds(outcome.outputSeconds) + " of " + Seconds(sourceSeconds) +
           ": the source ends early";
}

EngineRunOutcome RunConversionEngine(const std::vector<std::string>& words,
                                     const std::string& partPath, EngineProgressSink* sink,
                                     int32_t taskIndex, bool stopped) {
    {
        const ActiveSink active(sink);
        RunEngineArgs(words, partPath.c_str(), taskIndex);
    }
    EngineRunOutcome run;
    run.completed = EngineLastRunCompleted();
    run.finishedOutput = EngineLastRunFinishedOutput();
    run.stopped = stopped || StopRequested != 0 || ReceivedSignal != 0;
    run.openedInput = EngineLastRunOpenedInput();
    run.framesWritten = EngineLastRunFramesWritten();
    run.error = EngineLastRunError();
    return run;
}

namespace {

// The task's files made ready, `run(words, partial path)` converting into them, then finished:
// published under the output's name, or removed.
template <typename Run>
ConversionOutcome ConvertIntoFiles(const CPartFile& task, const std::string& outputPath, Run run) {
    ConversionFiles files(task, outputPath);
    if (!files.Error().empty()) {
        ConversionOutcome outcome;
        outcome.message = files.Error();
        return outcome;
    }
    return files.Finish(run(files.Words(), files.PartPath()));
}

}  // namespace

ConversionOutcome RunConversion(const CPartFile& task, const std::string& outputPath,
                                EngineProgressSink* sink, int32_t taskIndex) {
    return ConvertIntoFiles(task, outputPath, [&](const auto& words, const auto& partPath) {
        return RunConversionEngine(words, partPath, sink, taskIndex);
    });
}

EngineRunOutcome RunConversionEngine(const std::vector<std::string>& words,
                                     const std::string& partPath, RunControl& control,
                                     int32_t taskIndex) {
    RunRequest request = RunRequest::FromWords(words, partPath);
    request.task_index = taskIndex;
    return OutcomeOf(RunEngine(request, control));
}

EngineRunOutcome OutcomeOf(const RunResult& result) {
    EngineRunOutcome run;
    run.completed = result.completed;
    run.finishedOutput = result.finished_output;
    run.stopped = result.stopped;
    run.openedInput = result.opened_input;
    run.framesWritten = result.frames_written;
    run.error = result.error;
    return run;
}

ConversionOutcome RunConversion(const CPartFile& task, const std::string& outputPath,
                                RunControl& control, int32_t taskIndex) {
    return ConvertIntoFiles(task, outputPath, [&](const auto& words, const auto& partPath) {
        return RunConversionEngine(words, partPath, control, taskIndex);
    });
}
