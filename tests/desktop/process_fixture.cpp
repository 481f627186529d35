/*
 * Starts and reaps child programs for the desktop tests, builds a private Xvfb display with an
 * optional window manager, and installs the build once into a temporary tree. Process forks and
 * execs with standard output and error sent to numbered files, and tracks whether the child is
 * reaped so Wait, Running and the destructor never reap it twice. PrivateDisplay starts Xvfb,
 * learns its display number through a pipe, waits until clients connect, then starts the window
 * manager and waits for it to announce itself; its destructor stops both in reverse order.
 * InstalledWindow and InLocale build the options for the installed program.
 */
#include "tests/desktop/process_fixture.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace desktoptest {

namespace {

// Numbers the output files so processes sharing one output folder keep separate logs; counts from
// 0 per test program.
int Counter() {
    static int next = 0;
    return next++;
}

}  // namespace

Process::Process(const Options& options, const fs::path& outputFolder) {
    const int n = Counter();
    out_ = outputFolder / ("out-" + std::to_string(n) + ".txt");
    err_ = outputFolder / ("err-" + std::to_string(n) + ".txt");
    // Everything the child needs is made before the fork: after it, only exec-safe calls.
    std::map<std::string, std::string> variables;
    // Entries without '=' are skipped; the map lets options override or remove variables by name.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto equals = entry.find('=');
        if (equals != std::string::npos)
            variables[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    // A nullopt value removes the variable, e.g. {"XDG_CONFIG_HOME", nullopt} leaves it unset in
    // the child.
    for (const auto& [name, value] : options.environment) {
        if (value)
            variables[name] = *value;
        else
            variables.erase(name);
    }
    // envp and argv point into `entries` and `arguments`, which must stay alive until execve.
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    std::vector<char*> envp, argv;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = options.arguments;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string folder = options.workingFolder.string();
    // O_CLOEXEC keeps these descriptors out of the program except as 0, 1 and 2, since dup2 clears
    // the flag on its copies.
    const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // Status 126 marks a working folder that could not be entered, 127 a failed execve; Wait
        // returns both as exit statuses.
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in);
    ::close(out);
    ::close(err);
}

// Only a child not yet reaped is killed, by its own pid.
Process::~Process() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
}

// Polls with WNOHANG instead of blocking, so the timeout holds; the kept status_ gives later calls
// the same answer.
std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return std::nullopt;
    const bool ended = WaitUntil(
        [&] {
            if (!reaped_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
            return reaped_;
        },
        timeout);
    if (!ended) return std::nullopt;
    // A signal death records the signal and returns nullopt, like a timeout; a normal exit returns
    // its status, e.g. 0 after Ctrl+Q.
    if (WIFSIGNALED(status_)) signal_ = WTERMSIG(status_);
    if (!WIFEXITED(status_)) return std::nullopt;
    return WEXITSTATUS(status_);
}

// A zero-timeout Wait reaps the child if it has ended.
bool Process::Running() {
    if (pid_ <= 0 || reaped_) return false;
    Wait(std::chrono::milliseconds(0));
    return !reaped_;
}

// The Process is destroyed before its output folder, so a program that overran the timeout is
// killed before its log files are removed; Out and Err are read first.
RunResult RunProgram(const Process::Options& options, std::chrono::milliseconds timeout) {
    TempFolder output;
    Process process(options, output.path());
    RunResult result;
    result.status = process.Wait(timeout);
    result.out = process.Out();
    result.err = process.Err();
    return result;
}

namespace {

// Whether a window manager has announced itself on the display.
bool WindowManagerRunning(const std::string& display) {
    // Opens a connection of its own each call; true only when the root window's
    // _NET_SUPPORTING_WM_CHECK holds exactly one window.
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data) XFree(data);
    XCloseDisplay(x);
    return found;
}

}  // namespace

PrivateDisplay::PrivateDisplay(const std::string& windowManager) {
    // With -displayfd Xvfb picks a free display number and writes it, ending in a newline, to the
    // pipe's write end.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        error_ = "pipe failed";
        return;
    }
    ::fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);  // the write end stays open in Xvfb only
    server_.emplace(
        Process::Options{{"/usr/bin/Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                          "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                         {},
                         {}},
        logs_.path());
    ::close(pipeFds[1]);
    std::string number;
    pollfd readable{pipeFds[0], POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Reads one character at a time until newline, end of file or 20 seconds; e.g. "99\n" gives
    // ":99". A 200 ms poll timeout just retries.
    while (std::chrono::steady_clock::now() < until) {
        if (::poll(&readable, 1, 200) <= 0) continue;
        char c;
        if (::read(pipeFds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(pipeFds[0]);
    if (number.empty()) {
        error_ = "Xvfb did not start: " + server_->Err();
        return;
    }
    name_ = ":" + number;
    // The server may still be setting up its sockets when it has named its display. (It does
    // not reset when its last client leaves, which would turn the next ones away for a moment.)
    const bool opens = WaitUntil(
        [&] {
            Display* x = XOpenDisplay(name_.c_str());
            if (x) XCloseDisplay(x);
            return x != nullptr;
        },
        std::chrono::seconds(20));
    if (!opens) {
        error_ = "cannot open the display " + name_ + ": " + server_->Err();
        return;
    }
    // The manager runs from /usr/bin; HOME points at the temporary logs folder and XDG_CONFIG_HOME
    // is unset, so no user configuration is read.
    if (!windowManager.empty()) {
        std::vector<std::string> arguments = {"/usr/bin/" + windowManager};
        if (windowManager == "openbox") arguments.push_back("--sm-disable");
        windowManager_.emplace(Process::Options{arguments,
                                                {{"DISPLAY", name_},
                                                 {"HOME", logs_.path().string()},
                                                 {"XDG_CONFIG_HOME", std::nullopt},
                                                 {"GSETTINGS_BACKEND", "memory"}},
                                                {}},
                               logs_.path());
        // The wait also ends when the manager exits; the check after it decides.
        WaitUntil([&] { return WindowManagerRunning(name_) || !windowManager_->Running(); },
                  std::chrono::seconds(20));
        if (!WindowManagerRunning(name_)) {
            error_ = windowManager + " did not start: " + windowManager_->Err();
            return;
        }
    }
    ok_ = true;
}

PrivateDisplay::~PrivateDisplay() {
    // The window manager first, then the server it draws on; each by its own id.
    if (windowManager_ && windowManager_->Running()) {
        ::kill(windowManager_->pid(), SIGTERM);
        windowManager_->Wait(std::chrono::seconds(5));
    }
    if (server_ && server_->Running()) {
        ::kill(server_->pid(), SIGTERM);
        server_->Wait(std::chrono::seconds(5));
    }
}

// The language is the part before the first '_', '.' or '@': "zh_CN.UTF-8" gives "zh", "C.UTF-8"
// gives "C", which leaves LANGUAGE unset.
std::map<std::string, std::optional<std::string>> InLocale(
    const std::string& locale, std::map<std::string, std::optional<std::string>> more) {
    const std::string language = locale.substr(0, locale.find_first_of("_.@"));
    more["LANG"] = locale;
    more["LANGUAGE"] = language == "C" || language == "POSIX"
                           ? std::nullopt
                           : std::optional<std::string>(language);
    more["LC_ALL"] = std::nullopt;
    more["LC_MESSAGES"] = std::nullopt;
    return more;
}

// The lambda runs only on the first call; every later call gets the same tree or error. The static
// root keeps the files until the test program ends, and DESTDIR places them under root/usr/local.
const InstallTree& Installed() {
    static const InstallTree tree = [] {
        InstallTree made;
        static TempFolder root;  // lives as long as the test program
        made.destdir = root.path();
        made.prefix = made.destdir / "usr/local";
        const RunResult install = RunProgram(
            {{REELSMITH_CMAKE_COMMAND, "--install", REELSMITH_BUILD_DIR, "--prefix", "/usr/local"},
             {{"DESTDIR", made.destdir.string()}},
             {}},
            std::chrono::minutes(5));
        if (install.status != 0) made.error = install.out + install.err;
        return made;
    }();
    return tree;
}

// The installed program's full path goes first, as execve needs it; an empty `folder` runs it from
// `runtime`.
Process::Options InstalledWindow(const std::string& display, const fs::path& home,
                                 const fs::path& runtime, std::vector<std::string> arguments,
                                 const fs::path& folder) {
    arguments.insert(arguments.begin(), (Installed().prefix / "bin/reelsmith").string());
    return {arguments,
            {{"DISPLAY", display},
             {"WAYLAND_DISPLAY", std::nullopt},
             {"HOME", home.string()},
             {"XDG_CONFIG_HOME", std::nullopt},
             {"XDG_DATA_HOME", std::nullopt},
             {"XDG_STATE_HOME", std::nullopt},
             {"XDG_RUNTIME_DIR", runtime.string()},
             {"LANG", "C.UTF-8"}},
            folder.empty() ? runtime : folder};
}

// Counts lines beginning "task " without " width=0 "; e.g. "task a.avi width=640 ..." counts,
// "task a.avi width=0 ..." does not.
bool WaitForProbedRows(const fs::path& home, size_t rows) {
    const auto probed = [&] {
        std::istringstream lines(ReadWholeFile(KeptTaskList(home)));
        size_t count = 0;
        for (std::string line; std::getline(lines, line);)
            count += line.rfind("task ", 0) == 0 && line.find(" width=0 ") == std::string::npos;
        return count >= rows;
    };
    return WaitUntil(probed, std::chrono::seconds(30));
}

}  // namespace desktoptest
