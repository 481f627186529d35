// The main of a test program that needs the toolkit on a display (the test command runs it
// under Xvfb): it starts GoogleTest, gives the run a store of its own, starts wxGTK with an
// application object that does nothing, runs every test, and ends the toolkit and the store.
// A listing of the tests (--gtest_list_tests) starts neither. Test thread only.
#pragma once

#include <string>

namespace testsupport {

struct GuiTestRun {
    // The program's area ("app", "listctrl", ...): it names the run's folder and the
    // application ("<area>_tests"), and so the configuration the toolkit keeps for it.
    std::string area;

    // Where what the code under test stores goes during the run. A folder of the run's own is
    // made under the temporary folder and removed at the end.
    enum class Store {
        AsGiven,     // the environment the program was started with
        XdgFolders,  // XDG_CONFIG_HOME and XDG_DATA_HOME point into the run's folder
        Home,        // HOME is the run's folder; XDG_CONFIG_HOME and XDG_DATA_HOME are unset,
                     // so their defaults under that HOME apply
    };
    Store store = Store::AsGiven;

    // Whether a failed toolkit assertion is a failed test (instead of a message box that
    // waits for a click).
    bool assertions_fail_tests = false;

    // Whether the toolkit reads and writes PNG pictures (wxImage's PNG handler).
    bool png_pictures = false;
};

// Runs the tests of the program as `run` says; returns main's status (1 when the toolkit
// cannot start).
int RunGuiTests(int argc, char** argv, const GuiTestRun& run);

}  // namespace testsupport
