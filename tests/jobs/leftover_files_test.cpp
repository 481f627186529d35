// What killed runs left is swept, and nothing else: only plain files of this user whose names
// give this machine and a process that no longer exists.
#include "jobs/leftover_files.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "jobs/realmedia_script.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;

// A process id that no process has any more: a child that has ended and been waited for.
pid_t GonePid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// This process's prefix with another process id in it.
std::string WithPid(const std::string& prefix, pid_t pid) {
    const std::string own = std::to_string(getpid()) + "-";
    return prefix.substr(0, prefix.size() - own.size()) + std::to_string(pid) + "-";
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(LeftoverFilesTest, OnlyTheFilesOfGoneProcessesOfThisMachineAndUserAreSwept) {
    testsupport::TempHome home;
    const fs::path out = home.Scratch("out");
    const fs::path scripts = AviSynthScriptFolder();
    fs::create_directories(out);
    fs::create_directories(scripts);
    const pid_t gone = GonePid();
    const std::string gonePart = WithPid(PartialOutputPrefix(), gone);
    const std::string goneScript = WithPid(ScriptPrefix(), gone);
    enum Kind { File, Folder, Link, OtherUser };
    const struct Case {
        fs::path folder;
        std::string name;
        Kind kind;
        bool swept;
    } cases[] = {
        {out, gonePart + "12.part", File, true},
        {scripts, goneScript + "0.avs", File, true},
        {out, PartialOutputPrefix() + "12.part", File, false},  // this process's own
        {scripts, ScriptPrefix() + "3.avs", File, false},
        {out, ".reelsmith-other.host-" + std::to_string(gone) + "-1.part", File, false},
        {out, ".reelsmith-123456789.part", File, false},  // no machine or process in the name
        {out, gonePart + "x.part", File, false},
        {out, gonePart + "12.part.avi", File, false},
        {out, gonePart + "13.part", Folder, false},
        {out, gonePart + "14.part", Link, false},
        {out, gonePart + "15.part", OtherUser, false},
        {out, "clip.avi", File, false},
        {scripts, goneScript + "1.avs.bak", File, false},
        {scripts, "notes.avs", File, false},
    };
    std::set<std::string> wantOut, wantScripts;
    for (const Case& c : cases) {
        const fs::path path = c.folder / c.name;
        switch (c.kind) {
            case File:
                std::ofstream(path) << "x";
                break;
            case Folder:
                fs::create_directory(path);
                break;
            case Link:
                fs::create_symlink(out / "clip.avi", path);
                break;
            case OtherUser:
                std::ofstream(path) << "x";
                if (geteuid() != 0 || chown(path.c_str(), 12345, 12345) != 0) continue;
                break;
        }
        if (!c.swept) (c.folder == out ? wantOut : wantScripts).insert(c.name);
    }
    SweepLeftovers(out.string());
    EXPECT_EQ(Names(out), wantOut);
    EXPECT_EQ(Names(scripts), wantScripts);
    EXPECT_EQ(testsupport::ReadWholeFile(out / "clip.avi"), "x");
}

}  // namespace
