// Child processes of the program: started with posix_spawn (never fork, which would copy a
// process that runs the toolkit and its threads), joined to the parent by one socket pair that
// carries records both ways, and ended with their parent.
//
// Enters: the child's argument words. Leaves: a ChildProcess that owns the parent's end of the
// channel and the child's pid; its destructor kills (SIGKILL) and reaps a child still running.
// Threads: one ChildProcess is used by one thread at a time; StopLatch may be tripped from any
// thread and from a signal handler.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

// The descriptor a child finds its end of the channel on.
constexpr int kChildChannelFd = 3;

class ChildProcess {
public:
    // Starts argv[0] with `argv`: standard input from /dev/null (or the parent's, with
    // `keepInput`), standard output to the
    // parent's standard error (a child never writes the parent's results), standard error
    // shared, the channel on kChildChannelFd, every signal at its default and none blocked.
    // Null with the reason in `*error` when it cannot be started.
    static std::unique_ptr<ChildProcess> Spawn(const std::vector<std::string>& argv,
                                               std::string* error, bool keepInput = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // The parent's end of the channel, for poll().
    int ChannelFd() const { return channel_; }

    // Writes all of `bytes` to the channel. False when the child has gone (no SIGPIPE).
    bool Send(const std::string& bytes);
    // Appends what the channel holds now (waiting for at least one byte) to `*bytes`. False at
    // the end of the channel (the child closed it or ended) or on an error.
    bool Receive(std::string* bytes);

    // Closes the parent's end: a child waiting for its next request ends.
    void CloseChannel();

    // Sends `signal` to the child while it has not been reaped.
    void Signal(int signal);
    // Whether the child has ended (reaping it when it has), without waiting.
    bool Ended();
    // Waits for the child's end and returns its wait status (the same status again later).
    int Wait();

private:
    ChildProcess(pid_t pid, int channel) : pid_(pid), channel_(channel) {}

    const pid_t pid_;
    int channel_;
    bool reaped_ = false;
    int status_ = 0;
};

// How a child ended, for a reason shown to the user: "" for exit status 0, "exit status 3",
// "signal 11 (segmentation fault)".
std::string DescribeChildEnd(int waitStatus);

// The program's own executable file, to start it again as a child ("" when unknown).
std::string OwnExecutable();

// In a child: ends this process with SIGKILL when the parent that started it (`parent`)
// ends, also when it ended before this call. False when the parent is already gone.
bool EndWithParent(pid_t parent);

// A flag that wakes poll(): once tripped, its descriptor stays readable. Tripping is
// async-signal-safe.
class StopLatch {
public:
    StopLatch();
    ~StopLatch();
    StopLatch(const StopLatch&) = delete;
    StopLatch& operator=(const StopLatch&) = delete;

    void Trip() const;
    bool Tripped() const;
    // Readable once tripped.
    int Fd() const { return read_; }

private:
    int read_ = -1;
    int write_ = -1;
};

}  // namespace platform
