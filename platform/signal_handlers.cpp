/*
 * Swaps in a stop handler for SIGINT and SIGTERM and puts the earlier actions back afterwards.
 * ScopedStopSignals keeps the earlier actions in its own members. SharedStopSignals keeps them in
 * one mutex-guarded, function-local state with a holder count, so only the first holder installs
 * and only the last restores.
 */
#include "platform/signal_handlers.h"

#include <mutex>

namespace platform {

ScopedStopSignals::ScopedStopSignals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInterrupt_);
    sigaction(SIGTERM, &action, &previousTerminate_);
}

ScopedStopSignals::~ScopedStopSignals() {
    sigaction(SIGINT, &previousInterrupt_, nullptr);
    sigaction(SIGTERM, &previousTerminate_, nullptr);
}

void IgnoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

namespace {

// The holders of the shared handler and what it replaced.
struct SharedHandlerState {
    std::mutex mutex;
    int holders = 0;
    struct sigaction previousInterrupt {};
    struct sigaction previousTerminate {};
};

SharedHandlerState& SharedHandler() {
    static SharedHandlerState state;
    return state;
}

}  // namespace

SharedStopSignals::SharedStopSignals(void (*handler)(int)) {
    SharedHandlerState& state = SharedHandler();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // Post-increment means only the holder that finds the count at zero installs; the handler
    // passed to later holders is not used.
    if (state.holders++ > 0) return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &state.previousInterrupt);
    sigaction(SIGTERM, &action, &state.previousTerminate);
}

SharedStopSignals::~SharedStopSignals() {
    SharedHandlerState& state = SharedHandler();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // Pre-decrement means restoring waits until the count is back to zero, so the actions saved by
    // the first holder return once.
    if (--state.holders > 0) return;
    sigaction(SIGINT, &state.previousInterrupt, nullptr);
    sigaction(SIGTERM, &state.previousTerminate, nullptr);
}

}  // namespace platform
