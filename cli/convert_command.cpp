// reelsmith convert [-o DIR] FILE...: the window's job without a window. Every file is probed
// and converted exactly as the worker does it; a progress line per file (cli/progress_line.h),
// then one result line per file. Exit status 1 when any conversion failed.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/commands.h"
#include "cli/progress_line.h"
#include "ffmpeg/engine.h"
#include "jobs/conversion.h"
#include "jobs/conversion_runner.h"
#include "jobs/part_file.h"
#include "jobs/probe.h"
#include "platform/signal_handlers.h"

namespace {

namespace fs = std::filesystem;

// Keeps each progress report the engine makes on its thread, with the values it had then, and
// applies them to the task on this one, as the dialog does.
class ProgressReceiver : public EngineProgressSink {
public:
    explicit ProgressReceiver(CPartFile& task) : task_(task) {}
    void OnProgress(EngineRunStateRecord& state) override { Keep(state); }
    void OnFinalReport(EngineRunStateRecord& state) override { Keep(state); }
    void ApplyReceived() {
        std::vector<Report> reports;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            reports.swap(reports_);
        }
        for (const Report& report : reports)
            ApplyProgressReport(task_, report.totalFrames, report.currentFrame, report.seconds);
    }

private:
    struct Report {
        int32_t totalFrames;
        int32_t currentFrame;
        double seconds;
    };
    void Keep(const EngineRunStateRecord& state) {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back({state.TotalFrames, state.CurrentFrame, state.ProgressSeconds});
    }

    CPartFile& task_;
    std::mutex mutex_;
    std::vector<Report> reports_;
};

// Makes a path absolute without touching the file system's opinion of it, so that names such
// as "12:30 news.flv" or "-clip.avi" reach the engine as plain file paths.
std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

std::string FileNameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The columns of the terminal on standard error (80 when it does not say).
size_t TerminalWidth() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// On a terminal the line is redrawn in place; otherwise (piped, in a log) only the last report
// of each file is written, as a line of its own.
void PrintProgress(const CPartFile& task, size_t place, size_t count, double wallSeconds,
                   bool terminal, bool last) {
    ProgressFacts facts;
    facts.place = place;
    facts.count = count;
    facts.name = task.FileName;
    facts.frames = task.FramesDone;
    facts.durationSeconds = task.DurationSeconds;
    facts.finished = task.State == TASK_DONE;
    // A finished task keeps the seconds of its last report, which may have been handled only
    // after the run; its whole playing time is what was converted.
    facts.convertedSeconds = task.ProgressSeconds;
    if (facts.finished && task.DurationSeconds > facts.convertedSeconds)
        facts.convertedSeconds = task.DurationSeconds;
    facts.wallSeconds = wallSeconds;
    const std::string line = ProgressLine(facts, terminal ? TerminalWidth() : 0);
    std::fprintf(stderr, "%s%s%s", terminal ? "\r\033[K" : "", line.c_str(),
                 terminal && !last ? "" : "\n");
    std::fflush(stderr);
}

// One conversion of `task`, on a thread of its own so that this thread can redraw the
// progress line; the engine's progress reports are applied here, as the dialog applies them.
ConversionOutcome Convert(CPartFile& task, const std::string& outputPath, int index, size_t count) {
    ProgressReceiver receiver(task);
    const bool terminal = isatty(STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::atomic<bool> finished{false};
    ConversionOutcome outcome;
    std::thread engine([&] {
        outcome = RunConversion(task, outputPath, &receiver, index);
        finished = true;
    });
    while (!finished) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        receiver.ApplyReceived();
        if (terminal) PrintProgress(task, index + 1, count, elapsed(), true, false);
    }
    engine.join();
    receiver.ApplyReceived();
    PrintProgress(task, index + 1, count, elapsed(), terminal, true);
    return outcome;
}

// Ctrl+C or SIGTERM between two engine runs (which handle them themselves while they run):
// the batch ends after the step in hand, and every file it did not finish says so.
std::atomic<int> InterruptedBetweenRuns{0};

extern "C" void HandleBatchSignal(int signal) { InterruptedBetweenRuns = signal; }

bool Interrupted() { return InterruptedBetweenRuns != 0 || ReceivedSignal != 0; }

}  // namespace

int RunConvertCommand(int argc, char** argv) {
    std::string outputFolder = ".";
    std::vector<std::string> files;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc) {
            outputFolder = argv[++i];
        } else if (arg == "--") {
            for (++i; i < argc; ++i) files.push_back(argv[i]);
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: reelsmith convert [-o DIR] FILE...\n");
        return 2;
    }
    outputFolder = AbsolutePath(outputFolder);
    // A folder named with -o that does not exist yet is made, as a user of a converter
    // expects; when it cannot be made every file fails and says so below.
    std::error_code ignored;
    fs::create_directories(outputFolder, ignored);
    if (outputFolder.empty() || outputFolder.back() != '/') outputFolder += '/';

    InterruptedBetweenRuns = 0;
    const platform::ScopedStopSignals signalHandlers(HandleBatchSignal);
    std::vector<std::unique_ptr<CPartFile>> tasks;
    std::vector<const CPartFile*> list;
    for (const std::string& file : files) {
        const std::string path = AbsolutePath(file);
        tasks.push_back(std::make_unique<CPartFile>(FileNameOf(path), path));
        list.push_back(tasks.back().get());
        if (!Interrupted()) ProbeTask(*tasks.back(), static_cast<int>(tasks.size()) - 1);
    }
    const std::vector<std::string> outputs = PlanOutputPaths(list, outputFolder);

    std::vector<ConversionOutcome> outcomes(tasks.size());
    for (size_t i = 0; i < tasks.size() && !Interrupted(); ++i)
        outcomes[i] = Convert(*tasks[i], outputs[i], static_cast<int>(i), tasks.size());

    bool allConverted = true;
    for (size_t i = 0; i < tasks.size(); ++i) {
        const bool converted = outcomes[i].result == ConversionResult::Converted;
        if (converted)
            std::printf("converted: %s -> %s\n", tasks[i]->FilePath.c_str(), outputs[i].c_str());
        else
            std::printf("failed: %s: %s\n", tasks[i]->FilePath.c_str(),
                        outcomes[i].result == ConversionResult::Stopped ? "stopped"
                        : outcomes[i].message.empty()                   ? "not converted"
                                                      : outcomes[i].message.c_str());
        allConverted = allConverted && converted;
    }
    return allConverted ? 0 : 1;
}
