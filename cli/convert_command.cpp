// reelsmith convert [-o DIR] [-j N] [--json] [--overwrite] FILE...: the window's job without a
// window. Every file is probed and converted exactly as the worker does it; an output never
// replaces a file already there (it takes the next free name) unless --overwrite says so; a
// progress line per file (cli/progress_line.h), then one result line (or JSON object,
// cli/result_line.h) per file, in the order given, as soon as that file and every one before it are
// done. Exit status 1 when any conversion failed.
//
// Every probe and every conversion of a user's file runs in a child process (the program's
// worker mode, jobs/conversion_child.h): one child probes the files in turn, then each file is
// converted in a child of its own, up to N at once, so that a file that crashes its decoder
// fails alone. This process keeps the tasks, the output names and the result lines.
#include <algorithm>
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
#include "cli/result_line.h"
#include "jobs/conversion.h"
#include "jobs/conversion_child.h"
#include "jobs/conversion_runner.h"
#include "jobs/messages.h"
#include "jobs/part_file.h"
#include "platform/child_process.h"
#include "platform/printable_text.h"
#include "platform/signal_handlers.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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
    facts.name = platform::PrintableText(task.FileName);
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

// Ctrl+C or SIGTERM: every running conversion is stopped (each keeps its complete file), no
// other starts, and every file the batch did not finish says so. The handler's globals: the
// signal, and the batch's latch it trips to wake the conversions' waits.
std::atomic<int> InterruptedBetweenRuns{0};
std::atomic<const platform::StopLatch*> BatchStopLatch{nullptr};

extern "C" void HandleBatchSignal(int signal) {
    InterruptedBetweenRuns = signal;
    if (const platform::StopLatch* latch = BatchStopLatch.load()) latch->Trip();
}

bool Interrupted() { return InterruptedBetweenRuns != 0; }

// The result lines on standard output: one per file, in the order given, each printed as soon
// as its file and every file before it are done; files never started say so at the end.
class ResultLines {
public:
    ResultLines(const std::vector<std::unique_ptr<CPartFile>>& tasks,
                const std::vector<std::string>& outputs, bool json)
        : tasks_(tasks),
          outputs_(outputs),
          json_(json),
          results_(tasks.size()),
          done_(tasks.size()) {}

    void Done(size_t index, const ConversionOutcome& outcome, double wallSeconds) {
        results_[index].started = true;
        results_[index].outcome = outcome;
        results_[index].wallSeconds = wallSeconds;
        done_[index] = true;
        while (next_ < done_.size() && done_[next_]) Print(next_++);
    }
    // Prints the lines still due; the files not done were never converted.
    void Finish() {
        while (next_ < done_.size()) Print(next_++);
    }
    bool AllConverted() const { return allConverted_; }

private:
    void Print(size_t i) {
        FileResult& result = results_[i];
        result.source = tasks_[i]->FilePath;
        // The name the file took, which differs from the planned one when something appeared
        // there during the run.
        result.output = result.outcome.outputPath.empty() ? outputs_[i] : result.outcome.outputPath;
        result.sourceSeconds = tasks_[i]->DurationSeconds;
        result.outputShortened = OutputNameShortened(*tasks_[i], result.output);
        const std::string line = json_ ? ResultJson(result) : ResultText(result);
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        allConverted_ =
            allConverted_ && result.started && result.outcome.result == ConversionResult::Converted;
    }

    const std::vector<std::unique_ptr<CPartFile>>& tasks_;
    const std::vector<std::string>& outputs_;
    const bool json_;
    std::vector<FileResult> results_;
    std::vector<bool> done_;
    size_t next_ = 0;
    bool allConverted_ = true;
};

// Converts the tasks, up to `jobs` at once in row order, each in a child of its own; this
// thread is one of the lanes. With one file at a time on a terminal, its progress line is
// redrawn as the reports come; otherwise one line per file when it is done.
void ConvertBatch(ChildProgram program, std::vector<std::unique_ptr<CPartFile>>& tasks,
                  const std::vector<std::string>& outputs, size_t jobs, ResultLines& lines,
                  const platform::StopLatch& stop) {
    program.oneThreadEach = jobs > 1 && tasks.size() > 1;
    const bool terminal = isatty(STDERR_FILENO);
    const bool redraw = terminal && (jobs == 1 || tasks.size() == 1);
    std::mutex mutex;  // guards `next`, the lines and standard error
    size_t next = 0;
    auto lane = [&] {
        for (;;) {
            size_t index = 0;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (next >= tasks.size() || stop.Tripped()) return;
                index = next++;
            }
            // The task is this lane's until its line is done.
            CPartFile& task = *tasks[index];
            const auto start = Clock::now();
            auto elapsed = [&] {
                return std::chrono::duration<double>(Clock::now() - start).count();
            };
            Clock::time_point drawn;
            const ConversionOutcome outcome = ConvertInChild(
                program, task, outputs[index], static_cast<int>(index),
                [&](const ChildProgress& report) {
                    ApplyProgressReport(task, report.totalFrames, report.currentFrame,
                                        report.seconds);
                    // A tenth of a second between two redraws is enough for a reader.
                    if (!redraw || Clock::now() - drawn < std::chrono::milliseconds(100)) return;
                    drawn = Clock::now();
                    const std::lock_guard<std::mutex> lock(mutex);
                    PrintProgress(task, index + 1, tasks.size(), elapsed(), true, false);
                },
                &stop);
            const double wall = elapsed();
            const std::lock_guard<std::mutex> lock(mutex);
            PrintProgress(task, index + 1, tasks.size(), wall, redraw, true);
            lines.Done(index, outcome, wall);
        }
    };
    std::vector<std::thread> others;
    for (size_t i = 1; i < std::min(jobs, tasks.size()); ++i) others.emplace_back(lane);
    lane();
    for (std::thread& other : others) other.join();
}

// The number of files converted at once by default: one per core.
size_t DefaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

// A whole number from 1 up, else 0.
size_t ParseJobs(const std::string& text) {
    if (text.empty() || text.size() > 6) return 0;
    size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    return value;
}

}  // namespace

int RunConvertCommand(int argc, char** argv) {
    std::string outputFolder = ".";
    size_t jobs = DefaultJobs();
    bool json = false;
    bool overwrite = false;
    std::vector<std::string> files;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc) {
            outputFolder = argv[++i];
        } else if (arg == "-j" && i + 1 < argc) {
            jobs = ParseJobs(argv[++i]);
            if (jobs == 0) {
                std::fputs(
                    Translated("reelsmith convert: -j takes a number of files from 1 up\n").c_str(),
                    stderr);
                return 2;
            }
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--overwrite") {
            overwrite = true;
        } else if (arg == "--") {
            for (++i; i < argc; ++i) files.push_back(argv[i]);
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::fputs(
            Translated("usage: reelsmith convert [-o DIR] [-j N] [--json] [--overwrite] FILE...\n")
                .c_str(),
            stderr);
        return 2;
    }
    outputFolder = AbsolutePath(outputFolder);
    // A folder named with -o that does not exist yet is made, as a user of a converter
    // expects; when it cannot be made every file fails and says so below.
    std::error_code ignored;
    fs::create_directories(outputFolder, ignored);
    if (outputFolder.empty() || outputFolder.back() != '/') outputFolder += '/';

    InterruptedBetweenRuns = 0;
    const platform::StopLatch stop;
    BatchStopLatch = &stop;
    const platform::ScopedStopSignals signalHandlers(HandleBatchSignal);
    if (Interrupted()) stop.Trip();
    // The probing child and the conversions' children come from one server, which loads the
    // libraries once.
    ChildProgram program = ConversionChildProgram();
    StartChildServer(program);  // else each child starts on its own
    std::vector<std::unique_ptr<CPartFile>> tasks;
    std::vector<const CPartFile*> list;
    {
        // One child probes every file in turn; it ends before the conversions begin.
        ProbeChild probes(program);
        for (const std::string& file : files) {
            const std::string path = AbsolutePath(file);
            tasks.push_back(std::make_unique<CPartFile>(FileNameOf(path), path));
            tasks.back()->ReplaceExistingOutput = overwrite;
            list.push_back(tasks.back().get());
            if (!Interrupted()) probes.Probe(*tasks.back(), static_cast<int>(tasks.size()) - 1);
        }
    }
    const std::vector<std::string> outputs = PlanOutputPaths(list, outputFolder);

    ResultLines lines(tasks, outputs, json);
    ConvertBatch(program, tasks, outputs, jobs, lines, stop);
    lines.Finish();
    BatchStopLatch = nullptr;
    return lines.AllConverted() ? 0 : 1;
}
