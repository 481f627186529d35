// The list tests need real wxGTK windows (the test command runs them under Xvfb). HOME is a
// folder of the run's own, so the layout the lists write at destruction lands in a
// configuration store of the tests' own.
#include <cstdlib>

#include "tests/support/gui_test_main.h"

int main(int argc, char** argv) {
    // Scroll bars that are always there, as desktops without overlay scroll bars have them,
    // for the tests that drag a thumb with the pointer.
    ::setenv("GTK_OVERLAY_SCROLLING", "0", 1);
    testsupport::GuiTestRun run;
    run.area = "listctrl";
    run.store = testsupport::GuiTestRun::Store::Home;
    run.png_pictures = true;
    return testsupport::RunGuiTests(argc, argv, run);
}
