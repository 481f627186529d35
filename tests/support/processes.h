// The processes a test's program started, read from /proc: to signal a conversion's child from
// outside and to see that none is left.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

#include "jobs/child_worker.h"

namespace testsupport {

// The process ids of `parent`'s children, whichever of its threads started them.
inline std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator(
             "/proc/" + std::to_string(parent) + "/task", ignored)) {
        std::ifstream list(task.path() / "children");
        for (pid_t pid; list >> pid;) children.push_back(pid);
    }
    return children;
}

// Whether `pid` is a fork server of conversion children (its arguments say so).
inline bool IsChildServer(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string words((std::istreambuf_iterator<char>(in)), {});
    return words.find(std::string(kConversionServerFlag) + '\0') != std::string::npos;
}

// The conversion children working for `parent`: its own children and those its fork servers
// forked, without the servers.
inline std::vector<pid_t> ConversionChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (pid_t child : ChildrenOf(parent)) {
        if (!IsChildServer(child)) {
            children.push_back(child);
            continue;
        }
        for (pid_t served : ChildrenOf(child)) children.push_back(served);
    }
    return children;
}

// Waits up to ten seconds for `pid` to be gone or a zombie (its parent ended; whoever adopted
// it may not reap it at once). False when it is still running.
inline bool AwaitGone(pid_t pid) {
    for (int wait = 0; wait < 1000; ++wait) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const size_t close = line.rfind(')');
        if (close != std::string::npos && line.compare(close, 3, ") Z") == 0) return true;
        ::usleep(10000);
    }
    return false;
}

}  // namespace testsupport
