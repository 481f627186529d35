// Installs one handler for the interrupt and termination signals (SIGINT, SIGTERM) for the
// lifetime of an object, and gives back whatever handled them before when it ends. Construct
// and destroy it on one thread; the handler itself runs in signal context, so it may only
// store to a lock-free atomic or a volatile sig_atomic_t.
//
// The handlers of a signal are the process's: the shared form keeps a count of its holders, the
// one process-wide state of this layer.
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

// ScopedStopSignals for objects that may live on several threads at once with one handler
// (the engine's runs): the first installs `handler`, the last gives back what was there
// before. Every object must name the same handler. Any thread.
class SharedStopSignals {
public:
    explicit SharedStopSignals(void (*handler)(int));
    ~SharedStopSignals();
    SharedStopSignals(const SharedStopSignals&) = delete;
    SharedStopSignals& operator=(const SharedStopSignals&) = delete;
};

}  // namespace platform
