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

}  // namespace platform
