// The wait of a test on something another process or thread brings about (a window shown, a
// file written, a program ended): the condition is polled often until it holds, with a
// generous deadline, so that a slow or loaded machine only makes a test slower, never red.
// Tests whose own process runs the toolkit wait with tests/support/toolkit_waits.h instead,
// which keeps the toolkit running meanwhile.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// Polls `done` until it holds (true) or `timeout` passes (false).
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    return true;
}

}  // namespace testsupport
