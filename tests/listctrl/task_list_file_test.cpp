// The task list kept on disk: what goes in comes back (names as exact bytes), what a kept task
// becomes at the next start, a file that is not ours set aside, and a list that writes itself
// on every change.
#include "listctrl/task_list_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>

#include "jobs/part_file.h"
#include "listctrl/download_list_ctrl.h"
#include "platform/files.h"
#include "tests/listctrl/list_test_support.h"
#include "tests/media/test_media.h"
#include "tests/support/toolkit_waits.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::string text;
    platform::ReadWholeFile(path.string(), &text);
    return text;
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class TaskListFileTest : public ::testing::Test {
protected:
    // A source that exists, under a name that is not UTF-8 and holds the line's own signs.
    std::string Source(const std::string& name) {
        const std::string path = (sources.path() / name).string();
        std::ofstream(path) << "x";
        return path;
    }

    testmedia::TempDir sources;
    testmedia::TempDir state;
};

TEST_F(TaskListFileTest, EveryFieldComesBackAndNamesKeepTheirBytes) {
    CPartFile task(std::string("\xb9\xfa\xc7\xec 100%=x\ty\n.wmv"), "");
    task.FilePath = Source(task.FileName);
    task.DurationSeconds = 3725.9f;
    task.ProgressSeconds = 1862.95;
    task.TotalFrames = 55888;
    task.FramesDone = 27944;
    task.FrameWidth = 640;
    task.FrameHeight = 480;
    task.AudioChannels = 6;
    task.FrameRate = 29.97f;
    task.State = TASK_STOPPED;
    task.FailureMessage = "line one\nline two";
    task.OutputFolder = "/out/\xff/";
    task.WrittenOutputPath = "/out/\xff/a (1).avi";
    task.WrittenOutputStamp = {2049, 1234567, 98765, 1700000000123456789};
    task.WrittenOutputSeconds = 19.52;
    CPartFile other("b.avi", Source("b.avi"));
    other.DurationSeconds = -1;

    const std::string text = TaskListText({&task, &other});
    // One line per task: no byte of a name breaks the line or a field.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    const auto back = TasksOfText(text);
    ASSERT_EQ(back.size(), 2u);
    const CPartFile& got = *back[0];
    EXPECT_EQ(got.FileName, task.FileName);
    EXPECT_EQ(got.FilePath, task.FilePath);
    EXPECT_EQ(got.DurationSeconds, task.DurationSeconds);
    EXPECT_EQ(got.ProgressSeconds, task.ProgressSeconds);
    EXPECT_EQ(got.TotalFrames, task.TotalFrames);
    EXPECT_EQ(got.FramesDone, task.FramesDone);
    EXPECT_EQ(got.FrameWidth, task.FrameWidth);
    EXPECT_EQ(got.FrameHeight, task.FrameHeight);
    EXPECT_EQ(got.AudioChannels, task.AudioChannels);
    EXPECT_EQ(got.FrameRate, task.FrameRate);
    EXPECT_EQ(got.State, task.State);
    EXPECT_EQ(got.FailureMessage, task.FailureMessage);
    EXPECT_EQ(got.OutputFolder, task.OutputFolder);
    EXPECT_EQ(got.WrittenOutputPath, task.WrittenOutputPath);
    EXPECT_TRUE(got.WrittenOutputStamp == task.WrittenOutputStamp);
    EXPECT_EQ(got.WrittenOutputSeconds, task.WrittenOutputSeconds);
    EXPECT_EQ(back[1]->FileName, "b.avi");
    EXPECT_EQ(back[1]->DurationSeconds, -1.0f);
    EXPECT_FALSE(back[1]->WrittenOutputStamp.Known());
}

TEST_F(TaskListFileTest, LinesThatAreNoTaskArePassedOverAndTheRestKept) {
    const std::string good = TaskListText({});
    const std::string text = good +
                             "task path=%2Fv%2Fa.avi state=1\n"
                             "task name=no-path.avi\n"              // no source
                             "task path=%2Fv%2Fb.avi state=2\n"     // no such state
                             "task path=%2Fv%2Fc.avi width=wide\n"  // not a number
                             "task path=%2Fv%2Fd.avi name=%G1\n"    // a broken escape
                             "something else\n"
                             "task path=%2Fv%2Fe.avi later-field=1 state=3\n";  // a later version
    const auto tasks = TasksOfText(text);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0]->FilePath, "/v/a.avi");
    EXPECT_EQ(tasks[0]->FileName, "a.avi");  // taken from the path
    EXPECT_EQ(tasks[1]->FilePath, "/v/e.avi");
    EXPECT_EQ(tasks[1]->State, TASK_DONE);
    EXPECT_TRUE(TasksOfText("task path=%2Fv%2Fa.avi\n").empty()) << "no header: not ours";
}

TEST_F(TaskListFileTest, KeptTasksComeBackStoppedOrFailedWhenTheirSourceIsGone) {
    const struct {
        const char* what;
        int32_t state;
        bool sourceThere;
        int32_t want;
    } cases[] = {
        {"converting at the kill", TASK_CONVERTING, true, TASK_STOPPED},
        {"waiting", TASK_WAITING, true, TASK_WAITING},
        {"done", TASK_DONE, true, TASK_DONE},
        {"waiting, source gone", TASK_WAITING, false, TASK_FAILED},
        {"converting, source gone", TASK_CONVERTING, false, TASK_FAILED},
        {"done, source gone: its output is what counts", TASK_DONE, false, TASK_DONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPartFile task("a.avi", c.sourceThere ? Source("a.avi") : sources.File("gone.avi"));
        task.State = c.state;
        task.ProgressSeconds = 4;
        ReviveKeptTask(task);
        EXPECT_EQ(task.State, c.want);
        EXPECT_EQ(task.ProgressSeconds, 4);
        if (c.want == TASK_FAILED)
            EXPECT_EQ(task.FailureMessage, "the source file is gone (No such file or directory)");
        else
            EXPECT_EQ(task.FailureMessage, "");
    }
}

TEST_F(TaskListFileTest, WritesWholeFilesInAFolderOfTheUsersOwnAndSetsAsideOneNotOurs) {
    const fs::path folder = state.path() / "reelsmith";
    TaskListFile file((folder / "tasks").string());
    EXPECT_TRUE(file.Read().empty());  // nothing kept yet
    CPartFile task("a.avi", Source("a.avi"));
    ASSERT_EQ(file.Write(TaskListText({&task})), 0);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"tasks"});  // no temporary left
    struct stat facts {};
    ASSERT_EQ(::stat(folder.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0700u);
    ASSERT_EQ(file.Read().size(), 1u);

    // A file in its place that is no kept list is neither read nor overwritten.
    std::ofstream(folder / "tasks") << "my notes\n";
    EXPECT_TRUE(file.Read().empty());
    EXPECT_EQ(Read(folder / "tasks.unreadable"), "my notes\n");

    // What a write killed before its rename left is swept when the list is read.
    std::ofstream(folder / "tasks.Xy12Zw") << "half a list";
    file.Read();
    EXPECT_FALSE(fs::exists(folder / "tasks.Xy12Zw"));

    // A folder that cannot be made: the write says so.
    std::ofstream(state.path() / "blocker") << "";
    TaskListFile blocked((state.path() / "blocker" / "tasks").string());
    EXPECT_NE(blocked.Write(TaskListText({})), 0);
}

// Lets the toolkit handle what is queued (the list writes added and removed rows then).
void Settle() {
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

class KeptListTest : public ListFrameTest {
protected:
    CDownloadListCtrl* NewList() {
        auto* list = new CDownloadListCtrl(frame, CDownloadListCtrl::kDefaultId, wxPoint(0, 0),
                                           wxSize(702, 162));
        list->KeepIn(std::make_unique<TaskListFile>(path.string()));
        return list;
    }
    std::vector<std::string> KeptPaths() {
        std::vector<std::string> paths;
        for (const auto& task : TasksOfText(Read(path))) paths.push_back(task->FilePath);
        return paths;
    }

    testmedia::TempDir sources;
    testmedia::TempDir state;
    fs::path path = state.path() / "reelsmith" / "tasks";
};

TEST_F(KeptListTest, EveryChangeOfTheListIsWrittenAndTheNextListRestoresIt) {
    CDownloadListCtrl* list = NewList();
    std::vector<std::string> names;
    for (const char* name : {"a.avi", "\xb9\xfa.wmv", "c.flv"}) {
        names.push_back(sources.File(name));
        std::ofstream(names.back()) << "x";
        list->AddTask(new CPartFile(name, names.back()));
    }
    Settle();
    EXPECT_EQ(KeptPaths(), names);

    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->RemoveFirstSelectedTask();  // removed from the kept list too
    Settle();
    EXPECT_EQ(KeptPaths(), (std::vector<std::string>{names[0], names[2]}));

    // A task's change reaches the file with the next tick of the list's timer.
    list->TaskAt(0)->State = TASK_CONVERTING;
    list->TaskAt(0)->ProgressSeconds = 2.5;
    list->TaskAt(1)->State = TASK_DONE;
    ASSERT_TRUE(testsupport::RunToolkitUntil([&] {
        return TasksOfText(Read(path)).size() == 2 &&
               TasksOfText(Read(path))[1]->State == TASK_DONE;
    }));

    // As after a kill: a new list (the next start) shows the rows, the converting one stopped.
    fs::remove(names[2]);  // and the source of the done one went away
    delete list;
    Settle();
    list = NewList();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->TaskAt(0)->FilePath, names[0]);
    EXPECT_EQ(list->TaskAt(0)->State, TASK_STOPPED);
    EXPECT_EQ(list->TaskAt(0)->ProgressSeconds, 2.5);
    EXPECT_EQ(list->TaskAt(1)->State, TASK_DONE);

    list->RemoveAllTasks();
    Settle();
    EXPECT_TRUE(KeptPaths().empty());
    EXPECT_TRUE(IsTaskListText(Read(path)));
}

}  // namespace
