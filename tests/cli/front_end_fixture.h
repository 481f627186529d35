// Runs the command-line front-end of this build (reelsmith-cli) as a child process, its
// standard output and error into files, and reads what it printed and how it ended.
// Test thread only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace clitest {

// What a run of the front-end printed, and its exit status (-1 when it did not start or did
// not exit by itself).
struct Result {
    int status = -1;
    std::string out, err;
};

struct FrontEnd {
    std::vector<std::string> arguments;  // after the program's name: "probe", "convert", ...
    std::string input = "/dev/null";     // standard input
    std::filesystem::path folder;        // the working folder; empty: this one's
    // When not empty: the HOME of the run, and no XDG_ variable is passed on, so nothing it
    // stores lands in the user's folders.
    std::filesystem::path home;
    // The locale of the run: LANG, with LC_ALL and LC_MESSAGES unset and LANGUAGE set to the
    // locale's language ("en"), or unset for C. The help and the progress speak its language;
    // English unless a test asks for another.
    std::string locale = "en_US.UTF-8";
};

// Starts `run` with standard output into `out` and error into `err`; -1 when it cannot start.
pid_t Start(const FrontEnd& run, const std::filesystem::path& out,
            const std::filesystem::path& err);

// Waits for `child` (when it started) and reads the files it printed into.
Result Finish(pid_t child, const std::filesystem::path& out, const std::filesystem::path& err);

// Starts `run`, printing into files in `folder`, and waits for its end.
Result Run(const FrontEnd& run, const std::filesystem::path& folder);

}  // namespace clitest
