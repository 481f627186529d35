/*
 * Restricts a conversion child: Landlock limits file access to system paths plus the allowance's
 * readable and writable paths, a seccomp filter refuses a handful of system calls, and resource
 * limits turn off core dumps and cap address space. Confine applies Landlock and then seccomp
 * independently and reports what took effect; each step falls back to nothing when the kernel
 * lacks the feature. ConfinementSummary probes the same features without applying them.
 */
#include "platform/confinement.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
// Headers older than ABI 3 lack this right; the bit is the one the kernel assigns it.
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

// The Landlock ABI the kernel offers, 0 when none.
int LandlockAbi() {
    // With a null attribute and the version flag, the call returns the highest ABI supported; any
    // error gives 0.
    const long abi =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

bool SeccompAvailable() {
    // EINVAL when the kernel was built without seccomp.
    return ::prctl(PR_GET_SECCOMP) >= 0;
}

// Every file-system right the ABI knows: what is not granted below is refused.
uint64_t HandledRights(int abi) {
    // ABI 1's rights are the consecutive bits from EXECUTE up to MAKE_SYM (1 << 12), so shifting
    // up one and subtracting one sets all thirteen, 0x1FFF. Later ABIs add only their own right,
    // since naming a right the kernel does not know makes ruleset creation fail.
    uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // ABI 1
    if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    return rights;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Grants `rights` (less what a file cannot take) on `path`; a path that does not exist is
// passed over.
void Allow(int ruleset, const std::string& path, uint64_t rights) {
    // O_PATH gives a reference for the rule without needing read permission on the target.
    const Fd target(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (target.Get() < 0) return;
    struct stat facts {};
    // The kernel refuses directory-only rights on a file rule, so only file rights are kept; if
    // fstat fails the rights stay as given.
    if (::fstat(target.Get(), &facts) == 0 && !S_ISDIR(facts.st_mode))
        rights &= LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                  LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_TRUNCATE;
    landlock_path_beneath_attr rule{};
    rule.allowed_access = rights;
    rule.parent_fd = target.Get();
    ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
}

// Returns the ABI in force, or 0 when Landlock is missing or any step fails, leaving the process
// without Landlock rules.
int ApplyLandlock(const FileAllowance& allowance) {
    const int abi = LandlockAbi();
    if (abi == 0) return 0;
    const uint64_t handled = HandledRights(abi);
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = handled;
    const Fd ruleset(static_cast<int>(
        ::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0)));
    if (ruleset.Get() < 0) return 0;
    const uint64_t read = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
    // Truncation is granted only where it is handled, as granting an unhandled right is rejected.
    const uint64_t write =
        LANDLOCK_ACCESS_FS_WRITE_FILE | (abi >= 3 ? LANDLOCK_ACCESS_FS_TRUNCATE : 0);
    // The libraries, their data and configuration, and the devices a library may open.
    for (const char* system : {"/usr", "/lib", "/lib64", "/etc", "/dev/null", "/dev/urandom",
                               "/proc/self", "/sys/devices/system/cpu"})
        Allow(ruleset.Get(), system, read);
    for (const std::string& path : allowance.readable) Allow(ruleset.Get(), path, read);
    for (const std::string& path : allowance.writable) Allow(ruleset.Get(), path, read | write);
    // Landlock requires no_new_privs, or CAP_SYS_ADMIN, before restrict_self; the flag stays set
    // even if the restriction then fails.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return 0;
    if (::syscall(SYS_landlock_restrict_self, ruleset.Get(), 0) != 0) return 0;
    // The ruleset descriptor closes on return; the restriction stays on the process.
    return abi;
}

// Every call is allowed except the listed ones, which fail with EPERM; already open descriptors
// such as the channel keep working, since only creating a socket is refused.
bool ApplySeccomp() {
    if (!SeccompAvailable()) return false;
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr) return false;
    // No network, no other program, no reaching into another process.
    bool built = true;
    for (const int call : {SCMP_SYS(socket), SCMP_SYS(execve), SCMP_SYS(execveat), SCMP_SYS(ptrace),
                           SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev)})
        built = built && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 0) == 0;
    // Every thread, and no new privileges (libseccomp sets that before loading).
    built = built && seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    const bool loaded = built && seccomp_load(filter) == 0;
    // Frees the filter context; a loaded filter stays in force.
    seccomp_release(filter);
    return loaded;
}

}  // namespace

// A Landlock failure does not stop seccomp being tried; each outcome is reported separately.
ConfinementApplied Confine(const FileAllowance& allowance) {
    ConfinementApplied applied;
    applied.landlockAbi = ApplyLandlock(allowance);
    applied.seccomp = ApplySeccomp();
    return applied;
}

std::string ConfinementSummary() {
    const int abi = LandlockAbi();
    std::string line = "conversion confinement: ";
    line += abi > 0 ? "Landlock (ABI " + std::to_string(abi) + ")" : "no Landlock";
    line += SeccompAvailable() ? ", seccomp" : ", no seccomp";
    // Shifting by 30 gives whole GiB, rounded down.
    line += kSanitizedBuild
                ? ", no memory limit (sanitizer build)"
                : ", memory limit " + std::to_string(kChildMemoryLimitBytes >> 30) + " GB";
    return line + ", no core dumps\n";
}

// PR_SET_DUMPABLE 0 also stops other processes of the same user from attaching with ptrace.
void LimitChildResources() {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0);
    // Sanitizer builds reserve large address ranges for shadow memory, which an RLIMIT_AS cap
    // would break.
    if (!kSanitizedBuild) {
        const rlimit memory{kChildMemoryLimitBytes, kChildMemoryLimitBytes};
        ::setrlimit(RLIMIT_AS, &memory);
    }
}

}  // namespace platform
