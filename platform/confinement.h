// The confinement of a conversion child, applied by the child to itself before it reads a
// user's file: a memory limit and no core dumps (LimitChildResources), then a file allowance
// (Landlock) and a system-call filter (seccomp: no sockets, no exec, no ptrace, no new
// privileges) through Confine. Where the kernel lacks Landlock or seccomp the child goes on
// without it. Called on the child's main thread before the engine starts any other thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Whether this build runs under AddressSanitizer or ThreadSanitizer, whose shadow memory needs
// far more address space than any memory limit a child gets.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

// The address space a child may use: a decoder that asks for more fails its file.
constexpr uint64_t kChildMemoryLimitBytes = 2ull << 30;

// What a confined child may touch of the file system.
struct FileAllowance {
    std::vector<std::string> readable;  // files or folders (with everything below them)
    std::vector<std::string> writable;  // files
};

// Which parts of the confinement this process now has.
struct ConfinementApplied {
    int landlockAbi = 0;  // 0: none
    bool seccomp = false;
};

// Applies the file allowance (Landlock; the program's libraries and system files are readable
// as well) and the system-call filter (seccomp: socket creation, exec, ptrace refused with
// EPERM; no new privileges) to this process. Each part the kernel lacks is left out.
ConfinementApplied Confine(const FileAllowance& allowance);

// One line for --version: which confinement the kernel gives a conversion child.
std::string ConfinementSummary();

// Sets the memory limit (not in builds with a sanitizer, whose shadow memory needs far more)
// and turns core dumps off.
void LimitChildResources();

}  // namespace platform
