#include "jobs/child_worker.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include "jobs/child_records.h"
#include "jobs/conversion_runner.h"
#include "jobs/engine_run_state.h"
#include "jobs/part_file.h"
#include "jobs/probe.h"
#include "platform/child_process.h"
#include "platform/confinement.h"
#include "platform/signal_handlers.h"

extern char** environ;

namespace {

// The one global of the worker mode: written by its signal handler, a stop that came while no
// engine run was handling the signals itself.
std::atomic<int> StopBetweenRuns{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnChildStop(int signal) { StopBetweenRuns = signal; }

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
class ChannelSink : public EngineProgressSink {
public:
    ChannelSink(int fd, const ChildTestHooks& hooks) : fd_(fd), hooks_(hooks) {}
    void OnProgress(EngineRunStateRecord& state) override { Send(state); }
    // A run that Stop (a signal here) ended makes no final report, as a stopped run in the
    // window's own process makes none.
    void OnFinalReport(EngineRunStateRecord& state) override {
        if (ReceivedSignal == 0 && StopBetweenRuns == 0) Send(state);
    }

    // What the fault's attempt came to; empty without a fault. Read after the run.
    const std::string& FaultOutcome() const { return faultOutcome_; }

private:
    void Send(const EngineRunStateRecord& state) {
        SendAll(fd_, records::Writer(records::kProgress)
                         .Int(state.TotalFrames)
                         .Int(state.CurrentFrame)
                         .Real(state.ProgressSeconds)
                         .Bytes());
        if (hooks_.fault != ChildTestHooks::Fault::None && !faultCommitted_) {
            faultCommitted_ = true;
            faultOutcome_ = "test fault " + CommitFault(hooks_);
            StopRequested = 1;  // the run has served its purpose
        }
    }

    const int fd_;
    const ChildTestHooks& hooks_;
    bool faultCommitted_ = false;
    std::string faultOutcome_;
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
    } else if (StopBetweenRuns != 0) {
        run.stopped = true;  // stopped before it began: nothing was written
    } else {
        ChannelSink sink(fd, hooks);
        run = RunConversionEngine(words, partPath, &sink, static_cast<int32_t>(index),
                                  StopBetweenRuns != 0);
        if (!sink.FaultOutcome().empty()) {
            run.completed = run.stopped = false;
            run.error = sink.FaultOutcome();
        }
    }
    SendAll(fd, records::Writer(records::kResult)
                    .Int(run.completed)
                    .Int(run.finishedOutput)
                    .Int(run.stopped || StopBetweenRuns != 0)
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
    const bool opened = request.Int(&index) && request.Text(&input) &&
                        ProbeEngineInput(input, static_cast<int>(index), values);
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

int RunConversionChild(int argc, char** argv, const ChildTestHooks& hooks) {
    if (argc < 3) return 2;
    const pid_t parent = static_cast<pid_t>(std::atol(argv[2]));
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
