/*
 * Tests two things in the conversion step. ConversionCommandLine must turn a task's frame rate and
 * frame size into the fixed XviD/MP3 AVI argument line. PlanOutputPaths must give each task an
 * ".avi" path in the output folder that matches no source file and no other planned path. Each
 * test builds CPartFile tasks from a display name and a source path. It then compares the returned
 * text or vector of paths with expected values.
 */
#include "jobs/conversion.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>
#include <unistd.h>

#include "jobs/part_file.h"

namespace {

// Builds a task with only the probe values the command line reads, so each case differs just in
// rate and size.
CPartFile Task(const char* name, const char* path, float rate, int width, int height) {
    CPartFile task(name, path);
    task.FrameRate = rate;
    task.FrameWidth = width;
    task.FrameHeight = height;
    return task;
}

// The cases pin the rule by example. A rate above 15 or not above 0 becomes 15, and 12.5, 14.99 or
// 5 stay as they are. A size that is zero or larger than 480x320 on either side becomes 480x320.
// Smaller odd sizes become even: 1x1 gives 2x2 and 175x97 gives 174x96.
TEST(ConversionTest, FrameRateAndSizeOfTheFixedProfile) {
    struct Case {
        float rate;
        int width, height;
        const char* wantRate;
        const char* wantSize;
    } cases[] = {
        {25, 720, 576, "-r 15.000000 ", "-s 480x320 "},
        {12.5f, 320, 240, "-r 12.500000 ", "-s 320x240 "},
        {0, 0, 240, "-r 15.000000 ", "-s 480x320 "},
        {15, 480, 320, "-r 15.000000 ", "-s 480x320 "},
        {14.99f, 481, 100, "-r 14.990000 ", "-s 480x320 "},
        {-1, 1, 1, "-r 15.000000 ", "-s 2x2 "},
        {25, 175, 97, "-r 15.000000 ", "-s 174x96 "},
        {5, 176, 321, "-r 5.000000 ", "-s 480x320 "},
    };
    for (const auto& c : cases) {
        CPartFile task = Task("a.wmv", "/in/a.wmv", c.rate, c.width, c.height);
        std::string line = ConversionCommandLine("/in/a.wmv", task);
        // Each wanted piece ends in a space, so "-r 15.000000 " cannot match the start of a longer
        // number.
        EXPECT_NE(line.find(c.wantRate), std::string::npos) << line;
        EXPECT_NE(line.find(c.wantSize), std::string::npos) << line;
    }
}

// The source path is put in after "-i" as it stands, spaces included and without quotes. A 320x240
// frame keeps its size and gets "-aspect 4:3".
TEST(ConversionTest, TheWholeLine) {
    CPartFile task = Task("My Clip.wmv", "/v/My Clip.wmv", 25, 320, 240);
    EXPECT_EQ(ConversionCommandLine("/v/My Clip.wmv", task),
              "-i /v/My Clip.wmv -f avi -r 15.000000 -vcodec libxvid -vtag XVID -s 320x240 "
              "-aspect 4:3 -qmin 3 -qmax 5 -bufsize 4096 -mbd 2 -bf 2 -flags +4mv -trellis -aic "
              "-cmp 2 -subcmp 2 -g 300 -acodec libmp3lame -ac 2");
}

// The expected vectors run in task order. A clash is settled by adding " (n)" before ".avi",
// counting up from 1 until the name is free of every source and of every earlier planned name.
TEST(ConversionTest, OutputNamesNeverHitASourceOrEachOther) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> tasks;  // name, path
        std::vector<const char*> want;
    } cases[] = {
        {"base name up to the last dot",
         {{"clip.part1.wmv", "/in/clip.part1.wmv"}, {"clip", "/in/clip"}},
         {"/out/clip.part1.avi", "/out/clip.avi"}},
        {"same base name in two sources",
         {{"clip.wmv", "/in/clip.wmv"}, {"clip.mp4", "/in/clip.mp4"}, {"clip.flv", "/x/clip.flv"}},
         {"/out/clip.avi", "/out/clip (1).avi", "/out/clip (2).avi"}},
        {"an AVI converted into its own folder",
         {{"clip.avi", "/out/clip.avi"}},
         {"/out/clip (1).avi"}},
        {"a numbered name that is itself a source",
         {{"clip.avi", "/out/clip.avi"}, {"clip (1).avi", "/out/clip (1).avi"}},
         {"/out/clip (2).avi", "/out/clip (1) (1).avi"}},
        {"the same file added twice",
         {{"a.wmv", "/in/a.wmv"}, {"a.wmv", "/in/a.wmv"}},
         {"/out/a.avi", "/out/a (1).avi"}},
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<CPartFile>> owned;
        std::vector<const CPartFile*> tasks;
        for (auto& [name, path] : c.tasks) {
            owned.push_back(std::make_unique<CPartFile>(name, path));
            tasks.push_back(owned.back().get());
        }
        // The folder is passed with its trailing slash, and the planned paths are that text
        // followed by the file name.
        auto paths = PlanOutputPaths(tasks, "/out/");
        ASSERT_EQ(paths.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(paths[i], c.want[i]) << c.what;
    }
}

// A task marked TASK_DONE still holds its name in the plan, so the later task keeps "(1)" and does
// not move to the unnumbered name.
TEST(ConversionTest, NamesStayStableWhenEarlierTasksAreDone) {
    CPartFile a("clip.wmv", "/in/clip.wmv"), b("clip.mp4", "/in/clip.mp4");
    a.State = TASK_DONE;
    auto paths = PlanOutputPaths({&a, &b}, "/out/");
    EXPECT_EQ(paths[1], "/out/clip (1).avi");
}

// The output plan knows a source by the file it is, however the folder is spelled.
TEST(ConversionTest, AnOutputThatIsASourceByAnotherSpellingIsTaken) {
    // The process id in the folder name keeps runs of this test in parallel from sharing one
    // folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("reelsmith-plan-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "real");
    std::ofstream(folder / "real/movie.avi") << "source";
    std::filesystem::create_directory_symlink(folder / "real", folder / "link");
    const CPartFile movie("movie.avi", (folder / "real/movie.avi").string());
    const struct {
        const char* what;
        std::string outputFolder;
    } cases[] = {
        {"a folder through a link", (folder / "link").string() + "/"},
        {"a doubled slash", (folder / "real").string() + "//"},
        {"a dot-dot", (folder / "link/../real").string() + "/"},
    };
    // Each spelling must be seen as the source's own folder and push the output to "(1)". The
    // returned path keeps the folder exactly as it was spelled.
    for (const auto& c : cases) {
        EXPECT_EQ(PlanOutputPaths({&movie}, c.outputFolder),
                  std::vector<std::string>{c.outputFolder + "movie (1).avi"})
            << c.what;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
