// Support for the tests that run the installed programs: a temporary install tree, programs
// started as child processes (their output in files, a timeout, ended by their own id only),
// and a private X display (Xvfb, with a window manager when asked) so that a window manager or
// a second window never disturbs the other GUI tests that share the test run's display.
// Test thread only.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "tests/media/test_media.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_until.h"

namespace desktoptest {

namespace fs = std::filesystem;

// A fresh temporary folder, removed with everything in it on destruction.
using TempFolder = testmedia::TempDir;

using testsupport::ReadWholeFile;
using testsupport::WaitUntil;

// A started program. Its standard output and error go to files of the test's own.
class Process {
public:
    struct Options {
        std::vector<std::string> arguments;                             // the program first
        std::map<std::string, std::optional<std::string>> environment;  // nullopt: unset
        fs::path workingFolder;                                         // empty: this one's
    };
    Process(const Options& options, const fs::path& outputFolder);
    ~Process();  // ends a program still running (SIGKILL to its own id) and reaps it
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Waits for the end; the exit status, or nullopt when it did not end in time (or died of a
    // signal, then `signal` tells which).
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    bool Running();
    std::string Out() const { return ReadWholeFile(out_); }
    std::string Err() const { return ReadWholeFile(err_); }
    int signal() const { return signal_; }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    int signal_ = 0;
    fs::path out_, err_;
};

// The variables that choose a program's language: LANG set to `locale`, LANGUAGE to its
// language ("en" for "en_US.UTF-8", unset for C), LC_ALL and LC_MESSAGES unset. Merged into
// `more`.
std::map<std::string, std::optional<std::string>> InLocale(
    const std::string& locale, std::map<std::string, std::optional<std::string>> more = {});

// Runs a program to its end (at most `timeout`); its output in `out`/`err`.
struct RunResult {
    std::optional<int> status;
    std::string out, err;
};
RunResult RunProgram(const Process::Options& options,
                     std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A display of the test's own: Xvfb on a free display number, and a window manager on it when
// asked (openbox, or the one named: "openbox" or "metacity").
class PrivateDisplay {
public:
    explicit PrivateDisplay(bool withWindowManager)
        : PrivateDisplay(std::string(withWindowManager ? "openbox" : "")) {}
    explicit PrivateDisplay(const std::string& windowManager);
    ~PrivateDisplay();
    bool ok() const { return ok_; }
    const std::string& name() const { return name_; }  // ":N"
    std::string error() const { return error_; }

private:
    TempFolder logs_;
    std::optional<Process> server_;
    std::optional<Process> windowManager_;
    std::string name_;
    std::string error_;
    bool ok_ = false;
};

// The install tree of this build, made once per test program under a temporary DESTDIR with
// the default prefix /usr/local; empty when `cmake --install` failed (the reason in `error`).
struct InstallTree {
    fs::path destdir;  // the temporary root
    fs::path prefix;   // destdir + /usr/local
    std::string error;
};
const InstallTree& Installed();

// The installed window program with `arguments`, as the desktop tests start it: on `display`,
// with `home` as the user's home and the XDG folders unset but the runtime one, so that its
// settings, data and kept task list stay under that home; in the program's own language; from
// `folder` (empty: `runtime`).
// The task list the window started with `home` (as InstalledWindow starts it) keeps.
inline fs::path KeptTaskList(const fs::path& home) { return home / ".local/state/reelsmith/tasks"; }

// Waits until the window started with `home` (as InstalledWindow starts it) keeps `rows` rows in
// its task list, each probed (its picture size known): the files it was given are added and
// probed then. False when that did not come in time.
bool WaitForProbedRows(const fs::path& home, size_t rows);

Process::Options InstalledWindow(const std::string& display, const fs::path& home,
                                 const fs::path& runtime, std::vector<std::string> arguments = {},
                                 const fs::path& folder = {});

// The menu entry under the prefix: named by the program's AppStream id, as its metadata is.
inline constexpr char kAppId[] = "io.github.reelsmith.Reelsmith";
inline const fs::path kMenuEntry =
    fs::path("share/applications") / (std::string(kAppId) + ".desktop");

}  // namespace desktoptest
