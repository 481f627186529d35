// The status line of a run through the real dialog: where the batch is and how long the rest
// will take, refreshed every second; the totals at the end; and a selected row's output file.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/tooltip.h>

#include "app/reelsmith_dlg.h"
#include "jobs/part_file.h"
#include "listctrl/download_list_ctrl.h"
#include "tests/media/test_media.h"
#include "tests/program/program_fixture.h"

namespace {

namespace fs = std::filesystem;

using RunStatusTest = ProgramFixture;

TEST_F(RunStatusTest, TheStatusLineFollowsTheRunAndEndsWithItsTotals) {
    testmedia::TempDir files;
    // Two sources that keep the run busy for some seconds, so that the speed is known before
    // it ends however fast the machine (the same file may be in the list once), and one that is
    // no video.
    const fs::path first = files.path() / "first.avi", second = files.path() / "second.avi";
    testmedia::WriteSource(testmedia::LongLargeSource(), first.string());
    fs::copy_file(first, second);
    dialog->SetOutputFolder(wxString::FromUTF8((files.path() / "out").string()));
    fs::create_directories(files.path() / "out");
    for (const std::string& source :
         {first.string(), second.string(), testmedia::MediaPath("not_media.avi")})
        ASSERT_NE(dialog->AddFile(wxString::FromUTF8(source)), nullptr) << source;

    wxCommandEvent start(wxEVT_BUTTON, dialog->StartButton()->GetId());
    dialog->GetEventHandler()->ProcessEvent(start);
    // At once, then every second with the time left once the speed is known.
    EXPECT_EQ(Status().rfind("正在转换 1/3 · ", 0), 0u) << Status();
    const std::regex running("正在转换 [12]/3 · [0-9]{1,3}% · 剩余 [0-9]{2}:[0-9]{2}:[0-9]{2}");
    std::vector<std::string> seen;
    RunUntil([&] {
        if (seen.empty() || seen.back() != Status()) seen.push_back(Status());
        return !dialog->WorkerRunning();
    });
    ASSERT_FALSE(dialog->WorkerRunning());
    bool estimated = false;
    for (const std::string& line : seen) estimated = estimated || std::regex_match(line, running);
    EXPECT_TRUE(estimated) << "never a time left; the last line: " << seen.back();

    EXPECT_TRUE(std::regex_match(
        Status(), std::regex("完成 2 个, 失败 1 个, 用时 [0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << Status();

    // A converted row, selected, names the file its conversion wrote.
    List().SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ASSERT_FALSE(Task(1).WrittenOutputPath.empty());
    EXPECT_EQ(Status(), "输出文件: " + Task(1).WrittenOutputPath);
    ASSERT_NE(List().GetMainWindow()->GetToolTip(), nullptr);
    EXPECT_EQ(List().GetMainWindow()->GetToolTip()->GetTip().utf8_string(), Status());
    EXPECT_TRUE(fs::exists(Task(1).WrittenOutputPath));
}

}  // namespace
