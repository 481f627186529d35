// Runs that always end: values that would make a run write without bound are refused as bad
// values, and a stop or a signal ends a run even while it repeats one picture for a long delay.
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "ffmpeg/engine.h"
#include "tests/engine/options_fixture.h"
#include "tests/media/test_media.h"
#include "tests/support/recorded_run.h"

namespace engine_test {
namespace {

// An input offset beyond an hour either way, and a thread count beyond 64, are refused with the
// message of a bad value; the bounds themselves pass.
TEST(RunBoundsTest, OffsetsAndThreadCountsBeyondTheirBoundsAreRefused) {
    struct Case {
        const char* options;
        const char* message;  // "" when accepted
    };
    const Case cases[] = {
        {"-itsoffset 1000000000", "Invalid duration specification for itsoffset: 1000000000\n"},
        {"-itsoffset 3600.5", "Invalid duration specification for itsoffset: 3600.5\n"},
        {"-itsoffset -1:00:01", "Invalid duration specification for itsoffset: -1:00:01\n"},
        {"-itsoffset 1:00:00", ""},
        {"-itsoffset -3600", ""},
        {"-threads 65535",
         "The value for threads was 65535 which is not within 0.000000 - "
         "64.000000\n"},
        {"-threads 65", "The value for threads was 65 which is not within 0.000000 - 64.000000\n"},
        {"-threads 64", ""},
        {"-threads 0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const optionstest::RunOutcome outcome = optionstest::RunOptions(c.options);
        EXPECT_EQ(optionstest::WithoutLibraryLog(outcome.errors), c.message);
        EXPECT_EQ(outcome.exitStatus, *c.message == '\0' ? -1 : 1);
    }
}

// An offset of 50 minutes makes the output repeat the first picture 45,000 times before the
// source's own pictures come. A stop asked, or a signal received, while that picture waits to
// be repeated ends the repeating after a few repeats: the run ends at once with a complete
// file, with its stages overlapped or not.
TEST(RunBoundsTest, AStopOrASignalEndsARunThatRepeatsAPicture) {
    testmedia::TempDir dir;
    // Pictures alone, each decoded from its own packet: the first packet read gives the picture
    // that is repeated.
    const std::string source = testmedia::MediaPath("avi_mpeg4_video_only.avi");
    struct Case {
        const char* what;
        bool signal;
        const char* threads;
    };
    const Case cases[] = {
        {"stop", false, ""},
        {"stop, one thread", false, " -threads 1"},
        {"signal", true, ""},
        {"signal, one thread", true, " -threads 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunControl control;
        int packets = 0;
        const StopToken stop = control.stop;
        const bool signal = c.signal;
        // Asked when the first packet was read: its picture is then repeated, and the loop ends
        // before the next packet.
        control.hooks.packet_read = [&packets, stop, signal] {
            if (++packets != 1) return;
            if (signal)
                std::raise(SIGTERM);
            else
                stop.RequestStop();
        };
        const std::string output = dir.File("delayed.avi");
        const RunResult result =
            RunConversion("-itsoffset 3000 -i " + source + " -vcodec mpeg4 -r 15" + c.threads,
                          output, nullptr, &control);
        EXPECT_TRUE(result.stopped);
        EXPECT_EQ(result.signal, c.signal ? SIGTERM : 0);
        EXPECT_TRUE(result.finished_output) << result.error;
        EXPECT_GT(result.frames_written, 0);
        EXPECT_LE(result.frames_written, 50) << "the picture was repeated after the stop";
        const testmedia::FileFacts facts = testmedia::ReadFacts(output, false);
        EXPECT_EQ(facts.open_error, 0);
    }
}

}  // namespace
}  // namespace engine_test
