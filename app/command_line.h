// The window program's command line: its help, its version, or the window with files added.
// Options end at "--"; every argument after it, and every argument that does not begin with
// "-", is a file, its bytes as they are. The toolkit's own options (--display ...) are let
// through to the toolkit. Read before the toolkit starts, so that --help, --version and a
// wrong option need no display. Any thread.
#pragma once

#include <string>
#include <vector>

struct WindowCommandLine {
    enum class Action { OpenWindow, Help, Version, Refused };
    Action action = Action::OpenWindow;
    std::vector<std::string> files;           // as given, in order
    std::vector<std::string> toolkitOptions;  // for the toolkit, with their values
    std::string refused;                      // the option not understood (Refused)
};

// `arguments` without the program's name. --help wins over --version, and both over an option
// that is not understood, wherever they stand before "--". The toolkit's options, with their
// values ("--display :1" or "--display=:1"), are neither files nor refused: they are passed
// on to the toolkit, and nothing else is (the toolkit would complain about a file name that is
// not text in the locale's encoding).
WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments);

// The text of --help and of --version (with the libraries' versions), each ending in "\n".
std::string WindowUsage();
std::string WindowVersion();
