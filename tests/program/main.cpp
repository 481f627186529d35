// The program tests on a real wxGTK display (Xvfb under the test command). HOME is a folder of
// the run's own, so what the program stores (the list's layout, the codec registration) lands
// in a store of the tests' own. A failed toolkit assertion fails the test that made it.
#include "tests/support/gui_test_main.h"

int main(int argc, char** argv) {
    testsupport::GuiTestRun run;
    run.area = "program";
    run.store = testsupport::GuiTestRun::Store::Home;
    run.assertions_fail_tests = true;
    run.png_pictures = true;
    return testsupport::RunGuiTests(argc, argv, run);
}
