#include "platform/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// Keeps the descriptors of a spawn's set-up and closes what is left of them.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

std::string Reason(const char* what, int error) {
    return std::string("cannot start the conversion process: ") + what + ": " +
           std::strerror(error);
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Spawn(const std::vector<std::string>& argv,
                                                  std::string* error, bool keepInput) {
    if (argv.empty()) {
        if (error) *error = "cannot start the conversion process: no program";
        return nullptr;
    }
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
    if (!keepInput)
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childEnd.Get(), kChildChannelFd);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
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
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, words.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        if (error) *error = Reason(argv[0].c_str(), spawned);
        return nullptr;
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, parentEnd.Release()));
}

ChildProcess::~ChildProcess() {
    if (channel_ >= 0) ::close(channel_);
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        Wait();
    }
}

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

void ChildProcess::CloseChannel() {
    if (channel_ >= 0) ::close(channel_);
    channel_ = -1;
}

void ChildProcess::Signal(int signal) {
    if (!reaped_) ::kill(pid_, signal);
}

bool ChildProcess::Ended() {
    if (reaped_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    reaped_ = true;
    status_ = status;
    return true;
}

int ChildProcess::Wait() {
    if (reaped_) return status_;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, 0);
    } while (result < 0 && errno == EINTR);
    reaped_ = true;
    status_ = result == pid_ ? status : 0;
    return status_;
}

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
    return "wait status " + std::to_string(status);
}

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

bool EndWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the request was made.
    return ::getppid() == parent;
}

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

void StopLatch::Trip() const {
    if (write_ < 0) return;
    const char byte = 1;
    // A full pipe is tripped already.
    [[maybe_unused]] const ssize_t ignored = ::write(write_, &byte, 1);
}

bool StopLatch::Tripped() const {
    pollfd entry{read_, POLLIN, 0};
    return read_ >= 0 && ::poll(&entry, 1, 0) > 0;
}

}  // namespace platform
