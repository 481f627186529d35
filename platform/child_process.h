// Child processes of the program: started with posix_spawn (never fork, which would copy a
// process that runs the toolkit and its threads), joined to the parent by one socket pair that
// carries records both ways, and ended with their parent.
//
// A batch's children come from a fork server (ChildServer): one child, spawned once, that has
// loaded the program's libraries and forks a child per request, so a child starts in a
// millisecond or two instead of the tens of milliseconds the dynamic loader takes.
//
// Enters: the child's argument words. Leaves: a ChildProcess that owns the parent's end of the
// channel and the child's pid; its destructor kills (SIGKILL) and reaps a child still running
// (a served child's server does, without holding up the caller).
// Threads: one ChildProcess is used by one thread at a time; ChildServer::Fork may be called from
// several threads at once; StopLatch may be tripped from any thread and from a signal handler.
#pragma once

#include <memory>
#include <mutex>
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
    // Whether a ChildServer forked it.
    bool Served() const { return serverLink_ >= 0; }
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
    // Waits for the child's end and returns its wait status (the same status again later). A
    // served child whose server vanished ended by SIGKILL, as the server's end kills it.
    int Wait();

private:
    friend class ChildServer;
    ChildProcess(pid_t pid, int channel, int serverLink = -1)
        : pid_(pid), channel_(channel), serverLink_(serverLink) {}
    // A served child's end status, from its server; waits for it when `block`.
    bool TakeServedStatus(bool block);

    const pid_t pid_;
    int channel_;
    // For a child of a ChildServer: the link on which the server takes its signals and gives
    // its pid and end status (the server reaps it, so only the server may signal it without
    // hitting a reused pid).
    int serverLink_;
    bool reaped_ = false;
    int status_ = 0;
};

// A fork server: a child spawned with `argv` whose program calls ServeChildren, and forks a new
// child on each Fork. The server ignores the stop signals (a Ctrl+C reaches the whole process
// group, and its children must stop keeping their files rather than die with it); it ends when
// this object closes its channel or this process ends, killing every child it still has.
class ChildServer {
public:
    // Null with the reason in `*error` when it cannot be started.
    static std::unique_ptr<ChildServer> Start(const std::vector<std::string>& argv,
                                              std::string* error);
    // Ends the server, and with it any child still running; waits for it.
    ~ChildServer();
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;

    // A new child, its channel on kChildChannelFd as a spawned child has it. Null with the
    // reason when the server is gone or cannot fork. Any thread.
    std::unique_ptr<ChildProcess> Fork(std::string* error);
    pid_t Pid() const { return server_->Pid(); }

private:
    explicit ChildServer(std::unique_ptr<ChildProcess> server) : server_(std::move(server)) {}

    std::mutex mutex_;  // one request at a time on the server's channel
    const std::unique_ptr<ChildProcess> server_;
};

// The server's side of ChildServer, run by the spawned program on its main thread before it
// starts any other thread: serves the requests on kChildChannelFd. Returns true in each forked
// child (its channel on kChildChannelFd, every signal at its default and none blocked, the
// server's pid in `*server`); returns false in the server once the parent has closed the
// channel or ended and every child it forked has been reaped.
bool ServeChildren(pid_t* server);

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
