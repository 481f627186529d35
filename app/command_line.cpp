#include "app/command_line.h"

#include <wx/version.h>

#include "ffmpeg/library_versions.h"
#include "jobs/messages.h"
#include "platform/confinement.h"

namespace {

// The options the toolkit (GTK and GDK) takes out of the command line itself; all but the
// last take a value.
const char* const kToolkitOptions[] = {"--display",    "--class",        "--name",
                                       "--gtk-module", "--gtk-debug",    "--gtk-no-debug",
                                       "--gdk-debug",  "--gdk-no-debug", "--g-fatal-warnings"};

// 0 when `argument` is not a toolkit option, 1 when it stands alone ("--display=:1",
// "--g-fatal-warnings"), 2 when the next argument is its value.
int ToolkitOptionLength(const std::string& argument) {
    for (const char* option : kToolkitOptions) {
        const std::string name = option;
        if (argument == name) return name == "--g-fatal-warnings" ? 1 : 2;
        if (argument.compare(0, name.size() + 1, name + "=") == 0) return 1;
    }
    return 0;
}

}  // namespace

WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments) {
    WindowCommandLine line;
    bool help = false, version = false, optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const int toolkitLength = optionsEnded ? 0 : ToolkitOptionLength(argument);
        if (toolkitLength > 0) {
            for (int k = 0; k < toolkitLength && i < arguments.size(); ++k, ++i)
                line.toolkitOptions.push_back(arguments[i]);
            --i;
            continue;
        }
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            line.files.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            help = true;
        } else if (argument == "-V" || argument == "--version") {
            version = true;
        } else if (line.refused.empty()) {
            line.refused = argument;
        }
    }
    if (help)
        line.action = WindowCommandLine::Action::Help;
    else if (version)
        line.action = WindowCommandLine::Action::Version;
    else if (!line.refused.empty())
        line.action = WindowCommandLine::Action::Refused;
    return line;
}

std::string WindowUsage() {
    return Translated(
        "Usage: reelsmith [OPTION]... [--] [FILE]...\n"
        "Open the Reelsmith Video Converter window with each FILE added to its task list. Start\n"
        "converts every task into a small AVI file (XviD MPEG-4 at most 480x320 and 15 fps, MP3\n"
        "stereo). When the window is already open, the FILEs are added to it instead.\n"
        "\n"
        "  -h, --help     print this help and exit\n"
        "  -V, --version  print the version of the program and of its libraries, and exit\n"
        "  --             every argument after this is a FILE, even one that begins with \"-\"\n"
        "\n"
        "Without a window: reelsmith-cli convert [-o DIR] FILE... (see reelsmith-cli --help).\n");
}

// The toolkit's version is the one built against: asking the library at run time needs the
// toolkit started, which --version does without.
std::string WindowVersion() {
    return "reelsmith " REELSMITH_VERSION "\n" + EngineLibraryVersions() + "wxWidgets " +
           std::to_string(wxMAJOR_VERSION) + "." + std::to_string(wxMINOR_VERSION) + "." +
           std::to_string(wxRELEASE_NUMBER) + "\n" + platform::ConfinementSummary();
}
