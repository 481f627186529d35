// One window per user and display. The first start of the window program takes a lock and
// listens on a local socket beside it; a later start finds the lock, hands the files of its
// command line to the running program over that socket and ends, so that "Open with" on
// several files, or several starts, fill one list. The lock and the socket live in the user's
// runtime folder (platform::RuntimeFolder), named after the display. The lock is a file lock
// the system lets go of whenever the program ends, also when it is killed, so a later start
// never waits for a program that is gone.
// GUI thread only: the files arrive through the toolkit's event loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxServerBase;

class SingleInstance {
public:
    // `name` tells instances apart: the same name means the same window.
    explicit SingleInstance(const std::string& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Whether another live program holds the lock; takes it when that program has ended.
    bool AnotherIsRunning();

    // Hands `files` (absolute paths, bytes as they are) to the running program. Waits a little
    // for one that is still starting up; false when none answered (the caller then opens a
    // window of its own, so no file is lost).
    bool HandOver(const std::vector<std::string>& files) const;

    // Listens for later starts; `receive` gets each start's files on the GUI thread. False when
    // the socket cannot be made (later starts then open windows of their own).
    bool Listen(std::function<void(const std::vector<std::string>&)> receive);

    // The name derived from the display the toolkit shows windows on ($WAYLAND_DISPLAY, else
    // $DISPLAY): "reelsmith-" and the display with every byte but letters, digits, '.', '-'
    // and '_' turned into '_'.
    static std::string NameForDisplay();

    // The payload of a hand-over: the names, each followed by a zero byte; and its reading,
    // which keeps only absolute paths.
    static std::string EncodeFiles(const std::vector<std::string>& files);
    static std::vector<std::string> DecodeFiles(const char* data, size_t size);

private:
    std::string socketPath_;
    int lockFile_ = -1;  // open while there is a lock file to take; -1 without
    bool holdsLock_ = false;
    std::unique_ptr<wxServerBase> server_;
};
