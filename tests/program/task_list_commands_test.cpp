// The task list as a person with many files uses it, through the real dialog: several files in
// one go, drops of files and folders, the chooser's filter in any case, folders remembered
// across runs, duplicates, the Delete key, the notice and the sleep block of a run, and opening
// the output folder of a done row. Test media of our own; the desktop is a recorder.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/config.h>
#include <wx/dirdlg.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>

#include "app/control_table.h"
#include "app/desktop.h"
#include "app/reelsmith_dlg.h"
#include "jobs/part_file.h"
#include "listctrl/download_list_ctrl.h"
#include "tests/media/test_media.h"
#include "tests/program/program_fixture.h"
#include "tests/support/temp_home.h"
#include "tests/support/toolkit_waits.h"

namespace {

namespace fs = std::filesystem;
using testmedia::MediaPath;

// What the dialog asked of the desktop. Keeping awake is recorded only when it changes, as the
// toolkit's desktop acts only then.
struct DesktopLog {
    std::vector<std::string> notices;  // "title: message"
    std::vector<bool> awake;
    std::vector<std::string> opened;
};

class RecordingDesktop : public Desktop {
public:
    explicit RecordingDesktop(std::shared_ptr<DesktopLog> log) : log_(std::move(log)) {}
    void Notify(const wxString& title, const wxString& message) override {
        log_->notices.push_back((title + ": " + message).utf8_string());
    }
    void KeepAwake(bool awake) override {
        if (awake != awake_) log_->awake.push_back(awake);
        awake_ = awake;
    }
    bool OpenFolder(const wxString& folder) override {
        log_->opened.push_back(folder.utf8_string());
        return true;
    }

private:
    std::shared_ptr<DesktopLog> log_;
    bool awake_ = false;
};

class TaskListCommandsTest : public ProgramFixture {
protected:
    void Opened() override {
        desktop = std::make_shared<DesktopLog>();
        dialog->SetDesktop(std::make_unique<RecordingDesktop>(desktop));
    }

    std::vector<std::string> RowNames() {
        std::vector<std::string> names;
        for (long row = 0; row < List().GetItemCount(); ++row) names.push_back(Task(row).FileName);
        return names;
    }
    std::vector<long> SelectedRows() {
        std::vector<long> rows;
        for (long row = 0; row < List().GetItemCount(); ++row)
            if (List().GetItemState(row, wxLIST_STATE_SELECTED)) rows.push_back(row);
        return rows;
    }

    // A copy of a test medium under another name.
    std::string CopyOf(const char* medium, const fs::path& to) {
        fs::create_directories(to.parent_path());
        fs::copy_file(MediaPath(medium), to, fs::copy_options::overwrite_existing);
        return to.string();
    }

    void Drop(wxWindow* target, const std::vector<std::string>& paths) {
        auto* drop = dynamic_cast<wxFileDropTarget*>(target->GetDropTarget());
        ASSERT_NE(drop, nullptr) << "no file drop target";
        wxArrayString names;
        for (const std::string& path : paths) names.Add(wxString::FromUTF8(path));
        EXPECT_TRUE(drop->OnDropFiles(10, 10, names));
    }

    bool WaitForRows(int rows) {
        return RunUntil([&] { return List().GetItemCount() == rows; }, 20000);
    }

    testmedia::TempDir files;
    std::shared_ptr<DesktopLog> desktop;
};

TEST_F(TaskListCommandsTest, SeveralFilesInOneGoKeepTheirOrderAndAreProbed) {
    const char* const sources[] = {"flv_flv1_mp3.flv", "avi_mpeg4_mp3.avi", "mpg_mpeg2_mp2.mpg"};
    wxArrayString paths;
    for (const char* source : sources) paths.Add(wxString::FromUTF8(MediaPath(source)));
    dialog->AddFiles(paths);
    EXPECT_EQ(List().GetItemCount(), 0) << "all probed before the window could draw itself";
    ASSERT_TRUE(WaitForRows(3));
    EXPECT_EQ(RowNames(), (std::vector<std::string>(std::begin(sources), std::end(sources))));
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(sources[row]);
        EXPECT_EQ(Task(row).FrameWidth, testmedia::Info(sources[row]).width);
        EXPECT_GT(Task(row).TotalFrames, 0);
    }
    EXPECT_TRUE(dialog->StartButton()->IsEnabled());

    // The same file again, by another spelling of its path: no second task, its row selected.
    const fs::path again = fs::path(MediaPath(sources[1])).parent_path() / "." / sources[1];
    EXPECT_EQ(dialog->AddFile(wxString::FromUTF8(again.string())), &Task(1));
    EXPECT_EQ(List().GetItemCount(), 3);
    EXPECT_EQ(SelectedRows(), std::vector<long>{1});
}

TEST_F(TaskListCommandsTest, DropsAddTheOfferedKindsAndPassOverTheRest) {
    const fs::path folder = files.path() / "holiday";
    CopyOf("avi_mpeg4_mp3.avi", folder / "b" / "CLIP.AVI");
    CopyOf("flv_flv1_mp3.flv", folder / "a.flv");
    CopyOf("mpg_mpeg2_mp2.mpg", folder / "b" / "deeper" / "Movie.Mpg");
    testsupport::WriteWholeFile(folder / "notes.txt", "not a video");
    testsupport::WriteWholeFile(folder / "b" / "cover.jpg", "not a video either");
    const std::string single = CopyOf("wmv_wmv2_wmav2.wmv", files.path() / "single.WMV");
    const std::string text = files.path() / "readme.txt";
    testsupport::WriteWholeFile(text, "words");

    Drop(dialog.get(), {folder.string(), text, single});
    EXPECT_NE(Status().find("1"), std::string::npos) << Status();
    ASSERT_TRUE(WaitForRows(4));
    EXPECT_EQ(RowNames(),
              (std::vector<std::string>{"a.flv", "CLIP.AVI", "Movie.Mpg", "single.WMV"}));
    for (int row = 0; row < 4; ++row) EXPECT_GT(Task(row).TotalFrames, 0) << RowNames()[row];

    // The same folder dropped on the list: everything in it is there already.
    Drop(dialog->TaskList(), {(folder / "b").string()});
    // The drop is taken in once the row found again is selected; no row came with it.
    EXPECT_TRUE(RunUntil([&] { return SelectedRows() == std::vector<long>{2}; }, 15000))
        << "the last one found again was not selected";
    EXPECT_TRUE(testsupport::RunToolkitUntilIdle());
    EXPECT_EQ(List().GetItemCount(), 4);
}

// The GTK chooser's own filters, asked through the toolkit's library already in the process.
struct GtkFilterCalls {
    struct Node {
        void* data;
        Node* next;
    };
    struct Info {  // GtkFileFilterInfo
        int contains;
        const char* filename;
        const char* uri;
        const char* display_name;
        const char* mime_type;
    };
    static constexpr int kDisplayName = 1 << 2;

    Node* (*listFilters)(void*) = nullptr;
    const char* (*filterName)(void*) = nullptr;
    int (*filter)(void*, const Info*) = nullptr;
    void (*freeList)(Node*) = nullptr;

    bool Load() {
        listFilters = reinterpret_cast<Node* (*)(void*)>(
            ::dlsym(RTLD_DEFAULT, "gtk_file_chooser_list_filters"));
        filterName = reinterpret_cast<const char* (*)(void*)>(
            ::dlsym(RTLD_DEFAULT, "gtk_file_filter_get_name"));
        filter = reinterpret_cast<int (*)(void*, const Info*)>(
            ::dlsym(RTLD_DEFAULT, "gtk_file_filter_filter"));
        freeList = reinterpret_cast<void (*)(Node*)>(::dlsym(RTLD_DEFAULT, "g_slist_free"));
        return listFilters && filterName && filter && freeList;
    }
};

TEST_F(TaskListCommandsTest, TheChoosersFiltersShowExtensionsInAnyCase) {
    GtkFilterCalls gtk;
    ASSERT_TRUE(gtk.Load());
    wxFileDialog* chooser = dialog->FileChooser();
    EXPECT_TRUE(chooser->HasFlag(wxFD_MULTIPLE));
    std::vector<std::string> seen;
    GtkFilterCalls::Node* filters = gtk.listFilters(chooser->GetHandle());
    ASSERT_NE(filters, nullptr);
    const struct {
        const char* filterStart;
        const char* name;
        bool shown;
    } cases[] = {
        {"Windos", "Movie.Wmv", true}, {"Windos", "TALK.ASF", true},     {"AVI", "CLIP.AVI", true},
        {"AVI", "clip.avi", true},     {"AVI", "Clip.Mp4", true},        {"AVI", "clip.wmv", false},
        {"Real", "SHOW.RMVB", true},   {"Mpeg", "VCD.DAT", true},        {"Mpeg", "A.MPEG", true},
        {"MFlash", "Cat.FLV", true},   {"MFlash", "cat.flv.txt", false},
    };
    for (GtkFilterCalls::Node* node = filters; node != nullptr; node = node->next) {
        const std::string filterName = gtk.filterName(node->data);
        seen.push_back(filterName);
        for (const auto& c : cases) {
            if (filterName.rfind(c.filterStart, 0) != 0) continue;
            GtkFilterCalls::Info info{GtkFilterCalls::kDisplayName, nullptr, nullptr, c.name,
                                      nullptr};
            EXPECT_EQ(gtk.filter(node->data, &info) != 0, c.shown) << filterName << " " << c.name;
        }
    }
    gtk.freeList(filters);
    EXPECT_EQ(seen.size(), 6u);
}

// The folder a GTK chooser will open at.
std::string ChooserFolder(wxWindow* chooser) {
    auto currentFolder = reinterpret_cast<char* (*)(void*)>(
        ::dlsym(RTLD_DEFAULT, "gtk_file_chooser_get_current_folder"));
    auto release = reinterpret_cast<void (*)(void*)>(::dlsym(RTLD_DEFAULT, "g_free"));
    if (!currentFolder || !release) return "(no GTK)";
    char* folder = currentFolder(chooser->GetHandle());
    const std::string result = folder ? folder : "(none)";
    release(folder);
    return result;
}

TEST_F(TaskListCommandsTest, FoldersComeBackAfterARestart) {
    Close();
    testsupport::TempHome home;
    delete wxConfigBase::Set(nullptr);  // the next store is made in the temporary home
    auto restart = [&] {
        Close();
        delete wxConfigBase::Set(nullptr);  // written out, as at the program's end
        Open();
    };
    const wxString homeFolder = wxString::FromUTF8(home.home().string());

    Open();  // the first run starts at home
    EXPECT_EQ(dialog->FileChooser()->GetDirectory(), homeFolder);
    EXPECT_EQ(ChooserFolder(dialog->FolderChooser()), home.home().string());
    EXPECT_EQ(dialog->OutputFolder(), homeFolder + "/");

    const fs::path sources = home.Scratch("sources");
    const fs::path outputs = home.Scratch("outputs");
    fs::create_directories(outputs);
    dialog->AddFile(wxString::FromUTF8(CopyOf("avi_mpeg4_mp3.avi", sources / "clip.avi")));
    dialog->SetOutputFolder(wxString::FromUTF8(outputs.string()));

    restart();
    EXPECT_EQ(dialog->FileChooser()->GetDirectory().utf8_string(), sources.string());
    EXPECT_EQ(ChooserFolder(dialog->FolderChooser()), outputs.string());
    EXPECT_EQ(dialog->OutputFolder().utf8_string(), outputs.string() + "/");
    EXPECT_EQ(dialog->FindWindowByName("WxStaticText1", dialog.get())->GetLabel().utf8_string(),
              outputs.string());

    // Folders that went away meanwhile: back to home.
    fs::remove_all(sources);
    fs::remove_all(outputs);
    restart();
    EXPECT_EQ(dialog->FileChooser()->GetDirectory(), homeFolder);
    EXPECT_EQ(dialog->OutputFolder(), homeFolder + "/");

    Close();
    delete wxConfigBase::Set(nullptr);  // the next test's store is the run's own again
}

TEST_F(TaskListCommandsTest, DeleteKeyRemovesTheSelectedRowsWhenRemovingIsAllowed) {
    for (const char* name : {"a.avi", "b.avi", "c.avi", "d.avi"})
        List().AddTask(new CPartFile(name, "/nowhere/" + std::string(name)));
    EXPECT_TRUE(testsupport::RunToolkitUntilIdle());
    auto press = [&](int key) {
        wxWindow* body = List().GetMainWindow();
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.SetEventObject(body);
        body->GetEventHandler()->ProcessEvent(event);
    };
    auto select = [&](std::initializer_list<long> rows) {
        for (long row : rows)
            List().SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    };
    select({0, 2});
    press(WXK_BACK);  // another key: nothing
    EXPECT_EQ(List().GetItemCount(), 4);
    press(WXK_DELETE);
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"b.avi", "d.avi"}));

    dialog->SetReadyState(false);  // converting: the remove button is off, and so is the key
    select({0});
    press(WXK_DELETE);
    EXPECT_EQ(List().GetItemCount(), 2);
    dialog->SetReadyState(true);
    press(WXK_NUMPAD_DELETE);
    EXPECT_EQ(RowNames(), std::vector<std::string>{"d.avi"});
}

TEST_F(TaskListCommandsTest, ARunThroughTheListEndsWithOneNoticeAndNoSleepBlock) {
    dialog->SetOutputFolder(wxString::FromUTF8(files.path().string()));
    dialog->AddFile(wxString::FromUTF8(MediaPath("avi_mpeg4_mp3.avi")));
    dialog->AddFile(wxString::FromUTF8(MediaPath("flv_flv1_mp3.flv")));
    dialog->StartButton()->Enable();
    wxCommandEvent start(wxEVT_BUTTON, dialog->StartButton()->GetId());
    dialog->GetEventHandler()->ProcessEvent(start);
    EXPECT_EQ(desktop->awake, std::vector<bool>{true});
    ASSERT_TRUE(WaitForWorkerEnd());
    EXPECT_EQ(desktop->awake, (std::vector<bool>{true, false}));
    ASSERT_EQ(desktop->notices.size(), 1u);
    EXPECT_NE(desktop->notices[0].find("2 个完成, 0 个失败"), std::string::npos)
        << desktop->notices[0];

    // A double-click on a done row opens the folder its output went to; on a waiting one,
    // nothing.
    List().AddTask(new CPartFile("waiting.avi", "/nowhere/waiting.avi"));
    List().GetMainWindow()->RecalculatePositions(true);
    auto doubleClick = [&](long row) {
        const wxRect line = List().GetMainWindow()->GetLineRect(row);
        wxMouseEvent click(wxEVT_LEFT_DCLICK);
        click.SetPosition(wxPoint(line.x + 50, line.y + line.height / 2));
        click.SetEventObject(List().GetMainWindow());
        List().GetMainWindow()->GetEventHandler()->ProcessEvent(click);
    };
    doubleClick(2);
    EXPECT_TRUE(desktop->opened.empty());
    doubleClick(1);
    EXPECT_EQ(desktop->opened, std::vector<std::string>{files.path().string() + "/"});

    // Stop ends the run without a notice, and lets the machine sleep at once.
    List().RemoveAllTasks();
    dialog->AddFile(wxString::FromUTF8(MediaPath("avi_mpeg4_mp3_long_20s.avi")));
    dialog->GetEventHandler()->ProcessEvent(start);
    ASSERT_TRUE(RunUntil([&] { return Task(0).FramesDone >= 5; }));
    wxCommandEvent stop(wxEVT_BUTTON, dialog->StopButton()->GetId());
    dialog->GetEventHandler()->ProcessEvent(stop);
    EXPECT_EQ(desktop->awake, (std::vector<bool>{true, false, true, false}));
    ASSERT_TRUE(WaitForWorkerEnd());
    EXPECT_EQ(desktop->notices.size(), 1u);
    EXPECT_EQ(desktop->awake.size(), 4u);
}

TEST_F(TaskListCommandsTest, AFailingFileReadsFailedWithItsReasonAndTheBatchGoesOn) {
    dialog->SetOutputFolder(wxString::FromUTF8(files.path().string()));
    const char* const sources[] = {"not_media.avi", "avi_mpeg4_mp3.avi",
                                   "truncated_mp4_h264_aac.mp4", "flv_flv1_mp3.flv"};
    for (const char* source : sources) dialog->AddFile(wxString::FromUTF8(MediaPath(source)));
    ASSERT_EQ(List().GetItemCount(), 4);
    wxCommandEvent start(wxEVT_BUTTON, dialog->StartButton()->GetId());
    dialog->GetEventHandler()->ProcessEvent(start);
    ASSERT_TRUE(WaitForWorkerEnd());

    for (int row : {0, 2}) {
        SCOPED_TRACE(sources[row]);
        EXPECT_EQ(Task(row).State, TASK_FAILED);
        EXPECT_FALSE(Task(row).FailureMessage.empty());
    }
    for (int row : {1, 3}) {
        SCOPED_TRACE(sources[row]);
        EXPECT_EQ(Task(row).State, TASK_DONE);
        EXPECT_TRUE(Task(row).FailureMessage.empty());
    }
    EXPECT_EQ(RowNames(), (std::vector<std::string>(std::begin(sources), std::end(sources))))
        << "the rows moved";
    ASSERT_EQ(desktop->notices.size(), 1u);
    EXPECT_NE(desktop->notices[0].find("2 个完成, 2 个失败"), std::string::npos)
        << desktop->notices[0];

    // Selecting a failed row tells why; a converted row names its output file.
    auto select = [&](long row) {
        List().DeselectAll();
        List().SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    };
    select(2);
    const std::string reason = Task(2).FailureMessage;
    EXPECT_NE(Status().find(reason.substr(0, 20)), std::string::npos)
        << Status() << " / " << reason;
    EXPECT_NE(dialog->StatusText()->GetToolTipText().utf8_string().find(reason), std::string::npos);
    EXPECT_LE(dialog->StatusText()->GetSize().x, 360) << "runs into the elapsed time";
    select(1);
    EXPECT_EQ(Status().rfind("输出文件: ", 0), 0u) << Status();

    // The next Start tries the failed ones again, and only them.
    dialog->GetEventHandler()->ProcessEvent(start);
    EXPECT_EQ(Task(0).State, TASK_WAITING);
    ASSERT_TRUE(WaitForWorkerEnd());
    ASSERT_EQ(desktop->notices.size(), 2u);
    EXPECT_NE(desktop->notices[1].find("0 个完成, 2 个失败"), std::string::npos)
        << desktop->notices[1];
    EXPECT_EQ(Task(0).State, TASK_FAILED);
}

// Where the desktop has no notification or power service (as on the test display), the
// toolkit's desktop says nothing and goes on.
TEST_F(TaskListCommandsTest, TheToolkitsDesktopFailsQuietlyWithoutItsServices) {
    struct Quiet : wxLog {
        std::vector<std::string> messages;
        void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override {
            if (level <= wxLOG_Warning) messages.push_back(text.utf8_string());
        }
    } log;
    wxLog* previous = wxLog::SetActiveTarget(&log);
    {
        std::unique_ptr<Desktop> toolkit = MakeToolkitDesktop(dialog.get());
        wxStopWatch took;
        toolkit->KeepAwake(true);
        toolkit->Notify("Reelsmith", "2 converted, 0 failed");
        toolkit->KeepAwake(false);
        EXPECT_LT(took.Time(), 30000);
    }
    // A complaint of the toolkit is logged by the time it has handled what was queued.
    EXPECT_TRUE(testsupport::RunToolkitUntilIdle());
    wxLog::SetActiveTarget(previous);
    EXPECT_TRUE(log.messages.empty()) << log.messages.front();
}

}  // namespace

namespace {

// A path as the toolkit hands it on (from the file system's bytes), in a list of one.
wxArrayString ToolkitNames(const std::string& bytes) {
    wxArrayString names;
    names.Add(wxString(bytes.c_str(), *wxConvFileName));
    return names;
}

// File names that are not UTF-8 (GBK, as Chinese Windows machines write them) come in by the
// chooser, a drop and the command line (or the hand-over of a second start): the engine and
// the output names get their bytes exactly, into an output folder whose name is GBK too, and
// the list shows them readably.
TEST_F(TaskListCommandsTest, NamesThatAreNotUtf8KeepTheirBytes) {
    const std::string gbk = "\xb2\xe2\xca\xd4";  // "测试" in GBK
    const fs::path folder = files.path() / (gbk + " src");
    const std::string chosen = CopyOf("avi_mpeg4_mp3.avi", folder / (gbk + " chosen.avi"));
    const std::string dropped = CopyOf("flv_flv1_mp3.flv", folder / (gbk + " dropped.flv"));
    const std::string named = CopyOf("avi_mpeg4_mp3.avi", folder / ("caf\xe9 named.avi"));
    const fs::path out = files.path() / (gbk + " out");
    fs::create_directories(out);
    dialog->SetOutputFolder(ToolkitNames(out.string())[0]);

    dialog->AddFiles(ToolkitNames(chosen));
    ASSERT_TRUE(WaitForRows(1));
    auto* drop = dynamic_cast<wxFileDropTarget*>(List().GetDropTarget());
    ASSERT_NE(drop, nullptr);
    EXPECT_TRUE(drop->OnDropFiles(10, 10, ToolkitNames(dropped)));
    ASSERT_TRUE(WaitForRows(2));
    dialog->AddFilesWhenShown(ToolkitNames(named));
    ASSERT_TRUE(WaitForRows(3));

    const std::string sources[] = {chosen, dropped, named};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Task(row).FilePath, sources[row]);
        EXPECT_EQ(Task(row).FileName, fs::path(sources[row]).filename().string());
        EXPECT_EQ(Task(row).FrameWidth, 160) << "the probe read another file or none";
        EXPECT_GT(Task(row).DurationSeconds, 1.5);
    }
    // Shown readably: GBK as its characters, other bytes as themselves in hexadecimal.
    EXPECT_EQ(ReadableText(Task(0).FileName).utf8_string(), "测试 chosen.avi");
    EXPECT_EQ(ReadableText(Task(2).FileName).utf8_string(), "caf\\xE9 named.avi");
    EXPECT_EQ(ReadableText("plain.avi").utf8_string(), "plain.avi");

    wxCommandEvent start(wxEVT_BUTTON, dialog->StartButton()->GetId());
    dialog->GetEventHandler()->ProcessEvent(start);
    ASSERT_TRUE(WaitForWorkerEnd());
    std::set<std::string> made;
    for (const auto& entry : fs::directory_iterator(out)) made.insert(entry.path().filename());
    EXPECT_EQ(made, (std::set<std::string>{gbk + " chosen.avi", gbk + " dropped.avi",
                                           "caf\xe9 named.avi"}));
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Task(row).State, TASK_DONE) << Task(row).FailureMessage;
        EXPECT_EQ(Task(row).OutputFolder, out.string() + "/");
    }
}

// A bad file between two good ones: Start converts both good ones, the bad one fails alone with
// its reason, nothing is left in the output folder for it, and the program goes on.
TEST_F(TaskListCommandsTest, ABadFileBetweenTwoGoodOnesFailsAlone) {
    const fs::path out = files.path() / "out";
    fs::create_directories(out);
    dialog->SetOutputFolder(wxString::FromUTF8(out.string()));
    const std::string bad =
        testmedia::MakeHostileMedia(testmedia::Hostile::DataCutAt100, files.path().string());
    dialog->AddFile(wxString::FromUTF8(MediaPath("avi_mpeg4_mp3.avi")));
    dialog->AddFile(wxString::FromUTF8(bad));
    dialog->AddFile(wxString::FromUTF8(MediaPath("flv_flv1_mp3.flv")));
    ASSERT_EQ(List().GetItemCount(), 3);
    wxCommandEvent start(wxEVT_BUTTON, dialog->StartButton()->GetId());
    dialog->GetEventHandler()->ProcessEvent(start);
    ASSERT_TRUE(WaitForWorkerEnd());

    EXPECT_EQ(Task(0).State, TASK_DONE);
    EXPECT_EQ(Task(2).State, TASK_DONE);
    EXPECT_EQ(Task(1).State, TASK_FAILED);
    EXPECT_NE(Task(1).FailureMessage.find("damaged"), std::string::npos) << Task(1).FailureMessage;
    std::set<std::string> made;
    for (const auto& entry : fs::directory_iterator(out)) made.insert(entry.path().filename());
    EXPECT_EQ(made, (std::set<std::string>{"avi_mpeg4_mp3.avi", "flv_flv1_mp3.avi"}));
    // Still running: the window takes another file.
    ASSERT_TRUE(dialog);
    EXPECT_NE(dialog->AddFile(wxString::FromUTF8(MediaPath("avi_mpeg4_mp3.avi"))), nullptr);
}

}  // namespace
