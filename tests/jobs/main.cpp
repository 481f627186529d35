// Starts the toolkit's base once for the whole program: the worker is a toolkit thread that
// queues its events on a handler of the tests, and a test lets them be handled on its own
// thread as the dialog's event loop would. No display is needed. The worker's own conversion
// children are this program, which answers them as the program's worker mode does.
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>
#include <wx/init.h>

#include "jobs/child_worker.h"

int main(int argc, char** argv) {
    if (IsConversionChildMode(argc, argv)) return RunConversionChild(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const wxInitializer toolkit;
    if (!toolkit.IsOk()) {
        std::fprintf(stderr, "cannot start the toolkit\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
