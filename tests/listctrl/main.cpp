// The list tests need real wxGTK windows (the test command runs them under Xvfb). HOME is a
// folder of the run's own, so the layout the lists write at destruction lands in a
// configuration store of the tests' own.
#include "tests/support/gui_test_main.h"

int main(int argc, char** argv) {
    testsupport::GuiTestRun run;
    run.area = "listctrl";
    run.store = testsupport::GuiTestRun::Store::Home;
    run.png_pictures = true;
    return testsupport::RunGuiTests(argc, argv, run);
}
