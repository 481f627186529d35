/*
 * Launches the built front-end program as a child process through posix_spawn, with an environment
 * rebuilt from the test process's own, and collects what it printed and how it ended. Locale
 * variables are always replaced by the run's locale, and HOME and every XDG_ variable are dropped
 * when the run names a home of its own. Start sends standard input, output and error to files and
 * returns the child's pid; Finish waits for that pid and reads both files back. Run pairs the two,
 * printing into out.txt and err.txt in the given folder.
 */
#include "tests/cli/front_end_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/support/temp_home.h"

extern char** environ;

namespace clitest {

pid_t Start(const FrontEnd& run, const std::filesystem::path& out,
            const std::filesystem::path& err) {
    std::vector<std::string> args = {std::string(REELSMITH_BIN_DIR) + "/reelsmith-cli"};
    args.insert(args.end(), run.arguments.begin(), run.arguments.end());
    std::vector<char*> argv;
    // These pointers point into the strings in args, so args must stay alive and unchanged until
    // posix_spawn has copied them.
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    std::vector<std::string> variables;
    if (!run.home.empty()) variables.push_back("HOME=" + run.home.string());
    variables.push_back("LANG=" + run.locale);
    // The language is the locale up to its first '_' or '.': "zh_CN.UTF-8" gives "zh", and "C"
    // gives "C" unchanged.
    const std::string language = run.locale.substr(0, run.locale.find_first_of("_."));
    if (language != "C" && language != "POSIX") variables.push_back("LANGUAGE=" + language);
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        // A rfind at position 0 is a prefix test.
        const bool locale = text.rfind("LANG=", 0) == 0 || text.rfind("LANGUAGE=", 0) == 0 ||
                            text.rfind("LC_ALL=", 0) == 0 || text.rfind("LC_MESSAGES=", 0) == 0;
        if (locale) continue;
        if (run.home.empty() || (text.rfind("HOME=", 0) != 0 && text.rfind("XDG_", 0) != 0))
            variables.push_back(text);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(&variable[0]);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child in the order they are added, so a relative input, out or err
    // path is opened inside this folder.
    if (!run.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, run.folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, run.input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    // A failed spawn leaves child at -1, so Finish skips waiting but still reads the files.
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

Result Finish(pid_t child, const std::filesystem::path& out, const std::filesystem::path& err) {
    Result result;
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
        // A child ended by a signal has no exit code and reports -1.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    result.out = testsupport::ReadWholeFile(out);
    result.err = testsupport::ReadWholeFile(err);
    return result;
}

Result Run(const FrontEnd& run, const std::filesystem::path& folder) {
    const std::filesystem::path out = folder / "out.txt", err = folder / "err.txt";
    return Finish(Start(run, out, err), out, err);
}

}  // namespace clitest
