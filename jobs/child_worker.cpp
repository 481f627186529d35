#include "jobs/child_worker.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ffmpeg/engine.h"
#include "jobs/child_records.h"
#include "jobs/conversion_runner.h"
#include "jobs/part_file.h"
#include "jobs/probe.h"
#include "platform/child_process.h"
#include "platform/confinement.h"
#include "platform/signal_handlers.h"

extern char** environ;

namespace {

// The one global of the worker mode, written by its signal handler: a stop that came while no
// engine run was handling the signals itself (before, between or after runs). Each run's stop
// token watches it, so a stop that came before the run's own handling began ends the run too.
std::atomic<int32_t> ChildStopSignal{0};
static_assert(std::atomic<int32_t>::is_always_lock_free);

extern "C" void OnChildStop(int signal) { ChildStopSignal = signal; }

bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Commits the test's fault; returns what became of an attempt the confinement should refuse.
std::string CommitFault(const ChildTestHooks& hooks) {
    using Fault = ChildTestHooks::Fault;
    switch (hooks.fault) {
        case Fault::None:
            return "";
        case Fault::Abort:
            std::abort();
        case Fault::Crash: {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
            std::raise(SIGSEGV);
            return "";
        }
        case Fault::AllocateForever: {
            // Address space, as a decoder asking for ever larger buffers takes it.
            std::vector<char*> blocks;
            for (;;) {
                char* block = new char[64 << 20];
                block[0] = 1;
                blocks.push_back(block);
            }
        }
        case Fault::OpenOutside: {
            const int fd = ::open(hooks.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) return std::string("refused: open: ") + std::strerror(errno);
            ::close(fd);
            return "allowed: open";
        }
        case Fault::OpenSocket: {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return std::string("refused: socket: ") + std::strerror(errno);
            ::close(fd);
            return "allowed: socket";
        }
        case Fault::Exec: {
            pid_t pid = -1;
            char* const argv[] = {const_cast<char*>(hooks.path.c_str()), nullptr};
            const int error =
                ::posix_spawn(&pid, hooks.path.c_str(), nullptr, nullptr, argv, environ);
            if (error != 0) return std::string("refused: exec: ") + std::strerror(error);
            return "allowed: exec";
        }
        case Fault::Hang: {
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
            for (;;) ::pause();
        }
    }
    return "";
}

// Sends each progress report to the parent as a record; commits the test's fault at the first.
// The final report waits for the run's end: a run that Stop or a signal ended makes none, as a
// stopped run in the window's own process makes none, and only the result tells a signal apart.
class ChannelSink : public ProgressSink {
public:
    ChannelSink(int fd, const ChildTestHooks& hooks, StopToken stop)
        : fd_(fd), hooks_(hooks), stop_(std::move(stop)) {}
    void OnProgress(const ProgressReport& report) override { Send(report); }
    void OnFinalReport(const ProgressReport& report) override { finalReport_ = report; }

    // After the run: hands on the final report of a run that was not stopped.
    void EndOfRun(bool stopped) {
        if (finalReport_ && !stopped) Send(*finalReport_);
    }
    // What the fault's attempt came to; empty without a fault. Read after the run.
    const std::string& FaultOutcome() const { return faultOutcome_; }

private:
    void Send(const ProgressReport& report) {
        SendAll(fd_, records::Writer(records::kProgress)
                         .Int(report.probe.total_frames)
                         .Int(report.current_frame)
                         .Real(report.progress_seconds)
                         .Bytes());
        if (hooks_.fault != ChildTestHooks::Fault::None && !faultCommitted_) {
            faultCommitted_ = true;
            faultOutcome_ = "test fault " + CommitFault(hooks_);
            stop_.RequestStop();  // the run has served its purpose
        }
    }

    const int fd_;
    const ChildTestHooks& hooks_;
    const StopToken stop_;
    bool faultCommitted_ = false;
    std::string faultOutcome_;
    std::optional<ProgressReport> finalReport_;
};

void Convert(int fd, records::Reader& request, const ChildTestHooks& hooks) {
    int64_t index = 0, count = 0;
    std::string partPath;
    std::vector<std::string> words;
    bool whole = request.Int(&index) && request.Text(&partPath) && request.Int(&count);
    for (int64_t i = 0; whole && i < count; ++i) {
        words.emplace_back();
        whole = request.Text(&words.back());
    }
    platform::FileAllowance allowance;
    allowance.writable.push_back(partPath);
    whole = whole && request.Int(&count);
    for (int64_t i = 0; whole && i < count; ++i) {
        allowance.readable.emplace_back();
        whole = request.Text(&allowance.readable.back());
    }
    // Before the engine reads the file: the run's own files, nothing else.
    if (whole) platform::Confine(allowance);
    EngineRunOutcome run;
    if (!whole) {
        run.error = "the conversion process got a malformed request";
    } else if (ChildStopSignal != 0) {
        run.stopped = true;  // stopped before it began: nothing was written
    } else {
        // A stop signal that comes before the run handles the signals itself reaches it
        // through the watched flag.
        RunControl control;
        control.stop = StopToken::Watching(ChildStopSignal);
        ChannelSink sink(fd, hooks, control.stop);
        control.progress = &sink;
        run = RunConversionEngine(words, partPath, control, static_cast<int32_t>(index));
        run.stopped = run.stopped || ChildStopSignal != 0;
        sink.EndOfRun(run.stopped);
        if (!sink.FaultOutcome().empty()) {
            run.completed = run.stopped = false;
            run.error = sink.FaultOutcome();
        }
    }
    SendAll(fd, records::Writer(records::kResult)
                    .Int(run.completed)
                    .Int(run.finishedOutput)
                    .Int(run.stopped)
                    .Int(run.openedInput)
                    .Int(run.framesWritten)
                    .Text(run.error)
                    .Bytes());
}

void Probe(int fd, records::Reader& request, bool* confined) {
    if (!*confined) {
        // A probe child reads whatever files it is given in turn, and writes nothing.
        platform::FileAllowance allowance;
        allowance.readable.push_back("/");
        platform::Confine(allowance);
        *confined = true;
    }
    int64_t index = 0;
    std::string input;
    CPartFile values;
    bool opened = false;
    if (request.Int(&index) && request.Text(&input)) {
        RunRequest probe = RunRequest::FromWords({"-i", input});
        probe.task_index = static_cast<int32_t>(index);
        RunControl control;
        const RunResult result = RunEngine(probe, control);
        opened = result.opened_input;
        if (opened) CopyProbeResults(result.probe, values);
    }
    SendAll(fd, records::Writer(records::kProbed)
                    .Int(opened)
                    .Real(values.DurationSeconds)
                    .Real(values.FrameRate)
                    .Int(values.TotalFrames)
                    .Int(values.FrameWidth)
                    .Int(values.FrameHeight)
                    .Int(values.AudioChannels)
                    .Bytes());
}

}  // namespace

bool IsConversionChildMode(int argc, char** argv) {
    return argc >= 2 && (std::strcmp(argv[1], kConversionChildFlag) == 0 ||
                         std::strcmp(argv[1], kConversionServerFlag) == 0);
}

int RunConversionChild(int argc, char** argv, const ChildTestHooks& hooks) {
    pid_t parent = 0;
    if (argc >= 2 && std::strcmp(argv[1], kConversionServerFlag) == 0) {
        // The server returns here once its work is over; each child it forks goes on below.
        if (!platform::ServeChildren(&parent)) return 0;
    } else if (argc >= 3) {
        parent = static_cast<pid_t>(std::atol(argv[2]));
    } else {
        return 2;
    }
    if (!platform::EndWithParent(parent)) return 1;
    platform::LimitChildResources();
    // Started with every signal at its default: a file-size limit fails the write, as in the
    // parent, rather than ending the child.
    platform::IgnoreFileSizeLimitSignal();
    const platform::ScopedStopSignals stopSignals(OnChildStop);
    const int fd = platform::kChildChannelFd;
    std::string buffer;
    bool probeConfined = false;
    for (;;) {
        char type = 0;
        std::string fields;
        const records::Take taken = records::TakeRecord(&buffer, &type, &fields);
        if (taken == records::Take::Malformed) return 3;
        if (taken == records::Take::NotYet) {
            char chunk[16384];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return 0;  // the parent closed the channel: the work is over
            buffer.append(chunk, static_cast<size_t>(n));
            continue;
        }
        records::Reader request(std::move(fields));
        if (type == records::kConvert)
            Convert(fd, request, hooks);
        else if (type == records::kProbe)
            Probe(fd, request, &probeConfined);
        else
            return 3;
    }
}
