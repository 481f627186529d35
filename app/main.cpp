// The window program's entry: the command line is read here, before the toolkit starts, so that
// --help, --version and a wrong option need no display and file names keep their bytes
// whatever the locale; then the toolkit runs the application object with the files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/gtk_bridge.h"
#include "app/reelsmith_app.h"
#include "jobs/child_worker.h"
#include "jobs/messages.h"
#include "jobs/toolkit_messages.h"
#include "platform/signal_handlers.h"
#include "platform/ui_language.h"

wxIMPLEMENT_APP_NO_MAIN(ReelsmithDlgApp);

namespace {

// The display the toolkit is told to open (its --display option), empty for the environment's.
std::string DisplayOption(const std::vector<std::string>& toolkitOptions) {
    std::string display;
    for (size_t i = 0; i < toolkitOptions.size(); ++i) {
        const std::string& option = toolkitOptions[i];
        if (option == "--display" && i + 1 < toolkitOptions.size()) display = toolkitOptions[++i];
        if (option.rfind("--display=", 0) == 0) display = option.substr(10);
    }
    return display;
}

// What the user reads when no display opens: which one was tried.
std::string DisplayDescription(const std::string& option) {
    if (!option.empty()) return option;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (wayland != nullptr && *wayland != '\0') return wayland;
    if (x11 != nullptr && *x11 != '\0') return x11;
    return "DISPLAY is not set";
}

}  // namespace

int main(int argc, char** argv) {
    platform::IgnoreFileSizeLimitSignal();
    // A conversion or a probe that the window runs in a process of its own: no toolkit.
    if (IsConversionChildMode(argc, argv)) return RunConversionChild(argc, argv);
    // The locale's language for the help and the window, chosen once before anything is shown.
    UseWindowLanguage(platform::ChooseUiLanguage(), platform::CatalogFolder());
    const WindowCommandLine line =
        ParseWindowCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (line.action == WindowCommandLine::Action::Help) {
        std::fputs(WindowUsage().c_str(), stdout);
        return 0;
    }
    if (line.action == WindowCommandLine::Action::Version) {
        std::fputs(WindowVersion().c_str(), stdout);
        return 0;
    }
    if (line.action == WindowCommandLine::Action::Refused) {
        std::fprintf(
            stderr, Translated("reelsmith: unknown option '%s'\nTry 'reelsmith --help'.\n").c_str(),
            line.refused.c_str());
        return 2;
    }
    // Without a display the toolkit would abort; one line says why instead.
    const std::string display = DisplayOption(line.toolkitOptions);
    if (!DisplayCanOpen(display)) {
        std::fprintf(stderr,
                     "reelsmith: cannot open a display (%s); reelsmith-cli converts without "
                     "a window\n",
                     DisplayDescription(display).c_str());
        return 1;
    }
    auto* app = new ReelsmithDlgApp;  // the toolkit takes it over and deletes it
    app->SetFiles(line.files);
    wxApp::SetInstance(app);
    // The toolkit sees the program's name and its own options only.
    std::vector<std::string> toolkitArguments = line.toolkitOptions;
    toolkitArguments.insert(toolkitArguments.begin(), argc > 0 ? argv[0] : "reelsmith");
    std::vector<char*> toolkitArgv;
    for (std::string& argument : toolkitArguments) toolkitArgv.push_back(argument.data());
    toolkitArgv.push_back(nullptr);
    int toolkitArgc = static_cast<int>(toolkitArguments.size());
    return wxEntry(toolkitArgc, toolkitArgv.data());
}
