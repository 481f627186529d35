// reelsmith convert [-o DIR] [-j N] [--json] [--overwrite] FILE...: the window's job without a
// window. Every file is probed and converted exactly as the worker does it; an output never
// replaces a file already there (it takes the next free name) unless --overwrite says so; a
// progress line per file (cli/progress_line.h), then one result line (or JSON object,
// cli/result_line.h) per file, in the order given, as soon as that file and every one before it are
// done. Exit status 1 when any conversion failed.
//
// With -j 1 the files are converted one after another in this process. With more, up to N
// files at once, each in a child process forked for it after the probes (one engine run owns
// the engine state of its process, and a child starts from the parent's state between runs,
// where the engine holds nothing); the child reports its outcome through a pipe.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/commands.h"
#include "cli/progress_line.h"
#include "cli/result_line.h"
#include "ffmpeg/engine.h"
#include "jobs/conversion.h"
#include "jobs/conversion_runner.h"
#include "jobs/leftover_files.h"
#include "jobs/messages.h"
#include "jobs/part_file.h"
#include "jobs/probe.h"
#include "platform/printable_text.h"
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

// What a child tells its parent when its conversion is over: the outcome, and the task's
// progress as the last report left it. Sent as one message through a pipe.
struct ChildFacts {
    int32_t result;
    int32_t state;
    int64_t framesWritten;
    int64_t framesDone;
    double progressSeconds;
    double wallSeconds;
    platform::FileStamp outputStamp;
    uint64_t messageSize;  // the message follows the facts, then the output path
};

std::string EncodeChildReport(const ConversionOutcome& outcome, const CPartFile& task,
                              double wallSeconds) {
    ChildFacts facts{};
    facts.result = static_cast<int32_t>(outcome.result);
    facts.state = task.State;
    facts.framesWritten = outcome.framesWritten;
    facts.framesDone = task.FramesDone;
    facts.progressSeconds = task.ProgressSeconds;
    facts.wallSeconds = wallSeconds;
    facts.outputStamp = outcome.outputStamp;
    facts.messageSize = outcome.message.size();
    std::string bytes(reinterpret_cast<const char*>(&facts), sizeof facts);
    return bytes + outcome.message + outcome.outputPath;
}

// False when the bytes are not a whole report (the child died before it could send one).
bool DecodeChildReport(const std::string& bytes, ConversionOutcome& outcome, CPartFile& task,
                       double& wallSeconds) {
    ChildFacts facts{};
    if (bytes.size() < sizeof facts) return false;
    std::memcpy(&facts, bytes.data(), sizeof facts);
    if (facts.result < static_cast<int32_t>(ConversionResult::Converted) ||
        facts.result > static_cast<int32_t>(ConversionResult::Stopped) ||
        facts.messageSize > bytes.size() - sizeof facts)
        return false;
    outcome.result = static_cast<ConversionResult>(facts.result);
    outcome.framesWritten = facts.framesWritten;
    outcome.message = bytes.substr(sizeof facts, facts.messageSize);
    outcome.outputPath = bytes.substr(sizeof facts + facts.messageSize);
    outcome.outputStamp = facts.outputStamp;
    task.State = facts.state;
    task.FramesDone = facts.framesDone;
    task.ProgressSeconds = facts.progressSeconds;
    wallSeconds = facts.wallSeconds;
    return true;
}

// The child's whole life: convert (unless the batch was interrupted before it began), send the
// report, and end without running the parent's clean-up (which is the parent's to run).
[[noreturn]] void RunChild(CPartFile& task, const std::string& outputPath, int index, int fd) {
    const auto start = std::chrono::steady_clock::now();
    ConversionOutcome outcome;
    if (!Interrupted()) {
        ProgressReceiver receiver(task);
        outcome = RunConversion(task, outputPath, &receiver, index);
        receiver.ApplyReceived();
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string report = EncodeChildReport(outcome, task, wall);
    size_t sent = 0;
    while (sent < report.size()) {
        const ssize_t n = ::write(fd, report.data() + sent, report.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::close(fd);
    ::_exit(0);
}

struct RunningChild {
    pid_t pid = -1;
    int fd = -1;
    size_t index = 0;
    std::string bytes;  // what it has sent so far
};

// Converts the tasks with up to `jobs` children at once (each RealMedia source gets a script
// of its own, so any files may run side by side).
void ConvertInChildren(std::vector<std::unique_ptr<CPartFile>>& tasks,
                       const std::vector<std::string>& outputs, size_t jobs, ResultLines& lines) {
    std::vector<RunningChild> running;
    size_t next = 0;
    auto start = [&](size_t index) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            ConversionOutcome outcome;
            outcome.message = std::string("cannot start a conversion: ") + std::strerror(errno);
            lines.Done(index, outcome, 0);
            return;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            RunChild(*tasks[index], outputs[index], static_cast<int>(index), fds[1]);
        }
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            ConversionOutcome outcome;
            outcome.message = std::string("cannot start a conversion: ") + std::strerror(errno);
            lines.Done(index, outcome, 0);
            return;
        }
        RunningChild child;
        child.pid = pid;
        child.fd = fds[0];
        child.index = index;
        running.push_back(std::move(child));
    };
    auto finish = [&](RunningChild& child) {
        int status = 0;
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(child.fd);
        CPartFile& task = *tasks[child.index];
        ConversionOutcome outcome;
        double wall = 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            !DecodeChildReport(child.bytes, outcome, task, wall)) {
            outcome = ConversionOutcome{};
            outcome.message = "the conversion process ended unexpectedly";
            // Its partial output and script are of a process that is gone now.
            SweepLeftovers(fs::path(outputs[child.index]).parent_path().string());
        }
        PrintProgress(task, child.index + 1, tasks.size(), wall, false, true);
        lines.Done(child.index, outcome, wall);
    };

    while (next < tasks.size() || !running.empty()) {
        if (Interrupted()) {
            next = tasks.size();  // the rest are not started
            // Again at every turn: a child that had not yet begun its run when the first one
            // came would otherwise miss it.
            for (const RunningChild& child : running) ::kill(child.pid, SIGTERM);
        }
        while (next < tasks.size() && running.size() < jobs) start(next++);
        if (running.empty()) continue;
        std::vector<pollfd> fds;
        for (const RunningChild& child : running) fds.push_back({child.fd, POLLIN, 0});
        const int ready = ::poll(fds.data(), fds.size(), 200);
        if (ready <= 0) continue;  // a signal or the time: look at the state again
        for (size_t k = running.size(); k-- > 0;) {
            if (fds[k].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(running[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                running[k].bytes.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            finish(running[k]);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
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
    const platform::ScopedStopSignals signalHandlers(HandleBatchSignal);
    std::vector<std::unique_ptr<CPartFile>> tasks;
    std::vector<const CPartFile*> list;
    for (const std::string& file : files) {
        const std::string path = AbsolutePath(file);
        tasks.push_back(std::make_unique<CPartFile>(FileNameOf(path), path));
        tasks.back()->ReplaceExistingOutput = overwrite;
        list.push_back(tasks.back().get());
        if (!Interrupted()) ProbeTask(*tasks.back(), static_cast<int>(tasks.size()) - 1);
    }
    const std::vector<std::string> outputs = PlanOutputPaths(list, outputFolder);

    ResultLines lines(tasks, outputs, json);
    if (jobs > 1 && tasks.size() > 1) {
        ConvertInChildren(tasks, outputs, jobs, lines);
    } else {
        for (size_t i = 0; i < tasks.size() && !Interrupted(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            const ConversionOutcome outcome =
                Convert(*tasks[i], outputs[i], static_cast<int>(i), tasks.size());
            lines.Done(
                i, outcome,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    lines.Finish();
    return lines.AllConverted() ? 0 : 1;
}
