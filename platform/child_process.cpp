/*
 * Starts and tracks conversion children, each joined to the parent by a Unix stream socket that
 * lands on kChildChannelFd in the child. Spawn uses posix_spawn directly. ChildServer instead
 * sends a one-byte request carrying two descriptors to a spawned fork server, whose ServeChildren
 * loop forks, answers with the pid on a per-child SEQPACKET link, relays signals arriving there
 * and reports the wait status there on reaping. A ChildProcess thus takes its end status from
 * waitpid or from its link, recording it once in reaped_ and status_.
 */
#include "platform/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn, so a spawned child inherits the parent's environment.
extern char** environ;

namespace platform {

namespace {

// Keeps the descriptors of a spawn's set-up and closes what is left of them.
class Descriptor {
public:
    // Owns fd; -1 means it holds nothing.
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Hands the descriptor to the caller, so the destructor no longer closes it.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the held descriptor, if any, before taking the new one.
    void Reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// One request on a fork server's channel: a byte, and beside it the descriptors it hands over
// (room for more than a request carries, so that the server sees one that carries too many).
struct ForkRequest {
    // The only byte a valid request carries; TakeForkRequest drops any other.
    static constexpr char kFork = 'F';
    ForkRequest() {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control.bytes;
        // Sized for receiving; Fork shrinks msg_controllen to two descriptors' space before
        // sending.
        message.msg_controllen = sizeof control.bytes;
    }
    ForkRequest(const ForkRequest&) = delete;
    ForkRequest& operator=(const ForkRequest&) = delete;

    char byte = kFork;
    iovec data{&byte, 1};
    msghdr message{};
    // Last: the header it aligns to ends in a flexible array.
    union {
        cmsghdr align;
        // Room for four descriptors lets the server receive a request carrying three or four
        // whole, count them and reject it, rather than have the surplus cut off.
        char bytes[CMSG_SPACE(4 * sizeof(int))];
    } control{};
};

// Failure text from the failed call's name and its errno value.
std::string Reason(const char* what, int error) {
    return std::string("cannot start the conversion process: ") + what + ": " +
           std::strerror(error);
}

}  // namespace

// Each failing step returns null with a reason; the Descriptor holders close whatever had been
// opened.
std::unique_ptr<ChildProcess> ChildProcess::Spawn(const std::vector<std::string>& argv,
                                                  std::string* error, bool keepInput) {
    if (argv.empty()) {
        if (error) *error = "cannot start the conversion process: no program";
        return nullptr;
    }
    // Both ends are close-on-exec, so the child gets its end only through the adddup2 below and no
    // other spawned program inherits either.
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        if (error) *error = Reason("socketpair", errno);
        return nullptr;
    }
    Descriptor parentEnd(pair[0]);
    // Above the descriptors the child is given, so that no dup2 below maps a descriptor onto
    // itself (which would leave it closed on exec).
    Descriptor childEnd(::fcntl(pair[1], F_DUPFD_CLOEXEC, 10));
    ::close(pair[1]);
    if (childEnd.Get() < 0) {
        if (error) *error = Reason("fcntl", errno);
        return nullptr;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without keepInput the child reads end-of-file on standard input.
    if (!keepInput)
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Makes the child's standard output a copy of its standard error, which it shares with the
    // parent.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    // dup2 leaves the copy on kChildChannelFd without close-on-exec, so it survives the exec while
    // the original does not.
    posix_spawn_file_actions_adddup2(&actions, childEnd.Get(), kChildChannelFd);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An empty mask and every catchable signal at its default undo whatever the parent blocked or
    // ignored, which posix_spawn would otherwise pass on; SIGKILL and SIGSTOP are left out because
    // their actions cannot be changed.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> words;
    // posix_spawn takes non-const pointers; the words point into argv, which outlives the call.
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    pid_t pid = -1;
    // argv[0] is taken as a path, not searched on PATH; posix_spawn returns an error number
    // instead of setting errno, hence Reason(..., spawned).
    const int spawned =
        ::posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, words.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        if (error) *error = Reason(argv[0].c_str(), spawned);
        return nullptr;
    }
    // childEnd's destructor closes the parent's copy of the child's end, so the channel reads
    // end-of-file once the child's own copy closes.
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, parentEnd.Release()));
}

// Closes the channel first, then either leaves the child to its server or kills and reaps a child
// not yet reaped, so no zombie remains.
ChildProcess::~ChildProcess() {
    if (channel_ >= 0) ::close(channel_);
    if (serverLink_ >= 0) {
        // The server kills and reaps a child whose link has closed: nothing to wait for here.
        ::close(serverLink_);
        return;
    }
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        Wait();
    }
}

// Loops because a stream send may take only part; EINTR retries, a zero or failed send returns
// false, and MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE.
bool ChildProcess::Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(channel_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// One blocking read of at most 16384 bytes that returns after the first chunk, so a longer record
// arrives over several calls; zero means the end of the channel.
bool ChildProcess::Receive(std::string* bytes) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(channel_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes->append(buffer, static_cast<size_t>(n));
        return true;
    }
}

// Sets -1 so the destructor does not close the descriptor again.
void ChildProcess::CloseChannel() {
    if (channel_ >= 0) ::close(channel_);
    channel_ = -1;
}

// Once reaped, the pid may belong to another process, so nothing is sent. A served child's signal
// goes as a four-byte word on the link for the server to deliver; the send does not block and its
// result is dropped.
void ChildProcess::Signal(int signal) {
    if (reaped_) return;
    if (serverLink_ < 0) {
        ::kill(pid_, signal);
        return;
    }
    const int32_t word = signal;
    ::send(serverLink_, &word, sizeof word, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The link carries the pid first, which Fork takes, then only the end status. A four-byte message
// is that status; end-of-file or an error also counts as the end, recorded as SIGKILL's number,
// which a Linux wait status reads as killed by signal 9.
bool ChildProcess::TakeServedStatus(bool block) {
    int32_t word = 0;
    for (;;) {
        const ssize_t n = ::recv(serverLink_, &word, sizeof word, block ? 0 : MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        reaped_ = true;
        // Without a status the server has gone, and its end killed the child.
        status_ = n == static_cast<ssize_t>(sizeof word) ? word : SIGKILL;
        return true;
    }
}

bool ChildProcess::Ended() {
    if (reaped_) return true;
    if (serverLink_ >= 0) return TakeServedStatus(false);
    int status = 0;
    // waitpid returns 0 while the child runs and -1 on error; either way it counts as not ended.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    reaped_ = true;
    status_ = status;
    return true;
}

// Retries waitpid on EINTR; on any other failure the recorded status is 0. Either way the child
// counts as reaped, and later calls return the same status.
int ChildProcess::Wait() {
    if (reaped_) return status_;
    if (serverLink_ >= 0) {
        TakeServedStatus(true);
        return status_;
    }
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, 0);
    } while (result < 0 && errno == EINTR);
    reaped_ = true;
    status_ = result == pid_ ? status : 0;
    return status_;
}

// The server is spawned like any child, with standard input from /dev/null.
std::unique_ptr<ChildServer> ChildServer::Start(const std::vector<std::string>& argv,
                                                std::string* error) {
    std::unique_ptr<ChildProcess> server = ChildProcess::Spawn(argv, error);
    if (!server) return nullptr;
    return std::unique_ptr<ChildServer>(new ChildServer(std::move(server)));
}

// The lock waits out a Fork that is mid-send. Closing the channel gives the server end-of-file on
// its requests, after which it kills its children and leaves ServeChildren once all are reaped;
// Wait blocks until the server process has ended.
ChildServer::~ChildServer() {
    const std::lock_guard<std::mutex> lock(mutex_);
    server_->CloseChannel();
    server_->Wait();
}

// Two socket pairs: a stream channel for the child, as Spawn makes, and a SEQPACKET link with one
// message each for the pid, a signal or the end status. The child-side ends of both go to the
// server in one request.
std::unique_ptr<ChildProcess> ChildServer::Fork(std::string* error) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        if (error) *error = Reason("socketpair", errno);
        return nullptr;
    }
    Descriptor parentEnd(pair[0]), childEnd(pair[1]);
    // Message by message: a signal to pass on, the child's pid, its end status.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        if (error) *error = Reason("socketpair", errno);
        return nullptr;
    }
    Descriptor parentLink(pair[0]), serverLink(pair[1]);

    ForkRequest request;
    msghdr& message = request.message;
    // One header sized for exactly two descriptors: the channel end first, then the link end, the
    // order ServeChildren reads them in.
    message.msg_controllen = CMSG_SPACE(2 * sizeof(int));
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(2 * sizeof(int));
    const int given[2] = {childEnd.Get(), serverLink.Get()};
    std::memcpy(CMSG_DATA(header), given, sizeof given);
    {
        // Only the send is locked: the reply comes on this request's own link, so concurrent Forks
        // cannot take each other's pid.
        const std::lock_guard<std::mutex> lock(mutex_);
        ssize_t sent;
        do {
            sent = ::sendmsg(server_->ChannelFd(), &message, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        // The request is one byte; any other result means the server's channel is gone.
        if (sent != 1) {
            server_->Ended();  // reaped, when it has ended
            if (error) *error = "cannot start the conversion process: its server has ended";
            return nullptr;
        }
    }
    // SCM_RIGHTS gave the server its own copies; closing these lets end-of-file reach this side
    // when the child or the server closes theirs.
    childEnd.Reset();
    serverLink.Reset();

    // The server answers with the child's pid, or a negated errno when fork failed; end-of-file
    // means it closed the link without answering.
    int32_t pid = 0;
    ssize_t n;
    do {
        n = ::recv(parentLink.Get(), &pid, sizeof pid, 0);
    } while (n < 0 && errno == EINTR);
    // A reply of -N reports fork failing with errno N; a short or empty reply is reported as the
    // server having ended.
    if (n != static_cast<ssize_t>(sizeof pid) || pid <= 0) {
        if (error) {
            *error = n == static_cast<ssize_t>(sizeof pid)
                         ? Reason("fork", -pid)
                         : "cannot start the conversion process: its server has ended";
        }
        return nullptr;
    }
    return std::unique_ptr<ChildProcess>(
        new ChildProcess(pid, parentEnd.Release(), parentLink.Release()));
}

namespace {

// The server's children that have not been reaped, with their links (-1 once the parent has
// closed its end).
using ServedChildren = std::map<pid_t, int>;

// Reaps every ended child without blocking, since one SIGCHLD may stand for several. A child whose
// link is still open gets its raw wait status as one message before the link closes; pids the map
// does not know are reaped and ignored.
void ReapServedChildren(ServedChildren& children) {
    int status = 0;
    pid_t pid;
    while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
        const auto it = children.find(pid);
        if (it == children.end()) continue;
        if (it->second >= 0) {
            const int32_t word = status;
            ::send(it->second, &word, sizeof word, MSG_NOSIGNAL);
            ::close(it->second);
        }
        children.erase(it);
    }
}

// Takes one fork request: the child's channel and its link. False at the end of the requests.
// Leaves `fds` empty for a request that is not one.
bool TakeForkRequest(int requests, std::vector<int>* fds) {
    // MSG_CMSG_CLOEXEC marks the received descriptors close-on-exec in the server.
    ForkRequest request;
    msghdr& message = request.message;
    ssize_t n;
    do {
        n = ::recvmsg(requests, &message, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    // Zero is end-of-file: the parent closed its end or ended.
    if (n <= 0) return false;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        // The descriptors follow CMSG_LEN(0) bytes of header; two ints give (CMSG_LEN(8) -
        // CMSG_LEN(0)) / 4 = 2.
        const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            fds->push_back(fd);
        }
    }
    // A request with the wrong byte or not exactly two descriptors has all of them closed;
    // returning true keeps the server serving.
    if (request.byte != ForkRequest::kFork || fds->size() != 2) {
        for (int fd : *fds) ::close(fd);
        fds->clear();
    }
    return true;
}

}  // namespace

// One poll loop over the requests on kChildChannelFd, SIGCHLD through a signalfd, and one link per
// child whose parent still holds it. It keeps running after the requests end until every forked
// child is reaped.
bool ServeChildren(pid_t* server) {
    const int requests = kChildChannelFd;
    // The parent ends the server by closing the channel; a Ctrl+C is for the children.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGTERM, SIG_IGN);
    // SIGCHLD is blocked so it arrives only through the signalfd; if signalfd fails, ended is -1
    // and the loop polls on a timeout instead.
    sigset_t childEnds;
    sigemptyset(&childEnds);
    sigaddset(&childEnds, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &childEnds, nullptr);
    const int ended = ::signalfd(-1, &childEnds, SFD_CLOEXEC | SFD_NONBLOCK);
    // Taken before any fork, so each child learns its server's pid.
    const pid_t self = ::getpid();
    ServedChildren children;
    bool serving = true;
    while (serving || !children.empty()) {
        // poll skips a negative descriptor, which drops the request channel once serving stops and
        // the signalfd when it could not be made; linked[i - 2] is the child whose link is fds[i].
        std::vector<pollfd> fds{{serving ? requests : -1, POLLIN, 0}, {ended, POLLIN, 0}};
        std::vector<pid_t> linked;
        for (const auto& [pid, link] : children) {
            if (link < 0) continue;
            fds.push_back({link, POLLIN, 0});
            linked.push_back(pid);
        }
        // Without a signalfd, children's ends are looked for every tenth of a second.
        if (::poll(fds.data(), fds.size(), ended >= 0 ? -1 : 100) < 0 && errno != EINTR) {
            serving = false;
            for (const auto& child : children) ::kill(child.first, SIGKILL);
        }
        // Drains all queued notifications; the non-blocking signalfd ends the drain at EAGAIN.
        if (fds[1].revents != 0) {
            signalfd_siginfo info;
            while (::read(ended, &info, sizeof info) > 0) {
            }
        }
        // Reaping comes before reading links, so a link whose child was just reaped is skipped and
        // its possibly reused pid is never signalled.
        ReapServedChildren(children);
        for (size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            const auto it = children.find(linked[i - 2]);
            if (it == children.end()) continue;  // reaped above
            int32_t signal = 0;
            const ssize_t n = ::recv(it->second, &signal, sizeof signal, MSG_DONTWAIT);
            // Signal numbers outside 1 to NSIG-1 are dropped.
            if (n == static_cast<ssize_t>(sizeof signal)) {
                // Not reaped yet, so the pid is still this child's.
                if (signal > 0 && signal < NSIG) ::kill(it->first, signal);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The parent dropped the child without waiting for it.
                ::kill(it->first, SIGKILL);
                ::close(it->second);
                // The child stays in the map, linkless, until it is reaped.
                it->second = -1;
            }
        }
        if (!serving || fds[0].revents == 0) continue;
        std::vector<int> given;
        // End of requests: stop serving, close the channel and kill every child; the loop goes on
        // until all are reaped.
        if (!TakeForkRequest(requests, &given)) {
            serving = false;
            ::close(requests);
            for (const auto& child : children) ::kill(child.first, SIGKILL);
            continue;
        }
        // A rejected request gets no answer; with both copies of its link closed, the requester
        // reads end-of-file.
        if (given.empty()) continue;
        const int channel = given[0], link = given[1];
        const pid_t pid = ::fork();
        // In the child: close every descriptor of the server or of other children, put the channel
        // on kChildChannelFd, undo the server's signal settings and return to the caller.
        if (pid == 0) {
            ::close(requests);
            if (ended >= 0) ::close(ended);
            for (const auto& child : children)
                if (child.second >= 0) ::close(child.second);
            ::close(link);
            ::dup2(channel, kChildChannelFd);  // the requests' descriptor, closed above
            ::close(channel);
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            *server = self;
            return true;
        }
        ::close(channel);
        // The requester waits for this word: the new pid, or -errno when fork failed.
        const int32_t word = pid > 0 ? pid : -errno;
        ::send(link, &word, sizeof word, MSG_NOSIGNAL);
        // Only a forked child keeps its link, under its pid, for signals and its end status.
        if (pid > 0)
            children[pid] = link;
        else
            ::close(link);
    }
    if (ended >= 0) ::close(ended);
    return false;
}

// Exit 0 gives an empty text, another exit "exit status N", a signal its number and strsignal's
// name. The first letter is lowered only when the second is not a capital, so "Segmentation fault"
// becomes "segmentation fault" while a name opening with two capitals keeps them.
std::string DescribeChildEnd(int status) {
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) return "";
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        std::string name = ::strsignal(signal) ? ::strsignal(signal) : "";
        if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z' &&
            (name.size() < 2 || !(name[1] >= 'A' && name[1] <= 'Z')))
            name[0] = static_cast<char>(name[0] - 'A' + 'a');
        return "signal " + std::to_string(signal) + (name.empty() ? "" : " (" + name + ")");
    }
    // Neither exited nor signalled, such as a stopped status; shown as the raw number.
    return "wait status " + std::to_string(status);
}

// readlink neither terminates the text nor reports truncation, so a result filling the buffer may
// be cut short; the buffer doubles, 4096 to 8192 and on, until the path fits. A failed readlink
// gives an empty string.
std::string OwnExecutable() {
    std::string path(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return "";
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The death signal is set first and the parent checked after, so a parent that ended in between is
// caught by getppid no longer matching.
bool EndWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the request was made.
    return ::getppid() == parent;
}

// If the pipe cannot be made, both ends stay -1: Trip does nothing and Tripped stays false.
StopLatch::StopLatch() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        read_ = fds[0];
        write_ = fds[1];
    }
}

StopLatch::~StopLatch() {
    if (read_ >= 0) ::close(read_);
    if (write_ >= 0) ::close(write_);
}

// write is async-signal-safe; on the non-blocking pipe a full buffer fails with EAGAIN instead of
// blocking.
void StopLatch::Trip() const {
    if (write_ < 0) return;
    const char byte = 1;
    // A full pipe is tripped already.
    [[maybe_unused]] const ssize_t ignored = ::write(write_, &byte, 1);
}

// Polls with a zero timeout and reads nothing, so the byte stays and the latch stays tripped.
bool StopLatch::Tripped() const {
    pollfd entry{read_, POLLIN, 0};
    return read_ >= 0 && ::poll(&entry, 1, 0) > 0;
}

}  // namespace platform
