/*
 * Checks ScopedStopSignals for SIGINT and SIGTERM. While an object lives, its handler receives the
 * signal, and an inner object takes over from an outer one. Each object's end restores the handler
 * it replaced, so nested objects unwind back to what was there before the outer one.
 */
#include "platform/signal_handlers.h"

#include <csignal>

#include <gtest/gtest.h>

namespace {

// volatile std::sig_atomic_t is the type a signal handler may assign under the C standard. Each
// flag records which signal number its handler got.
volatile std::sig_atomic_t OuterReceived = 0;
volatile std::sig_atomic_t InnerReceived = 0;

extern "C" void OuterHandler(int signal) { OuterReceived = signal; }
extern "C" void InnerHandler(int signal) { InnerReceived = signal; }

// Passing nullptr as the new action makes sigaction only report the installed handler, leaving it
// unchanged.
void (*CurrentHandler(int signal))(int) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

class ScopedStopSignalsTest : public ::testing::TestWithParam<int> {};

// The handler gets the signal while the object lives; afterwards the one that was there
// before does again, also when the objects nest.
TEST_P(ScopedStopSignalsTest, HandlesTheSignalThenGivesBackTheEarlierHandler) {
    const int signal = GetParam();
    const auto before = CurrentHandler(signal);
    {
        const platform::ScopedStopSignals outer(OuterHandler);
        {
            const platform::ScopedStopSignals inner(InnerHandler);
            // The flags are cleared before each raise, so a hit left over from an earlier raise
            // cannot satisfy the checks.
            OuterReceived = InnerReceived = 0;
            std::raise(signal);
            EXPECT_EQ(InnerReceived, signal);
            EXPECT_EQ(OuterReceived, 0);
        }
        EXPECT_EQ(CurrentHandler(signal), &OuterHandler);
        OuterReceived = InnerReceived = 0;
        std::raise(signal);
        EXPECT_EQ(OuterReceived, signal);
        EXPECT_EQ(InnerReceived, 0);
    }
    EXPECT_EQ(CurrentHandler(signal), before);
}

INSTANTIATE_TEST_SUITE_P(StopSignals, ScopedStopSignalsTest, ::testing::Values(SIGINT, SIGTERM));

}  // namespace
