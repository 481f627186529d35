// convert's progress line: place in the batch, bar, share, speed and time left; names that
// would steer a terminal; fitting a terminal's width. And the front-end on a terminal (a
// pseudo-terminal of its own) against the front-end piped.
#include "cli/progress_line.h"

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/media/test_media.h"

extern char** environ;

namespace {

TEST(ProgressLineTest, ShowsPlaceBarShareSpeedAndTimeLeft) {
    const struct {
        const char* what;
        ProgressFacts facts;
        const char* line;
    } cases[] = {
        {"under way",
         {2, 30, "clip.avi", 312, 100, 45, 20, false},
         "[2/30] clip.avi: frame 312 [#########-----------]  45.0%  2.25x  0:24 left"},
        {"just begun",
         {1, 1, "a.mp4", 0, 7200, 0, 0, false},
         "[1/1] a.mp4: frame 0 [--------------------]   0.0%  0.00x  --:-- left"},
        {"long source, slow",
         {3, 3, "b.rm", 10, 7200, 100, 200, false},
         "[3/3] b.rm: frame 10 [--------------------]   1.4%  0.50x  3:56:40 left"},
        {"playing time unknown",
         {1, 2, "c.flv", 40, 0, 12, 4, false},
         "[1/2] c.flv: frame 40 [--------------------]     ?%  3.00x  --:-- left"},
        {"past the probed end",
         {1, 1, "d.wmv", 99, 10, 12, 4, false},
         "[1/1] d.wmv: frame 99 [####################] 100.0%  3.00x  0:00 left"},
        {"finished",
         {4, 4, "e.mpg", 150, 10, 10, 75.4, true},
         "[4/4] e.mpg: frame 150 [####################] 100.0%  0.13x  done in 1:15"},
        {"steering bytes",
         {1, 1, "x\033[2J\r\n\x7fy.avi", 1, 0, 0, 0, false},
         "[1/1] x?[2J???y.avi: frame 1 [--------------------]     ?%  0.00x  --:-- left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ProgressLine(c.facts, 0), c.line);
    }
}

TEST(ProgressLineTest, FitsATerminalWithoutCuttingACharacter) {
    ProgressFacts facts{12, 30, "", 5, 60, 30, 10, false};
    facts.name =
        "\xe4\xb8\xad\xe6\x96\x87\xe8\xa7\x86\xe9\xa2\x91 " + std::string(40, 'n') + ".avi";
    const std::string whole = ProgressLine(facts, 0);
    EXPECT_EQ(ProgressLine(facts, whole.size() + 1), whole);  // it fits: nothing cut
    for (size_t width : {80u, 75u, 71u}) {
        SCOPED_TRACE(width);
        const std::string line = ProgressLine(facts, width);
        EXPECT_LE(line.size(), width - 1);
        EXPECT_EQ(line.rfind("[12/30] ", 0), 0u);
        EXPECT_NE(line.find("...: frame 5 ["), std::string::npos) << line;
        // Only whole UTF-8 characters before the mark.
        const std::string name = line.substr(8, line.find("...: frame") - 8);
        EXPECT_EQ(facts.name.compare(0, name.size(), name), 0);
        if (!name.empty() && name.size() < 12) {
            EXPECT_EQ(name.size() % 3, 0u) << "a character cut in two";
        }
    }
    // Narrower still: the bar gives way, then the end of the line.
    const struct {
        size_t width;
        std::string line;
    } narrow[] = {
        {60,
         "[12/30] \xe4\xb8\xad\xe6\x96\x87\xe8\xa7\x86\xe9\xa2\x91 n...: frame 5  50.0%  3.00x  "
         "0:10 left"},
        {50, "[12/30] \xe4\xb8\xad...: frame 5  50.0%  3.00x  0:10 left"},
        {20, "[12/30] : frame 5  "},
        {1, ""},
    };
    for (const auto& n : narrow) EXPECT_EQ(ProgressLine(facts, n.width), n.line) << n.width;
}

TEST(ProgressLineTest, ClockTimes) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"},       {59.4, "0:59"},      {59.6, "1:00"}, {754, "12:34"},
                 {3600, "1:00:00"}, {90061, "25:01:01"}, {-1, "--:--"},  {1.0 / 0.0, "--:--"}};
    for (const auto& c : cases) EXPECT_EQ(ClockTime(c.seconds), c.text) << c.seconds;
}

// Runs "reelsmith-cli convert -o OUT FILES..." with standard error on a terminal of `columns`
// columns (a pseudo-terminal) or on a pipe (columns 0). Returns what standard error showed.
std::string ConvertShowing(const std::vector<std::string>& files, const std::string& out,
                           unsigned short columns) {
    std::vector<std::string> args = {std::string(REELSMITH_BIN_DIR) + "/reelsmith-cli", "convert",
                                     "-o", out};
    args.insert(args.end(), files.begin(), files.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The English words of the progress, whatever the test run's locale.
    std::vector<std::string> variables = {"LANG=en_US.UTF-8", "LANGUAGE=en"};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        if (text.rfind("LANG", 0) != 0 && text.rfind("LC_ALL=", 0) != 0 &&
            text.rfind("LC_MESSAGES=", 0) != 0)
            variables.push_back(text);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    int reader = -1, writer = -1;
    if (columns > 0) {
        reader = posix_openpt(O_RDWR | O_NOCTTY);
        if (reader < 0 || grantpt(reader) != 0 || unlockpt(reader) != 0) return "no terminal";
        writer = open(ptsname(reader), O_RDWR | O_NOCTTY);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        ioctl(writer, TIOCSWINSZ, &size);
    } else {
        int fds[2];
        if (pipe(fds) != 0) return "no pipe";
        reader = fds[0];
        writer = fds[1];
    }
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(writer, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(writer);
    std::string shown;
    char buffer[4096];
    for (;;) {
        pollfd readable{reader, POLLIN, 0};
        if (poll(&readable, 1, 60000) <= 0) break;
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n <= 0) break;  // the pipe's end, or EIO when the terminal's last writer is gone
        shown.append(buffer, n);
    }
    close(reader);
    int status = 0;
    waitpid(child, &status, 0);
    return shown;
}

TEST(ConvertProgressTest, RedrawsInPlaceOnlyOnATerminal) {
    testmedia::TempDir out;
    const std::vector<std::string> files = {testmedia::MediaPath("avi_mpeg4_mp3.avi"),
                                            testmedia::MediaPath("mp4_h264_aac.mp4")};
    const std::string piped = ConvertShowing(files, out.path().string() + "/piped", 0);
    EXPECT_EQ(piped.find('\r'), std::string::npos) << piped;
    EXPECT_EQ(piped.find('\033'), std::string::npos) << piped;
    // One plain line per file, each with its place in the batch.
    EXPECT_NE(piped.find("[1/2] avi_mpeg4_mp3.avi: frame "), std::string::npos) << piped;
    EXPECT_NE(piped.find("[2/2] mp4_h264_aac.mp4: frame "), std::string::npos) << piped;
    EXPECT_EQ(std::count(piped.begin(), piped.end(), '\n'), 2) << piped;

    // Redrawn in place when the files are converted one after another.
    std::vector<std::string> oneAtATime = {"-j", "1"};
    oneAtATime.insert(oneAtATime.end(), files.begin(), files.end());
    const std::string terminal = ConvertShowing(oneAtATime, out.path().string() + "/terminal", 50);
    EXPECT_NE(terminal.find("\r\033[K[1/2] "), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("\r\033[K[2/2] "), std::string::npos) << terminal;
    // Every redraw fits the 50 columns, so that none wraps onto a line of its own.
    size_t start = 0;
    while ((start = terminal.find("\033[K", start)) != std::string::npos) {
        start += 3;
        const size_t end = terminal.find_first_of("\r\n", start);
        EXPECT_LE(terminal.substr(start, end - start).size(), 49u)
            << terminal.substr(start, end - start);
    }
}

}  // namespace
