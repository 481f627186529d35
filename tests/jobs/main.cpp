// Starts the toolkit's base once for the whole program: the worker is a toolkit thread that
// queues its events on a handler of the tests, and a test lets them be handled on its own
// thread as the dialog's event loop would. No display is needed.
#include <cstdio>

#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const wxInitializer toolkit;
    if (!toolkit.IsOk()) {
        std::fprintf(stderr, "cannot start the toolkit\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
