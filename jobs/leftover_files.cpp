/*
 * Names a conversion's temporary files and removes those of dead processes. Both prefixes join a
 * host tag with getpid(). SweepLeftovers scans the output folder for partial outputs and the
 * script folder for scripts, and parses each name back into a process id. It unlinks an entry only
 * when that id no longer exists and the entry is a regular file owned by the effective user.
 */
#include "jobs/leftover_files.h"

#include <cerrno>
#include <csignal>
#include <memory>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jobs/realmedia_script.h"

namespace {

// The machine's name as the files carry it: letters, digits, ".", "_" and "-" only.
std::string HostTag() {
    std::string name(256, '\0');
    // A failed lookup and an empty name both give "host"; any other byte, such as the space of "my
    // box", becomes "_".
    if (::gethostname(name.data(), name.size()) != 0) return "host";
    name.resize(name.find('\0'));
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!plain) c = '_';
    }
    return name.empty() ? "host" : name;
}

bool AllDigits(const std::string& text) {
    // At most 18 digits, so std::stoll below cannot overflow.
    if (text.empty() || text.size() > 18) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The process id a leftover's name gives, when the name is `prefix` (a kind's start and this
// host) + "<pid>-<n>" + `end`; 0 otherwise.
pid_t ProcessOfName(const std::string& name, const std::string& prefix, const std::string& end) {
    // The length test keeps at least one byte between prefix and end. With prefix
    // ".reelsmith-box-" and end ".part", ".reelsmith-box-4242-3.part" gives middle "4242-3" and
    // pid 4242, while ".reelsmith-box-4242.part" has no dash and gives 0.
    if (name.size() <= prefix.size() + end.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - end.size(), end.size(), end) != 0)
        return 0;
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - end.size());
    const size_t dash = middle.find('-');
    if (dash == std::string::npos) return 0;
    const std::string pid = middle.substr(0, dash);
    if (!AllDigits(pid) || !AllDigits(middle.substr(dash + 1))) return 0;
    const long long value = std::stoll(pid);
    return value > 0 && value <= 0x3fffffff ? static_cast<pid_t>(value) : 0;
}

// Signal 0 only checks that the process exists; EPERM, a live process of another user, keeps the
// file.
bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

void SweepFolder(const std::string& folder, const std::string& start, const std::string& end) {
    // An empty folder means the current directory, and base then stays empty so the paths are
    // relative.
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) return;
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const std::string prefix = start + HostTag() + "-";
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        const pid_t pid = ProcessOfName(name, prefix, end);
        if (pid == 0 || !ProcessIsGone(pid)) continue;
        const std::string path = base + name;
        struct stat facts {};
        // Only a plain file of this user: never a link, a folder or someone else's file.
        if (::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) ||
            facts.st_uid != ::geteuid())
            continue;
        ::unlink(path.c_str());
    }
}

}  // namespace

std::string PartialOutputPrefix() {
    return ".reelsmith-" + HostTag() + "-" + std::to_string(::getpid()) + "-";
}

std::string ScriptPrefix() {
    return "convert-" + HostTag() + "-" + std::to_string(::getpid()) + "-";
}

void SweepLeftovers(const std::string& outputFolder) {
    SweepFolder(outputFolder, ".reelsmith-", ".part");
    SweepFolder(AviSynthScriptFolder(), "convert-", ".avs");
}
