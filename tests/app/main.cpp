// The dialog tests on a real GTK display (Xvfb under the test command). The dialogs register
// the codec environment: its store and system folder go to folders of the run's own, never the
// user's.
#include "tests/support/gui_test_main.h"

int main(int argc, char** argv) {
    testsupport::GuiTestRun run;
    run.area = "app";
    run.store = testsupport::GuiTestRun::Store::XdgFolders;
    return testsupport::RunGuiTests(argc, argv, run);
}
