#include "app/single_instance.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/ipc.h>
#include <wx/log.h>

#include "platform/folders.h"

namespace {

// The one thing a later start asks of the running program.
const char kTopic[] = "add-files";

// How long a later start waits for a running program that is still starting up.
constexpr auto kHandOverPatience = std::chrono::seconds(5);
constexpr auto kHandOverRetry = std::chrono::milliseconds(100);

class HandOverConnection : public wxConnection {
public:
    explicit HandOverConnection(std::function<void(const std::vector<std::string>&)>& receive)
        : receive_(receive) {}
    bool OnExecute(const wxString& topic, const void* data, size_t size, wxIPCFormat) override {
        if (topic != kTopic || !data) return false;
        const std::vector<std::string> files =
            SingleInstance::DecodeFiles(static_cast<const char*>(data), size);
        if (receive_) receive_(files);
        return true;
    }

private:
    std::function<void(const std::vector<std::string>&)>& receive_;
};

class HandOverServer : public wxServer {
public:
    explicit HandOverServer(std::function<void(const std::vector<std::string>&)> receive)
        : receive_(std::move(receive)) {}
    wxConnectionBase* OnAcceptConnection(const wxString& topic) override {
        if (topic != kTopic) return nullptr;
        return new HandOverConnection(receive_);  // deletes itself when the start hangs up
    }

private:
    std::function<void(const std::vector<std::string>&)> receive_;
};

bool MakePrivateFolder(const std::string& folder) {
    // The parent (the runtime or configuration folder) may be missing on a fresh account.
    const auto slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0) ::mkdir(folder.substr(0, slash).c_str(), 0700);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat facts {};
    return ::lstat(folder.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) &&
           facts.st_uid == ::getuid();
}

}  // namespace

SingleInstance::SingleInstance(const std::string& name) {
    const std::string folder = platform::RuntimeFolder();
    if (!MakePrivateFolder(folder)) return;  // no lock: every start opens its own window
    socketPath_ = folder + "/" + name + ".socket";
    lockFile_ = ::open((folder + "/" + name + ".lock").c_str(),
                       O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFile_ >= 0) holdsLock_ = ::flock(lockFile_, LOCK_EX | LOCK_NB) == 0;
}

SingleInstance::~SingleInstance() {
    if (server_) {
        server_.reset();
        ::unlink(socketPath_.c_str());
    }
    // The lock file stays: a later start may have it open already.
    if (lockFile_ >= 0) ::close(lockFile_);
}

bool SingleInstance::AnotherIsRunning() {
    if (lockFile_ < 0 || holdsLock_) return false;
    holdsLock_ = ::flock(lockFile_, LOCK_EX | LOCK_NB) == 0;
    return !holdsLock_;
}

bool SingleInstance::HandOver(const std::vector<std::string>& files) const {
    if (socketPath_.empty()) return false;
    const std::string payload = EncodeFiles(files);
    wxLogNull quiet;  // a refused connection is expected while the window starts up
    const auto giveUp = std::chrono::steady_clock::now() + kHandOverPatience;
    for (;;) {
        wxClient client;
        std::unique_ptr<wxConnectionBase> connection(
            client.MakeConnection("localhost", wxString::FromUTF8(socketPath_), kTopic));
        if (connection) {
            // An empty list still reaches the window, which comes to the front.
            const bool delivered = connection->Execute(static_cast<const void*>(payload.data()),
                                                       payload.size(), wxIPC_PRIVATE);
            connection->Disconnect();
            if (delivered) return true;
        }
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(kHandOverRetry);
    }
}

bool SingleInstance::Listen(std::function<void(const std::vector<std::string>&)> receive) {
    if (socketPath_.empty() || AnotherIsRunning() || !holdsLock_) return false;
    // We hold the lock, so a socket left here belongs to a program that died.
    ::unlink(socketPath_.c_str());
    auto server = std::make_unique<HandOverServer>(std::move(receive));
    wxLogNull quiet;
    if (!server->Create(wxString::FromUTF8(socketPath_))) return false;
    server_ = std::move(server);
    return true;
}

std::string SingleInstance::NameForDisplay() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    std::string display = wayland && *wayland ? wayland : x11 ? x11 : "";
    for (char& c : display) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!plain) c = '_';
    }
    return "reelsmith-" + display;
}

std::string SingleInstance::EncodeFiles(const std::vector<std::string>& files) {
    std::string payload;
    for (const std::string& file : files) {
        payload += file;
        payload += '\0';
    }
    return payload;
}

std::vector<std::string> SingleInstance::DecodeFiles(const char* data, size_t size) {
    std::vector<std::string> files;
    std::string name;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\0') {
            name += data[i];
            continue;
        }
        if (!name.empty() && name[0] == '/') files.push_back(name);
        name.clear();
    }
    // A last name without its zero byte was cut off on the way: it is left out.
    return files;
}
