// The output names: what a plan passes over, and what giving a finished file its name may
// replace (only the task's own earlier output, or anything when the task may replace).
#include "jobs/output_name.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "jobs/part_file.h"
#include "tests/media/test_media.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadWholeFile;

// Writes in binary mode, so Contents later reads back exactly these bytes.
void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Every entry of a folder with its bytes (a link as "-> target").
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink())
            contents[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            contents[name] = "<folder>";
        else
            contents[name] = ReadWholeFile(entry.path());
    }
    return contents;
}

// What stands at "clip.avi" before the plan, and the name the output of clip.wmv then gets.
TEST(OutputNameTest, APlanPassesOverWhatItMayNotReplace) {
    // Each value is one thing that can stand at the planned name "clip.avi" before the plan runs.
    enum Standing { Nothing, Foreign, Link, DanglingLink, Folder, OwnOutput, OwnOutputChanged };
    const struct Case {
        const char* what;
        Standing standing;
        bool overwrite;
        const char* want;
    } cases[] = {
        {"a free name", Nothing, false, "clip.avi"},
        {"a user's file", Foreign, false, "clip (1).avi"},
        {"a link to a file elsewhere", Link, false, "clip (1).avi"},
        {"a link to nothing", DanglingLink, false, "clip (1).avi"},
        {"a folder", Folder, false, "clip (1).avi"},
        {"its own earlier output", OwnOutput, false, "clip.avi"},
        {"its own output, written since", OwnOutputChanged, false, "clip (1).avi"},
        {"a user's file, --overwrite", Foreign, true, "clip.avi"},
        {"a link, --overwrite", Link, true, "clip.avi"},
        {"a folder, --overwrite", Folder, true, "clip (1).avi"},
    };
    // Every case gets its own fresh folder, so nothing left by one case affects the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testmedia::TempDir dir;
        const fs::path out = dir.path() / "out";
        fs::create_directories(out);
        Write(dir.path() / "elsewhere", "someone's");
        // The source lies outside "out", so the only clash possible is with whatever the case puts
        // at "out/clip.avi".
        CPartFile task("clip.wmv", (dir.path() / "clip.wmv").string());
        task.ReplaceExistingOutput = c.overwrite;
        const fs::path at = out / "clip.avi";
        switch (c.standing) {
            case Nothing:
                break;
            case Foreign:
                Write(at, "a user's file");
                break;
            case Link:
                fs::create_symlink(dir.path() / "elsewhere", at);
                break;
            case DanglingLink:
                fs::create_symlink(dir.path() / "missing", at);
                break;
            // With --overwrite a folder is still passed over. Only a file or a link may be
            // replaced.
            case Folder:
                fs::create_directory(at);
                break;
            case OwnOutput:
            case OwnOutputChanged:
                Write(at, "converted before");
                // Setting the path and the stamp marks the file as this task's earlier output,
                // which the plan may reuse.
                task.WrittenOutputPath = at.string();
                task.WrittenOutputStamp = platform::StampOf(at.string());
                // The rewrite happens after the stamp is taken. The case relies on the stamp no
                // longer matching, so the file counts as someone else's.
                if (c.standing == OwnOutputChanged) Write(at, "edited by the user since");
                break;
        }
        EXPECT_EQ(PlanOutputPaths({&task}, out.string() + "/"),
                  std::vector<std::string>{(out / c.want).string()});
    }
}

// The file appears at the planned name while the task converts: the finished output takes the
// next free name and the file that appeared is kept, whatever it is.
TEST(OutputNameTest, AFileThatAppearsDuringTheRunIsNeverReplaced) {
    enum Appeared { Foreign, Link, OwnOutputChanged, OwnOutput };
    const struct Case {
        const char* what;
        Appeared appeared;
        bool overwrite;
        bool replaced;
    } cases[] = {
        {"a user's file", Foreign, false, false},
        {"a link", Link, false, false},
        {"its own output, changed by someone else", OwnOutputChanged, false, false},
        {"its own output unchanged", OwnOutput, false, true},
        {"a user's file, --overwrite", Foreign, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testmedia::TempDir dir;
        const fs::path out = dir.path() / "out";
        fs::create_directories(out);
        Write(dir.path() / "elsewhere", "someone's");
        const fs::path planned = out / "clip.avi";
        // The partial file stands for a finished conversion that has not yet been given its name.
        const fs::path partial = out / ".reelsmith-1.part";
        Write(partial, "new output");
        // "clip (1).avi" is already taken, so an output that is not allowed to replace the planned
        // name must land on "clip (2).avi".
        Write(out / "clip (1).avi", "another task's output");
        CPartFile task("clip.wmv", (dir.path() / "clip.wmv").string());
        task.ReplaceExistingOutput = c.overwrite;
        switch (c.appeared) {
            case Foreign:
                Write(planned, "a user's file");
                break;
            case Link:
                fs::create_symlink(dir.path() / "elsewhere", planned);
                break;
            case OwnOutput:
            case OwnOutputChanged:
                Write(planned, "converted before");
                task.WrittenOutputPath = planned.string();
                task.WrittenOutputStamp = platform::StampOf(planned.string());
                if (c.appeared == OwnOutputChanged) Write(planned, "another program's file");
                break;
        }
        const auto before = Contents(out);
        // The file that appeared after planning is checked again when publishing. An error of 0
        // means the move itself succeeded, whichever name it took.
        const PublishedOutput published = PublishOutput(partial.string(), planned.string(), task);
        ASSERT_EQ(published.error, 0);
        const fs::path written = c.replaced ? planned : out / "clip (2).avi";
        EXPECT_EQ(published.path, written.string());
        // The returned stamp matches the file now at the returned path. It is what a task can keep
        // to know its own output again.
        EXPECT_EQ(published.stamp, platform::StampOf(written.string()));
        // Afterwards the partial file is gone, the new bytes sit under the chosen name, and every
        // other entry in the folder is unchanged.
        auto want = before;
        want.erase(".reelsmith-1.part");
        want[written.filename().string()] = "new output";
        EXPECT_EQ(Contents(out), want);
        // The link's target keeps its bytes, so a replaced link is not written through.
        EXPECT_EQ(ReadWholeFile(dir.path() / "elsewhere"), "someone's");
    }
}

// A name the file system cannot hold is cut short before ".avi", never inside a character, and
// its numbered names fit as well.
TEST(OutputNameTest, ANameTooLongForTheFileSystemIsCutShort) {
    testmedia::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    // Every expected name below is worked out against a limit of 255 bytes per name.
    ASSERT_EQ(platform::LongestFileName(folder), 255u) << "the cases assume 255 bytes";
    std::string chinese;
    // 84 characters of 3 bytes each, no extension: with ".avi" that is 256 bytes. Cutting to 251
    // bytes would split a character, so the name is cut to 249 bytes (83 characters).
    for (int i = 0; i < 84; ++i) chinese += "\xe4\xb8\xad";  // 252 bytes
    // Worked sizes: 248+".avi" is 252 bytes. 251+4 is exactly 255. 252+4 is 256, so it is cut to
    // 251. 250+".avi" is 254, because the short ".x" is replaced by ".avi" rather than added to.
    const struct Case {
        const char* what;
        std::string name;
        std::string want;  // the planned name
        bool shortened;
    } cases[] = {
        {"fits with its extension", std::string(248, 'a') + ".mp4", std::string(248, 'a') + ".avi",
         false},
        {"fits exactly", std::string(251, 'b'), std::string(251, 'b') + ".avi", false},
        {"one byte over", std::string(252, 'c'), std::string(251, 'c') + ".avi", true},
        {"a long extension", std::string(250, 'd') + ".x", std::string(250, 'd') + ".avi", false},
        {"three-byte characters", chinese, chinese.substr(0, 249) + ".avi", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CPartFile task(c.name, "/in/" + c.name);
        const std::string planned = PlanOutputPaths({&task}, folder)[0];
        EXPECT_EQ(planned, folder + c.want);
        EXPECT_EQ(OutputNameShortened(task, planned), c.shortened);
        // The same source twice: the second name is numbered and fits too.
        const std::vector<std::string> two = PlanOutputPaths({&task, &task}, folder);
        const std::string second = fs::path(two[1]).filename().string();
        EXPECT_LE(second.size(), 255u);
        EXPECT_EQ(second.substr(second.size() - 8), " (1).avi");
        EXPECT_TRUE(OutputNameShortened(task, two[1]) || !c.shortened);
        // Making the file shows that the file system really accepts the numbered name, not only
        // that its length looks right.
        std::ofstream(two[1]) << "x";
        EXPECT_TRUE(fs::exists(two[1])) << "the numbered name cannot be made";
    }
}

}  // namespace
