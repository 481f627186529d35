#include "jobs/conversion_runner.h"

#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ffmpeg/engine.h"
#include "jobs/conversion.h"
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
// Removed on destruction unless it was published.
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

    // The file took the output's name: it is no longer this object's to remove.
    void Published() { path_.clear(); }

private:
    std::string path_;
    int error_ = 0;
};

}  // namespace

ConversionOutcome RunConversion(const CPartFile& task, const std::string& outputPath,
                                EngineProgressSink* sink, int32_t taskIndex) {
    ConversionOutcome outcome;
    // What killed runs left in the folder this run writes (or in the script folder) goes first.
    SweepLeftovers(FolderOf(outputPath));
    PartialOutput partial(outputPath);
    if (partial.Path().empty()) {
        outcome.message = "cannot write in the output folder " + FolderOf(outputPath) + ": " +
                          std::strerror(partial.Error());
        return outcome;
    }
    const ConversionRun run = PrepareConversion(task, partial.Path());
    if (!run.scriptError.empty()) {
        // Another source's script could stand at the script's path: the engine reads nothing.
        RemoveAviSynthScript();
        outcome.message = run.scriptError;
        return outcome;
    }
    {
        const ActiveSink active(sink);
        RunEngineArgs(run.words, run.outputPath.c_str(), taskIndex);
    }
    RemoveAviSynthScript();

    outcome.framesWritten = EngineLastRunFramesWritten();
    if (EngineLastRunCompleted()) {
        outcome.result = ConversionResult::Converted;
    } else if (StopRequested != 0 || ReceivedSignal != 0) {
        outcome.result = ConversionResult::Stopped;
    } else {
        outcome.result = ConversionResult::Failed;
        outcome.message = EngineLastRunError();
        // The engine wrote the hidden partial file: the user knows the output's name. The
        // engine's messages write the name's control characters out.
        for (const std::string& hidden :
             {partial.Path(), platform::PrintableText(partial.Path())}) {
            for (size_t at = 0; (at = outcome.message.find(hidden, at)) != std::string::npos;
                 at += outputPath.size())
                outcome.message.replace(at, hidden.size(), outputPath);
        }
        if (outcome.message.empty())
            outcome.message = EngineLastRunOpenedInput() ? "the conversion did not complete"
                                                         : "the source could not be opened";
    }
    // A whole file takes the output's name: a converted one, or the complete file a stop
    // leaves. Anything else is removed with the partial file.
    const bool whole =
        outcome.result == ConversionResult::Converted ||
        (outcome.result == ConversionResult::Stopped && EngineLastRunFinishedOutput());
    if (whole) {
        const PublishedOutput published = PublishOutput(partial.Path(), outputPath, task);
        if (published.error != 0) {
            outcome.result = ConversionResult::Failed;
            outcome.message = "cannot write " + outputPath + ": " + std::strerror(published.error);
        } else {
            partial.Published();
            outcome.outputPath = published.path;
            outcome.outputStamp = published.stamp;
        }
    }
    return outcome;
}
