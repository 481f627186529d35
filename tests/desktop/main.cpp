// The desktop tests start the toolkit on the test run's display: the icon tests read and draw
// pictures with it. The programs under test run on displays of their own.
#include "tests/support/gui_test_main.h"

int main(int argc, char** argv) {
    testsupport::GuiTestRun run;
    run.area = "desktop";
    return testsupport::RunGuiTests(argc, argv, run);
}
