// The whole program in its window: files added through the add path are probed, Start converts
// them with the real engine on the worker, Stop ends a conversion half way, the removals, and
// the progress reports. A real dialog on the test display; test media of our own.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/bmpbuttn.h>
#include <wx/config.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>

#include "app/reelsmith_dlg.h"
#include "jobs/engine_run_state.h"
#include "jobs/part_file.h"
#include "jobs/worker_thread.h"
#include "listctrl/download_list_ctrl.h"
#include "tests/media/test_media.h"
#include "tests/program/program_fixture.h"

namespace {

using testmedia::MediaPath;

const char* const kReady = "准备就绪......";

std::string Utf8(const wxString& text) { return text.utf8_string(); }

class ProgramTest : public ProgramFixture {
protected:
    void Opened() override { dialog->SetOutputFolder(wxString::FromUTF8(outputs.path().string())); }

    wxBitmapButton* Button(const char* name) {
        return wxStaticCast(dialog->FindWindowByName(name, dialog.get()), wxBitmapButton);
    }

    // A press of an enabled button, as the user's click reaches the dialog.
    void Click(const char* name) {
        wxBitmapButton* button = Button(name);
        ASSERT_TRUE(button->IsEnabled()) << name << " cannot be pressed";
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }

    std::string OutputOf(const char* source) {
        std::string base = source;
        return outputs.File(base.substr(0, base.rfind('.')) + ".avi");
    }

    testmedia::TempDir outputs;
};

bool Exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// The output of a whole source is an AVI of the fixed profile: XviD MPEG-4 of the source's
// size at 15 fps (the test sources are all faster), MP3 stereo; it reads to its end without
// errors.
void ExpectValidOutput(const std::string& path, const char* source) {
    SCOPED_TRACE(path);
    const testmedia::MediaInfo& info = testmedia::Info(source);
    const testmedia::FileFacts facts = testmedia::ReadFacts(path);
    ASSERT_EQ(facts.open_error, 0);
    EXPECT_EQ(facts.format, "avi");
    EXPECT_EQ(facts.read_errors, 0);
    const testmedia::StreamFacts* video = facts.First(AVMEDIA_TYPE_VIDEO);
    const testmedia::StreamFacts* audio = facts.First(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(video->codec_id, AV_CODEC_ID_MPEG4);
    EXPECT_EQ(video->codec_tag, MKTAG('X', 'V', 'I', 'D'));
    EXPECT_EQ(video->width, info.width);
    EXPECT_EQ(video->height, info.height);
    EXPECT_EQ(video->avg_frame_rate.num, video->avg_frame_rate.den * 15);
    EXPECT_EQ(video->decode_errors, 0);
    EXPECT_NEAR(video->decoded_frames, info.VideoSeconds() * 15, 1);
    EXPECT_EQ(audio->codec_id, AV_CODEC_ID_MP3);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_EQ(audio->decode_errors, 0);
    EXPECT_GT(audio->decoded_samples, 0);
}

TEST_F(ProgramTest, AddedFilesAreProbedAndStartConvertsThemAll) {
    const char* const sources[] = {"avi_mpeg4_mp3.avi", "mpg_mpeg2_mp2.mpg", "flv_flv1_mp3.flv"};
    EXPECT_FALSE(Button("WxButton6")->IsEnabled());
    for (const char* source : sources) {
        ASSERT_NE(dialog->AddFile(wxString::FromUTF8(MediaPath(source))), nullptr);
        EXPECT_TRUE(Button("WxButton6")->IsEnabled()) << "after adding " << source;
    }
    ASSERT_EQ(List().GetItemCount(), 3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(sources[row]);
        const testmedia::MediaInfo& info = testmedia::Info(sources[row]);
        const CPartFile& task = Task(row);
        EXPECT_EQ(task.FileName, sources[row]);
        EXPECT_EQ(task.FilePath, MediaPath(sources[row]));
        EXPECT_EQ(task.FrameWidth, info.width);
        EXPECT_EQ(task.FrameHeight, info.height);
        EXPECT_NEAR(task.FrameRate, av_q2d(info.frame_rate), 0.01);
        EXPECT_NEAR(task.DurationSeconds, info.Duration(), 0.2);
        EXPECT_GT(task.TotalFrames, 0);
        EXPECT_EQ(task.State, TASK_WAITING);
        EXPECT_EQ(task.FramesDone, 0);
    }

    // Every progress report, seen before the dialog applies it: the states the rows had then.
    std::vector<std::vector<int32_t>> statesSeen(3);
    dialog->Bind(
        wxEVT_MENU,
        [&](wxCommandEvent& event) {
            for (int row = 0; row < 3; ++row) {
                if (statesSeen[row].empty() || statesSeen[row].back() != Task(row).State)
                    statesSeen[row].push_back(Task(row).State);
            }
            event.Skip();
        },
        ID_CONVERT_PROGRESS);

    wxStopWatch conversion;
    Click("WxButton6");
    EXPECT_EQ(Status().rfind("正在转换 1/3 · ", 0), 0u) << Status();
    EXPECT_FALSE(Button("WxButton6")->IsEnabled());
    EXPECT_TRUE(Button("WxButton7")->IsEnabled());
    EXPECT_FALSE(Button("WxButton1")->IsEnabled());
    ASSERT_TRUE(WaitForWorkerEnd());
    const long tookSeconds = conversion.Time() / 1000;

    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(sources[row]);
        if (statesSeen[row].back() != Task(row).State) statesSeen[row].push_back(Task(row).State);
        EXPECT_EQ(statesSeen[row],
                  (std::vector<int32_t>{TASK_WAITING, TASK_CONVERTING, TASK_DONE}));
        // A done row counts the pictures written to its file at 15 fps, not the source's
        // estimate at its own rate.
        EXPECT_NEAR(Task(row).FramesDone, testmedia::Info(sources[row]).VideoSeconds() * 15, 1);
        ExpectValidOutput(OutputOf(sources[row]), sources[row]);
    }
    EXPECT_EQ(Status().rfind("完成 3 个, 失败 0 个, 用时 ", 0), 0u) << Status();
    EXPECT_FALSE(Button("WxButton6")->IsEnabled()) << "nothing is left to convert";
    EXPECT_FALSE(Button("WxButton7")->IsEnabled());
    EXPECT_TRUE(Button("WxButton1")->IsEnabled());
    EXPECT_TRUE(Button("WxCloseButton")->IsEnabled());

    // The clock stops and shows the time the conversion took (it counts whole seconds).
    EXPECT_TRUE(RunUntil([&] { return !dialog->ElapsedTimer().IsRunning(); }, 1500));
    const wxString label = dialog->ElapsedTimeText()->GetLabel();
    LetToolkitRun(1200);
    EXPECT_EQ(dialog->ElapsedTimeText()->GetLabel(), label) << "the clock kept running";
    int hours = -1, minutes = -1, seconds = -1;
    ASSERT_EQ(std::sscanf(Utf8(label).c_str(), "已用时间: %d:%d:%d", &hours, &minutes, &seconds), 3)
        << Utf8(label);
    const long shown = hours * 3600 + minutes * 60 + seconds;
    // A tick shows whole seconds of the clock, and the last one may come up to a second
    // before the end.
    EXPECT_GE(shown, tookSeconds - 2) << Utf8(label);
    EXPECT_LE(shown, tookSeconds + 1) << Utf8(label);
}

}  // namespace

TEST_F(ProgramTest, StopEndsTheConversionHalfWayAndStartTakesItUpAgain) {
    // One by one, as the setting of 1 keeps it: the row after the stopped one never started.
    wxConfigBase::Get()->Write("/Reelsmith/ConversionsAtOnce", 1L);
    const char* const sources[] = {"avi_mpeg4_mp3.avi", "avi_mpeg4_mp3_long_20s.avi",
                                   "flv_flv1_mp3.flv"};
    for (const char* source : sources) dialog->AddFile(wxString::FromUTF8(MediaPath(source)));
    ASSERT_EQ(List().GetItemCount(), 3);
    const int64_t longTotal = Task(1).TotalFrames;

    Click("WxButton6");
    ASSERT_TRUE(RunUntil([&] { return Task(1).FramesDone >= 10; }));
    Click("WxButton7");
    // Ready at once, but nothing that runs the engine or destroys the tasks until the
    // stopped worker has ended.
    EXPECT_EQ(Status(), kReady);
    EXPECT_FALSE(Button("WxButton7")->IsEnabled());
    for (const char* name :
         {"WxButton6", "WxButton1", "WxDeleteButton", "WxBitmapButton2", "WxCloseButton"})
        EXPECT_FALSE(Button(name)->IsEnabled()) << name << " usable before the worker ended";
    EXPECT_FALSE(dialog->ElapsedTimer().IsRunning());
    ASSERT_TRUE(WaitForWorkerEnd());
    for (const char* name :
         {"WxButton6", "WxButton1", "WxDeleteButton", "WxBitmapButton2", "WxCloseButton"})
        EXPECT_TRUE(Button(name)->IsEnabled()) << name;

    EXPECT_EQ(Task(0).State, TASK_DONE);
    EXPECT_EQ(Task(1).State, TASK_STOPPED);
    EXPECT_GT(Task(1).FramesDone, 0);
    EXPECT_LT(Task(1).FramesDone, longTotal);
    EXPECT_GT(Task(1).ProgressSeconds, 0);
    EXPECT_EQ(Task(2).State, TASK_WAITING);
    EXPECT_EQ(Task(2).FramesDone, 0);
    EXPECT_FALSE(Exists(OutputOf(sources[2])));

    // The part converted before the stop is a complete file: indexed, and it decodes to its
    // last frame.
    {
        const testmedia::FileFacts partial = testmedia::ReadFacts(OutputOf(sources[1]));
        ASSERT_EQ(partial.open_error, 0);
        const testmedia::StreamFacts* video = partial.First(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(video, nullptr);
        EXPECT_GT(video->decoded_frames, 0);
        EXPECT_LT(video->decoded_frames, longTotal);
        EXPECT_EQ(video->decode_errors, 0);
        EXPECT_EQ(partial.read_errors, 0);
        EXPECT_NE(partial.duration, AV_NOPTS_VALUE);
    }

    // The second Start skips the done task and converts the stopped one from its start: it
    // waits its turn as a waiting row, not a stopped one.
    ASSERT_TRUE(std::filesystem::remove(OutputOf(sources[0])));
    Click("WxButton6");
    EXPECT_EQ(Task(1).State, TASK_WAITING);
    EXPECT_EQ(Task(1).FramesDone, 0);
    ASSERT_TRUE(WaitForWorkerEnd());
    EXPECT_FALSE(Exists(OutputOf(sources[0]))) << "the done task was converted again";
    for (int row = 1; row < 3; ++row) {
        SCOPED_TRACE(sources[row]);
        EXPECT_EQ(Task(row).State, TASK_DONE);
        ExpectValidOutput(OutputOf(sources[row]), sources[row]);
    }
    EXPECT_NEAR(Task(1).FramesDone, testmedia::Info(sources[1]).VideoSeconds() * 15, 1);
}

// Start is usable only while a row is left to convert, and a run's elapsed time counts from
// nought at Start.
TEST_F(ProgramTest, StartIsOffWhenNothingIsLeftToConvert) {
    EXPECT_FALSE(Button("WxButton6")->IsEnabled()) << "an empty list";
    dialog->AddFile(wxString::FromUTF8(MediaPath("avi_mpeg4_mp3.avi")));
    EXPECT_TRUE(Button("WxButton6")->IsEnabled());
    dialog->ElapsedTimeText()->SetLabel(wxString::FromUTF8("已用时间: 00:07:31"));
    Click("WxButton6");
    EXPECT_EQ(Utf8(dialog->ElapsedTimeText()->GetLabel()), "已用时间: 00:00:00");
    ASSERT_TRUE(WaitForWorkerEnd());
    ASSERT_EQ(Task(0).State, TASK_DONE);
    EXPECT_FALSE(Button("WxButton6")->IsEnabled()) << "every row done";
    EXPECT_TRUE(RunUntil([&] { return !dialog->ElapsedTimer().IsRunning(); }, 1500));

    dialog->AddFile(wxString::FromUTF8(MediaPath("flv_flv1_mp3.flv")));
    EXPECT_TRUE(Button("WxButton6")->IsEnabled()) << "a new row waits";
    List().DeselectAll();
    List().SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Click("WxDeleteButton");
    EXPECT_FALSE(Button("WxButton6")->IsEnabled()) << "the waiting row was removed";
    dialog->AddFile(wxString::FromUTF8(MediaPath("flv_flv1_mp3.flv")));
    ModalAnswer yes(wxID_YES);
    Click("WxBitmapButton2");
    EXPECT_FALSE(Button("WxButton6")->IsEnabled()) << "every row removed";
}

// The remove button takes every selected row, as the Delete key does; removing all asks
// first while a row is not converted, and a No keeps them all.
TEST_F(ProgramTest, RemovalsTakeTheSelectedRowsOrEveryRowAfterAsking) {
    const char* const sources[] = {"avi_mpeg4_mp3.avi", "mpg_mpeg2_mp2.mpg", "flv_flv1_mp3.flv",
                                   "mp4_h264_aac.mp4"};
    for (const char* source : sources) dialog->AddFile(wxString::FromUTF8(MediaPath(source)));
    List().DeselectAll();

    Click("WxDeleteButton");  // nothing selected: nothing removed
    EXPECT_EQ(List().GetItemCount(), 4);

    List().SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    List().SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Click("WxDeleteButton");
    ASSERT_EQ(List().GetItemCount(), 2);
    EXPECT_EQ(Task(0).FileName, sources[0]);
    EXPECT_EQ(Task(1).FileName, sources[2]);

    {
        ModalAnswer no(wxID_NO);
        Click("WxBitmapButton2");
        EXPECT_EQ(no.asked, std::vector<std::string>{"还有没转换完的文件, 全部移除?"});
        EXPECT_EQ(List().GetItemCount(), 2);
    }
    {
        ModalAnswer yes(wxID_YES);
        Click("WxBitmapButton2");
        EXPECT_EQ(yes.asked.size(), 1u);
        EXPECT_EQ(List().GetItemCount(), 0);
    }
    // Only done rows: nothing to lose, no question.
    dialog->AddFile(wxString::FromUTF8(MediaPath(sources[0])));
    Task(0).State = TASK_DONE;
    ModalAnswer no(wxID_NO);
    Click("WxBitmapButton2");
    EXPECT_TRUE(no.asked.empty());
    EXPECT_EQ(List().GetItemCount(), 0);
}

TEST_F(ProgramTest, AProgressReportForNoRowChangesNothing) {
    dialog->AddFile(wxString::FromUTF8(MediaPath("avi_mpeg4_mp3.avi")));
    const CPartFile before = Task(0);
    for (int row : {-1, 1, 7}) {
        SCOPED_TRACE(row);
        EngineRunState.CurrentTaskIndex = row;
        EngineRunState.TotalFrames = 10;
        EngineRunState.CurrentFrame = 10;
        wxCommandEvent report(wxEVT_MENU, ID_CONVERT_PROGRESS);
        report.SetClientData(&EngineRunState);
        dialog->GetEventHandler()->ProcessEvent(report);
        EXPECT_EQ(Task(0).State, before.State);
        EXPECT_EQ(Task(0).FramesDone, before.FramesDone);
        EXPECT_EQ(Task(0).TotalFrames, before.TotalFrames);
    }
    // A report for the row itself is applied.
    EngineRunState.CurrentTaskIndex = 0;
    EngineRunState.CurrentFrame = 4;
    wxCommandEvent report(wxEVT_MENU, ID_CONVERT_PROGRESS);
    report.SetClientData(&EngineRunState);
    dialog->GetEventHandler()->ProcessEvent(report);
    EXPECT_EQ(Task(0).State, TASK_CONVERTING);
    EXPECT_EQ(Task(0).FramesDone, 4);
}

// The window manager's close during a conversion asks first. No: the run goes on. Yes: it
// stops as Stop does, the worker finishes the output file, and only then the dialog closes. A
// close that cannot be refused (the session ends) and a stop signal do not ask.
TEST_F(ProgramTest, ClosingDuringAConversionAsksThenWaitsForTheWorker) {
    const char* const source = "avi_mpeg4_mp3_long_20s.avi";
    struct Case {
        const char* what;
        bool force;
        int signal;
        bool asks;
    } cases[] = {{"a close the dialog may put off", false, 0, true},
                 {"a close it must obey", true, 0, false},
                 {"a stop signal", false, SIGTERM, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!dialog) SetUp();
        dialog->AddFile(wxString::FromUTF8(MediaPath(source)));
        Click("WxButton6");
        ASSERT_TRUE(RunUntil([&] { return Task(0).FramesDone >= 10; }));
        if (c.asks) {
            ModalAnswer no(wxID_NO);
            dialog->Close();
            EXPECT_EQ(no.asked, std::vector<std::string>{"正在转换, 停止并退出?"});
            const int64_t framesAtNo = Task(0).FramesDone;
            ASSERT_TRUE(RunUntil([&] { return Task(0).FramesDone > framesAtNo + 5; }))
                << "the run did not go on after No";
            EXPECT_TRUE(dialog->WorkerRunning());
        }
        WindowStopSignal = c.signal;
        ModalAnswer yes(wxID_YES);
        dialog->Close(c.force);
        EXPECT_EQ(yes.asked.size(), c.asks ? 1u : 0u);
        if (!c.force) {
            EXPECT_TRUE(dialog && dialog->WorkerRunning()) << "closed before the worker ended";
        }
        ASSERT_TRUE(RunUntil([&] { return !dialog; })) << "never closed";
        WindowStopSignal = 0;
        EXPECT_EQ(ActiveProgressSink.load(), nullptr);
        const testmedia::FileFacts partial = testmedia::ReadFacts(OutputOf(source));
        ASSERT_EQ(partial.open_error, 0);
        EXPECT_NE(partial.duration, AV_NOPTS_VALUE) << "the output lacks its trailer";
        EXPECT_LT(partial.duration / 1e6, 19.0) << "it converted to the end";
        std::filesystem::remove(OutputOf(source));
    }
}

// Files handed over or dropped while a run goes on show at once as waiting rows; they are not
// part of that run, are probed when it ends, and the next Start converts them.
TEST_F(ProgramTest, FilesArrivingDuringARunWaitForTheNextStart) {
    dialog->AddFile(wxString::FromUTF8(MediaPath("avi_mpeg4_mp3_long_20s.avi")));
    Click("WxButton6");
    ASSERT_TRUE(RunUntil([&] { return Task(0).FramesDone >= 5; }));
    wxArrayString handed;
    handed.Add(wxString::FromUTF8(MediaPath("flv_flv1_mp3.flv")));
    dialog->AddFilesWhenShown(handed);
    wxArrayString dropped;
    dropped.Add(wxString::FromUTF8(MediaPath("mpg_mpeg2_mp2.mpg")));
    dialog->AddDroppedPaths(dropped);
    ASSERT_TRUE(RunUntil([&] { return List().GetItemCount() == 3; }, 3000))
        << "the rows did not show during the run";
    EXPECT_TRUE(dialog->WorkerRunning());
    for (int row : {1, 2}) {
        EXPECT_EQ(Task(row).State, TASK_WAITING) << row;
        EXPECT_EQ(Task(row).TotalFrames, 0) << row << ": probed during the run";
    }
    Click("WxButton7");
    ASSERT_TRUE(WaitForWorkerEnd());
    ASSERT_TRUE(RunUntil([&] { return Task(1).TotalFrames > 0 && Task(2).TotalFrames > 0; }, 10000))
        << "not probed after the run";
    EXPECT_EQ(Task(1).State, TASK_WAITING);
    EXPECT_FALSE(Exists(OutputOf("flv_flv1_mp3.flv"))) << "it joined the stopped run";
    Click("WxButton6");
    ASSERT_TRUE(WaitForWorkerEnd());
    for (int row : {1, 2}) EXPECT_EQ(Task(row).State, TASK_DONE) << row;
    ExpectValidOutput(OutputOf("flv_flv1_mp3.flv"), "flv_flv1_mp3.flv");
}

// Start makes a missing output folder, as convert -o does; one it cannot make keeps the run from
// starting and the status line says why.
TEST_F(ProgramTest, StartMakesAMissingOutputFolderOrSaysWhyNot) {
    dialog->AddFile(wxString::FromUTF8(MediaPath("avi_mpeg4_mp3.avi")));
    const std::string blocker = outputs.File("a file");
    std::fclose(std::fopen(blocker.c_str(), "w"));
    dialog->SetOutputFolder(wxString::FromUTF8(blocker + "/inside"));
    Click("WxButton6");
    EXPECT_FALSE(dialog->WorkerRunning());
    // The whole line is in its tooltip; the line itself scrolls it.
    const std::string said = dialog->StatusText()->GetToolTipText().utf8_string();
    EXPECT_EQ(said.rfind("无法创建输出目录: " + blocker + "/inside/: ", 0), 0u) << said;
    EXPECT_TRUE(Button("WxButton6")->IsEnabled());

    const std::string missing = outputs.File("new/deeper");
    dialog->SetOutputFolder(wxString::FromUTF8(missing));
    Click("WxButton6");
    ASSERT_TRUE(WaitForWorkerEnd());
    EXPECT_EQ(Task(0).State, TASK_DONE) << Task(0).FailureMessage;
    ExpectValidOutput(missing + "/avi_mpeg4_mp3.avi", "avi_mpeg4_mp3.avi");
}

// A failed row's reason too long for the status line scrolls through it, so that all of it is
// read without a mouse; then the line starts over from the beginning.
TEST_F(ProgramTest, ALongFailureReasonScrollsThroughTheStatusLine) {
    dialog->AddFile(wxString::FromUTF8(MediaPath("avi_mpeg4_mp3.avi")));
    Task(0).State = TASK_FAILED;
    Task(0).FailureMessage =
        "the video stream ends in the middle of a picture, nothing could be written: END OF IT";
    wxListEvent selected(wxEVT_LIST_ITEM_SELECTED, List().GetId());
    selected.SetIndex(0);
    dialog->GetEventHandler()->ProcessEvent(selected);
    const std::string first = Status();
    EXPECT_EQ(first.rfind("转换失败: the video", 0), 0u) << first;
    EXPECT_EQ(first.substr(first.size() - 3), "...") << "the reason fits: no test";
    EXPECT_TRUE(RunUntil([&] { return Status().find("END OF IT") != std::string::npos; }, 20000))
        << "the end never showed; last: " << Status();
    EXPECT_TRUE(RunUntil([&] { return Status() == first; }, 10000)) << "it did not start over";
}

TEST_F(ProgramTest, FilesNamedOnTheCommandLineAreAddedInTurn) {
    wxArrayString files;
    files.Add(wxString::FromUTF8(MediaPath("flv_flv1_mp3.flv")));
    files.Add(wxString::FromUTF8(outputs.File("missing.avi")));
    files.Add(wxString::FromUTF8(MediaPath("avi_mpeg4_mp3.avi")));
    dialog->AddFilesWhenShown(files);
    EXPECT_EQ(List().GetItemCount(), 0) << "added before the window could show itself";
    ASSERT_TRUE(RunUntil([&] { return List().GetItemCount() == 2; }, 10000));
    EXPECT_EQ(Task(0).FileName, "flv_flv1_mp3.flv");
    EXPECT_EQ(Task(1).FileName, "avi_mpeg4_mp3.avi");
    EXPECT_GT(Task(1).TotalFrames, 0);
    EXPECT_TRUE(Button("WxButton6")->IsEnabled());
}
