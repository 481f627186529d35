// Installs one handler for the interrupt and termination signals (SIGINT, SIGTERM) for the
// lifetime of an object, and gives back whatever handled them before when it ends. Construct
// and destroy it on one thread; the handler itself runs in signal context, so it may only
// store to a lock-free atomic or a volatile sig_atomic_t.
#pragma once

#include <csignal>

namespace platform {

class ScopedStopSignals {
public:
    // Installs `handler` for SIGINT and SIGTERM, keeping the actions they had.
    explicit ScopedStopSignals(void (*handler)(int));
    // Restores the kept actions.
    ~ScopedStopSignals();
    ScopedStopSignals(const ScopedStopSignals&) = delete;
    ScopedStopSignals& operator=(const ScopedStopSignals&) = delete;

private:
    struct sigaction previousInterrupt_ {};
    struct sigaction previousTerminate_ {};
};

// A write past the file-size limit (ulimit -f) fails with EFBIG instead of ending the process:
// one output fails and says why, the rest of a batch goes on. Called once at the program's start,
// before any thread; children inherit it.
void IgnoreFileSizeLimitSignal();

}  // namespace platform
