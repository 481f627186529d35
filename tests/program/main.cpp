// Starts the toolkit for the program tests: a real wxGTK display (Xvfb under the test command).
// HOME points at a temporary folder for the whole run, so what the program stores (the list's
// layout, the codec registration) lands in a store of the tests' own.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

namespace {

class ProgramTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// A failed toolkit assertion is a failed test, not a message box that waits for a click.
void FailOnAssert(const wxString& file, int line, const wxString& function,
                  const wxString& condition, const wxString& message) {
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "toolkit assertion in " << function.utf8_str().data() << ": "
        << condition.utf8_str().data() << " " << message.utf8_str().data();
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(ProgramTestApp);

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    namespace fs = std::filesystem;
    const fs::path home =
        fs::temp_directory_path() / ("reelsmith-program-home-" + std::to_string(::getpid()));
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");

    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the toolkit (no display?)\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    wxTheApp->SetAppName("program_tests");
    wxTheApp->CallOnInit();
    wxImage::AddHandler(new wxPNGHandler);

    const int result = RUN_ALL_TESTS();

    wxTheApp->OnExit();
    wxEntryCleanup();
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return result;
}
