// The command-line front-end: probe, engine and convert without a window, and the help and
// version texts of the program and of each command.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "ffmpeg/library_versions.h"
#include "jobs/child_worker.h"
#include "jobs/messages.h"
#include "platform/confinement.h"
#include "platform/printable_text.h"
#include "platform/signal_handlers.h"
#include "platform/ui_language.h"

namespace {

constexpr const char* kUsage = TranslatableText(
    "Usage: reelsmith-cli COMMAND [ARGUMENT]...\n"
    "Convert videos without a window into small AVI files (XviD MPEG-4 at most 480x320 and\n"
    "15 fps, MP3 stereo), as the reelsmith window does.\n"
    "\n"
    "Commands:\n"
    "  convert [-o DIR] [-j N] [--json] [--overwrite] [--] FILE...\n"
    "                                 convert each FILE into DIR (default: the current folder)\n"
    "  probe FILE...                  what the program sees in each FILE, one JSON line each\n"
    "  engine 'OPTIONS' [OUTPUT]      one engine run with an option string\n"
    "\n"
    "  -h, --help     print this help and exit (after a COMMAND: that command's help)\n"
    "  -V, --version  print the version of the program and of its libraries, and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when a conversion failed, 2 for a wrong command line.\n");

constexpr const char* kConvertUsage = TranslatableText(
    "Usage: reelsmith-cli convert [-o DIR] [-j N] [--json] [--overwrite] [--] FILE...\n"
    "Probe and convert each FILE into an AVI file in DIR (the current folder when not given;\n"
    "made when missing), up to N files at once. A progress line on standard error shows the\n"
    "file's place in the batch, a bar, the speed and the time left (with N above 1, one line\n"
    "per file when it is done); one line per file on standard output, in the order given, as\n"
    "soon as that file and every one before it are done: \"converted: SOURCE -> OUTPUT\" or\n"
    "\"failed: SOURCE: WHY\", in English whatever the language (--json is the stable form for\n"
    "scripts). Ctrl+C stops every running conversion (each keeps the complete file converted\n"
    "so far) and starts no other.\n"
    "\n"
    "  -o DIR      the folder the converted files go to\n"
    "  -j N        convert up to N files at once, each in a process of its own (default: the\n"
    "              number of cores)\n"
    "  --json      one JSON object per file on standard output instead of the line: source,\n"
    "              output, status (\"converted\", \"failed\", \"not converted\"), reason,\n"
    "              source_seconds, frames, wall_seconds\n"
    "  --overwrite replace a file that stands at an output's name; without it the output\n"
    "              takes the next free name (\"clip (1).avi\") and the line names it\n"
    "  --          every argument after this is a FILE, even one that begins with \"-\"\n"
    "  -h, --help  print this help and exit\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when any failed, 2 for a wrong command\n"
    "line.\n");

constexpr const char* kProbeUsage = TranslatableText(
    "Usage: reelsmith-cli probe [--] FILE...\n"
    "Print what the program sees in each FILE (name, playing time, size, picture size,\n"
    "frames, sound channels) as one JSON object per line, as the window shows it.\n");

// The engine speaks English only, its help too.
const char kEngineUsage[] =
    "Usage: reelsmith-cli engine 'OPTIONS' [OUTPUT]\n"
    "Run the conversion engine once with an option string (such as \"-i in.mp4 -s 320x240\"),\n"
    "writing OUTPUT when given; without OUTPUT the inputs are only opened and described.\n";

bool IsHelp(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

// Whether a command's arguments ask for its help: "--help" or "-h" before "--", not as the
// value of an option that takes one (`valueOption`, may be null).
bool AsksForHelp(int argc, char** argv, const char* valueOption) {
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        if (valueOption && std::strcmp(argv[i], valueOption) == 0) {
            ++i;
            continue;
        }
        if (IsHelp(argv[i])) return true;
    }
    return false;
}

int PrintAndSucceed(const char* text) {
    std::fputs(Translated(text).c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::IgnoreFileSizeLimitSignal();
    // A conversion or a probe that this program runs in a process of its own.
    if (IsConversionChildMode(argc, argv)) return RunConversionChild(argc, argv);
    // The help and the progress in the locale's language; the result lines stay as they are.
    UseUiLanguage(platform::ChooseUiLanguage(), platform::CatalogFolder());
    if (argc >= 2) {
        // Each command sees its own arguments after its name.
        const char* command = argv[1];
        int count = argc - 2;
        char** arguments = argv + 2;
        if (std::strcmp(command, "probe") == 0) {
            if (AsksForHelp(count, arguments, nullptr)) return PrintAndSucceed(kProbeUsage);
            // The first "--" only ends the options; every other argument is a file.
            std::vector<char*> files(arguments, arguments + count);
            for (auto it = files.begin(); it != files.end(); ++it) {
                if (std::strcmp(*it, "--") == 0) {
                    files.erase(it);
                    break;
                }
            }
            return RunProbeCommand(static_cast<int>(files.size()), files.data());
        }
        if (std::strcmp(command, "engine") == 0) {
            // The option string is free text; only a lone request for help is one.
            if (count == 1 && IsHelp(arguments[0])) {
                std::fputs(kEngineUsage, stdout);
                return 0;
            }
            return RunEngineCommand(count, arguments);
        }
        if (std::strcmp(command, "convert") == 0) {
            if (AsksForHelp(count, arguments, "-o")) return PrintAndSucceed(kConvertUsage);
            return RunConvertCommand(count, arguments);
        }
        if (IsHelp(command)) return PrintAndSucceed(kUsage);
        if (std::strcmp(command, "--version") == 0 || std::strcmp(command, "-V") == 0) {
            std::printf("reelsmith-cli %s\n%s", REELSMITH_VERSION, EngineLibraryVersions().c_str());
            std::fputs(platform::ConfinementSummary().c_str(), stdout);
            return 0;
        }
        // The word is the caller's: its control characters are written out, as in every message.
        std::fprintf(stderr, Translated("reelsmith-cli: unknown command '%s'\n").c_str(),
                     platform::PrintableText(command).c_str());
    }
    std::fputs(Translated(kUsage).c_str(), stderr);
    return 2;
}
