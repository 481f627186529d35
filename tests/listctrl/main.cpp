// Starts the toolkit for the list tests: they need real wxGTK windows (the test command runs
// them under Xvfb). HOME points at a temporary folder for the whole run, so the layout the
// lists write at destruction lands in a configuration store of the tests' own.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

namespace {

class ListTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(ListTestApp);

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    namespace fs = std::filesystem;
    const fs::path home =
        fs::temp_directory_path() / ("reelsmith-listctrl-home-" + std::to_string(::getpid()));
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);

    // The display sometimes refuses a new connection; a moment later it takes it.
    bool started = false;
    for (int attempt = 0; attempt < 10 && !started; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        started = wxEntryStart(argc, argv);
    }
    if (!started) return 1;
    wxTheApp->SetAppName("listctrl_tests");
    wxTheApp->CallOnInit();
    wxImage::AddHandler(new wxPNGHandler);

    const int result = RUN_ALL_TESTS();

    wxTheApp->OnExit();
    wxEntryCleanup();
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return result;
}
