// The window program's entry: the command line is read here, before the toolkit starts, so that
// --help, --version and a wrong option need no display and file names keep their bytes
// whatever the locale; then the toolkit runs the application object with the files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/reelsmith_app.h"
#include "jobs/child_worker.h"
#include "platform/signal_handlers.h"

wxIMPLEMENT_APP_NO_MAIN(ReelsmithDlgApp);

int main(int argc, char** argv) {
    platform::IgnoreFileSizeLimitSignal();
    // A conversion or a probe that the window runs in a process of its own: no toolkit.
    if (argc >= 2 && std::strcmp(argv[1], kConversionChildFlag) == 0)
        return RunConversionChild(argc, argv);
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
        std::fprintf(stderr, "reelsmith: unknown option '%s'\nTry 'reelsmith --help'.\n",
                     line.refused.c_str());
        return 2;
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
