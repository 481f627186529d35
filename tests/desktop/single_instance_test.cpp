// The hand-over between two starts of the window program: the command line read, the payload
// encoded and decoded, and the installed program, started a second time, handing every name
// (made absolute, bytes unchanged) to the program that listens, here this test program.
#include "app/single_instance.h"

#include <csignal>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>

#include "app/command_line.h"
#include "tests/desktop/process_fixture.h"
#include "tests/desktop/x_fixture.h"

namespace desktoptest {
namespace {

using Action = WindowCommandLine::Action;

TEST(WindowCommandLineTest, ReadsOptionsAndFiles) {
    const struct {
        std::vector<std::string> arguments;
        Action action;
        std::vector<std::string> files;
    } cases[] = {
        {{}, Action::OpenWindow, {}},
        {{"a.avi", "/b c.mp4"}, Action::OpenWindow, {"a.avi", "/b c.mp4"}},
        {{"--", "--help", "-x.avi"}, Action::OpenWindow, {"--help", "-x.avi"}},
        {{"-", "a.avi"}, Action::OpenWindow, {"-", "a.avi"}},
        {{"a.avi", "-V"}, Action::Version, {"a.avi"}},
        {{"--version", "--help"}, Action::Help, {}},
        {{"--bogus", "--help"}, Action::Help, {}},
        {{"--bogus", "a.avi"}, Action::Refused, {"a.avi"}},
        {{"--", "--bogus"}, Action::OpenWindow, {"--bogus"}},
        // The toolkit's own options, with their values, are the toolkit's.
        {{"--display", ":3", "a.avi", "--class=X", "--g-fatal-warnings"},
         Action::OpenWindow,
         {"a.avi"}},
        {{"--", "--display", ":3"}, Action::OpenWindow, {"--display", ":3"}},
    };
    for (const auto& c : cases) {
        const WindowCommandLine line = ParseWindowCommandLine(c.arguments);
        const std::string shown = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.files, c.files) << shown;
    }
    EXPECT_EQ(ParseWindowCommandLine({"a", "-q", "-r"}).refused, "-q");
    EXPECT_EQ(
        ParseWindowCommandLine({"--display", ":3", "a", "--class=X", "--name"}).toolkitOptions,
        (std::vector<std::string>{"--display", ":3", "--class=X", "--name"}));
}

TEST(HandOverPayloadTest, KeepsAbsoluteNamesAndDropsTheRest) {
    const std::vector<std::string> names = {"/a b.avi", "/\xff\xfe.rm", "/x/\xe8\xa7\x86.mp4"};
    const std::string payload = SingleInstance::EncodeFiles(names);
    EXPECT_EQ(SingleInstance::DecodeFiles(payload.data(), payload.size()), names);

    const char bytes[] = "relative.avi\0\0/kept.avi\0/cut-off";
    const std::string hostile(bytes, sizeof bytes - 1);  // without the literal's own zero
    EXPECT_EQ(SingleInstance::DecodeFiles(hostile.data(), hostile.size()),
              std::vector<std::string>{"/kept.avi"});
    EXPECT_TRUE(SingleInstance::DecodeFiles("", 0).empty());
}

TEST(HandOverNameTest, DisplayNamesBecomeSafeFileNames) {
    const char* savedDisplay = std::getenv("DISPLAY");
    const std::string saved = savedDisplay ? savedDisplay : "";
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("DISPLAY", "host/../x:1.0", 1);
    EXPECT_EQ(SingleInstance::NameForDisplay(), "reelsmith-host_.._x_1.0");
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_EQ(SingleInstance::NameForDisplay(), "reelsmith-wayland-0");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("DISPLAY", saved.c_str(), 1);
}

// This test program plays the open window: it listens, and the installed program started with
// files hands them over and ends without a window of its own.
TEST(HandOverTest, SecondStartSendsEveryNameAbsoluteWithItsBytes) {
    ASSERT_TRUE(Installed().error.empty()) << Installed().error;
    TempFolder run, work;
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display);
    ::setenv("XDG_RUNTIME_DIR", run.path().c_str(), 1);
    std::vector<std::vector<std::string>> received;
    {
        // The program's main loop, which carries the socket's events.
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        SingleInstance listening(SingleInstance::NameForDisplay());
        ASSERT_FALSE(listening.AnotherIsRunning());
        ASSERT_TRUE(listening.Listen(
            [&](const std::vector<std::string>& files) { received.push_back(files); }));

        for (const char* locale : {"C", "C.UTF-8"}) {
            received.clear();
            Process second({{(Installed().prefix / "bin/reelsmith").string(), "\xff\xfe clip.avi",
                             "--", "-dash.avi", "/elsewhere/\xe8\xa7\x86.mp4"},
                            {{"XDG_RUNTIME_DIR", run.path().string()},
                             {"LANG", locale},
                             {"LC_ALL", std::nullopt},
                             {"WAYLAND_DISPLAY", std::nullopt}},
                            work.path()},
                           work.path());
            std::optional<int> status;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!(status = second.Wait(std::chrono::milliseconds(0))) &&
                   std::chrono::steady_clock::now() < until) {
                loop.DispatchTimeout(10);
                wxTheApp->ProcessPendingEvents();  // the socket's events are queued ones
            }
            for (int i = 0; i < 50 && received.empty(); ++i) {
                loop.DispatchTimeout(10);
                wxTheApp->ProcessPendingEvents();  // the socket's events are queued ones
            }
            EXPECT_EQ(status, 0) << locale << ": " << second.Err();
            const std::vector<std::vector<std::string>> expected = {
                {(work.path() / "\xff\xfe clip.avi").string(), (work.path() / "-dash.avi").string(),
                 "/elsewhere/\xe8\xa7\x86.mp4"}};
            EXPECT_EQ(received, expected) << locale;
        }
    }
    ::unsetenv("XDG_RUNTIME_DIR");
}

// A program killed outright (kill -9) leaves its lock file and socket behind, and may not even
// have been reaped yet (a zombie, whose id still answers): the next start takes the lock at
// once and listens, without waiting for an answer from the dead one.
TEST(SingleInstanceTest, LockOfAKilledProgramIsFreeAtOnce) {
    ASSERT_TRUE(Installed().error.empty()) << Installed().error;
    TempFolder run, work;
    ::setenv("XDG_RUNTIME_DIR", run.path().c_str(), 1);
    const std::string name = SingleInstance::NameForDisplay();
    {
        Process killed({{(Installed().prefix / "bin/reelsmith").string()},
                        {{"XDG_RUNTIME_DIR", run.path().string()},
                         {"HOME", work.path().string()},
                         {"WAYLAND_DISPLAY", std::nullopt}},
                        work.path()},
                       work.path());
        const fs::path socket = run.path() / "reelsmith" / (name + ".socket");
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket); })) << killed.Err();
        ::kill(killed.pid(), SIGKILL);
        // Dead, not reaped (its id still answers), and every thread of it gone: a killed
        // program's leader reads Z while its other threads still let go of its files.
        const auto zombie = [&] {
            const std::string proc = "/proc/" + std::to_string(killed.pid());
            const std::string stat = ReadWholeFile(proc + "/stat");
            const auto close = stat.rfind(')');
            if (close == std::string::npos || stat.size() <= close + 2 || stat[close + 2] != 'Z')
                return false;
            std::error_code error;
            return std::distance(fs::directory_iterator(proc + "/task", error),
                                 fs::directory_iterator()) == 1;
        };
        ASSERT_TRUE(WaitUntil(zombie));
        EXPECT_TRUE(fs::exists(socket));
        SingleInstance next(name);
        EXPECT_FALSE(next.AnotherIsRunning());
        EXPECT_TRUE(next.Listen([](const std::vector<std::string>&) {}));
        // While it holds the lock, a third one finds it taken.
        SingleInstance third(name);
        EXPECT_TRUE(third.AnotherIsRunning());
    }
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace desktoptest
