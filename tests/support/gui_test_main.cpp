#include "tests/support/gui_test_main.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include "jobs/child_worker.h"
#include "jobs/toolkit_messages.h"
#include "platform/ui_language.h"

namespace testsupport {
namespace {

class GuiTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

wxAppConsole* MakeGuiTestApp() { return new GuiTestApp; }

void FailOnAssert(const wxString& file, int line, const wxString& function,
                  const wxString& condition, const wxString& message) {
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "toolkit assertion in " << function.utf8_str().data() << ": "
        << condition.utf8_str().data() << " " << message.utf8_str().data();
}

// Starts the toolkit on the display. The display sometimes refuses a new connection; a moment
// later it takes it. Each attempt makes its application object anew, as a failed start
// deletes the one it had.
bool StartToolkit(int& argc, char** argv) {
    wxApp::SetInitializerFunction(MakeGuiTestApp);
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (wxEntryStart(argc, argv)) return true;
    }
    return false;
}

// The run's own folder, where the store of the code under test goes: made at once, removed
// with its contents at the end of the run. The environment points into it as `store` says.
class RunFolder {
public:
    RunFolder(const std::string& area, GuiTestRun::Store store)
        : path_(std::filesystem::temp_directory_path() /
                ("reelsmith-" + area + "-tests-" + std::to_string(::getpid()))),
          made_(store != GuiTestRun::Store::AsGiven) {
        if (made_) std::filesystem::create_directories(path_);
        switch (store) {
            case GuiTestRun::Store::AsGiven:
                break;
            case GuiTestRun::Store::XdgFolders:
                ::setenv("XDG_CONFIG_HOME", (path_ / "config").c_str(), 1);
                ::setenv("XDG_DATA_HOME", (path_ / "data").c_str(), 1);
                break;
            case GuiTestRun::Store::Home:
                ::setenv("HOME", path_.c_str(), 1);
                ::unsetenv("XDG_CONFIG_HOME");
                ::unsetenv("XDG_DATA_HOME");
                break;
        }
    }
    ~RunFolder() {
        std::error_code ignored;
        if (made_) std::filesystem::remove_all(path_, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

private:
    std::filesystem::path path_;
    bool made_;
};

}  // namespace

int RunGuiTests(int argc, char** argv, const GuiTestRun& run) {
    // The window's conversions and probes run in children of the program, which here is the
    // test program: it answers them as the program's worker mode does.
    if (IsConversionChildMode(argc, argv)) return RunConversionChild(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    const RunFolder folder(run.area, run.store);
    if (!StartToolkit(argc, argv)) {
        std::fprintf(stderr, "cannot start the toolkit (no display?)\n");
        return 1;
    }
    // The program's own language, whatever the locale the tests run under: the tests read its
    // Chinese texts, and a test of another language chooses that itself.
    if (!UseWindowLanguage(platform::UiLanguage::kChinese, platform::CatalogFolder())) {
        std::fprintf(stderr, "no Chinese catalogue under the build's share/locale\n");
        return 1;
    }
    if (run.assertions_fail_tests) wxSetAssertHandler(FailOnAssert);
    wxTheApp->SetAppName(wxString::FromUTF8(run.area + "_tests"));
    wxTheApp->CallOnInit();
    if (run.png_pictures) wxImage::AddHandler(new wxPNGHandler);

    const int result = RUN_ALL_TESTS();

    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}

}  // namespace testsupport
