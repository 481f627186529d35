/*
 * Checks the borderless conversion dialog against a table of the controls shown at start: id,
 * name, position, size, enabled state, label and button image sizes. Each control and its table
 * row are turned into one line of text by two describers that use the same format, so a failed
 * comparison shows which property differs. The other tests open the dialog through DialogFixture
 * and drive it with synthetic events: a missing or broken skin, fonts and colours, painted pixels,
 * ready and busy states, the elapsed-time timer, dragging by the top strip, and closing. The timer
 * test sets the global StopRequested and puts its earlier value back before it ends.
 */
#include "app/reelsmith_dlg.h"

#include <fstream>

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/control_table.h"
#include "app/images.h"
#include "jobs/engine_run_state.h"
#include "jobs/part_file.h"
#include "jobs/progress_events.h"
#include "listctrl/download_list_ctrl.h"
#include "platform/folders.h"
#include "tests/app/dialog_fixture.h"

namespace {

// Passed to Open as the program folder, and the skin is looked for under it.
const std::string kSourceDir = REELSMITH_SOURCE_DIR;  // holds image/backbrnd.png

// Chooses which extra properties DescribeExpected appends and which class the control must cast
// to; List rows get only the common properties.
enum class Kind { Button, Text, Icon, List };

// One row of the start-up table, compared field by field through the two describers.
struct Expected {
    int id;
    const char* name;
    Kind kind;
    // Relative to the dialog, which is why the test also requires the dialog to be the control's
    // direct parent.
    wxPoint position;
    wxSize size;  // texts: wxDefaultSize, they take their label's size
    // Compared only for Text rows; the row for 1011 is replaced at run time.
    const char* label;
    bool enabled;
    wxSize normal, hover, disabled;  // button images; wxDefaultSize when there is none
};

// SizeText turns this into "-1x-1", which never equals the "none" that ImageText writes, so every
// Button row needs real normal and hover sizes.
const wxSize kNone = wxDefaultSize;

// What a person sees when the program starts, control by control.
const Expected kAtStart[] = {
    {1042, "WxMinButton", Kind::Button, {668, 5}, {23, 19}, "", true, {23, 21}, {23, 21}, kNone},
    {1038, "WxCloseButton", Kind::Button, {696, 5}, {23, 19}, "", true, {23, 21}, {23, 21}, kNone},
    {1005,
     "WxButton1",
     Kind::Button,
     {13, 94},
     {135, 28},
     "",
     true,
     {138, 29},
     {138, 29},
     {137, 29}},
    {1020,
     "WxDeleteButton",
     Kind::Button,
     {623, 98},
     {30, 25},
     "",
     true,
     {30, 25},
     {30, 25},
     {30, 25}},
    {1019,
     "WxBitmapButton2",
     Kind::Button,
     {655, 98},
     {30, 25},
     "",
     true,
     {30, 25},
     {30, 25},
     {30, 25}},
    {1021, "WxListCtrl1", Kind::List, {13, 151}, {702, 162}, "", true, kNone, kNone, kNone},
    {1010, "WxButton5", Kind::Button, {20, 318}, {27, 23}, "", true, {27, 23}, {27, 23}, {27, 23}},
    {1011, "WxStaticText1", Kind::Text, {58, 324}, kNone, "", true, kNone, kNone, kNone},
    {1012,
     "WxButton6",
     Kind::Button,
     {599, 318},
     {41, 23},
     "",
     false,
     {41, 23},
     {41, 23},
     {41, 23}},
    {1013,
     "WxButton7",
     Kind::Button,
     {662, 318},
     {41, 23},
     "",
     false,
     {41, 23},
     {41, 23},
     {41, 23}},
    {1031,
     "WxVideoFormatStaticText",
     Kind::Text,
     {88, 497},
     kNone,
     "输出格式:      ",
     true,
     kNone,
     kNone,
     kNone},
    {1037, "WxStaticText4", Kind::Text, {194, 498}, kNone, "AVI", true, kNone, kNone, kNone},
    {1030,
     "WxAudioCodecStaticText",
     Kind::Text,
     {88, 467},
     kNone,
     "音频编码器:     ",
     true,
     kNone,
     kNone,
     kNone},
    {1036,
     "WxAudioCodecStaticText1",
     Kind::Text,
     {194, 467},
     kNone,
     "MP3",
     true,
     kNone,
     kNone,
     kNone},
    {1029,
     "WxVideoCodecStaticText",
     Kind::Text,
     {88, 432},
     kNone,
     "视频编码器:    ",
     true,
     kNone,
     kNone,
     kNone},
    {1035, "WxVideoCodecStatic", Kind::Text, {194, 433}, kNone, "XVID ", true, kNone, kNone, kNone},
    {1028,
     "WxResolutionStaticText",
     Kind::Text,
     {88, 400},
     kNone,
     "视频分辨率:    ",
     true,
     kNone,
     kNone,
     kNone},
    {1034,
     "WxVideoResolutionStatic",
     Kind::Text,
     {194, 401},
     kNone,
     "最优分辨率",
     true,
     kNone,
     kNone,
     kNone},
    {1039, "staticBitmap", Kind::Icon, {20, 557}, {18, 21}, "", false, {18, 21}, kNone, kNone},
    {1040, "", Kind::Text, {45, 556}, kNone, "准备就绪......", true, kNone, kNone, kNone},
    {1041, "", Kind::Text, {405, 556}, kNone, "已用时间: 00:00:00", true, kNone, kNone, kNone},
};

// Gives UTF-8 bytes, so wx labels compare byte by byte with the narrow literals in the table.
std::string S(const wxString& text) { return std::string(text.utf8_str()); }

std::string SizeText(wxSize size) { return std::to_string(size.x) + "x" + std::to_string(size.y); }

// "<state> <w>x<h>" of a button image, or "<state> none".
std::string ImageText(const char* state, const wxBitmap& bitmap) {
    // A bitmap that fails IsOk, meaning no image was set, is written as "none" instead of a size.
    return std::string(state) + " " + (bitmap.IsOk() ? SizeText(bitmap.GetSize()) : "none");
}

// One line per control, so a failure shows exactly which property differs.
std::string Describe(wxWindow* control) {
    // IsThisEnabled reads the control's own flag, not the state it inherits from its parent, so a
    // disabled parent cannot hide a wrong row.
    std::string text =
        std::to_string(control->GetId()) + " \"" + S(control->GetName()) + "\" at " +
        std::to_string(control->GetPosition().x) + "," + std::to_string(control->GetPosition().y) +
        " " + SizeText(control->GetSize()) + (control->IsThisEnabled() ? " enabled" : " disabled");
    // wxDynamicCast returns null for any other class, so each block appends only for a matching
    // control; a list control gets the common part alone.
    if (auto* text_ = wxDynamicCast(control, wxStaticText))
        text += " \"" + S(text_->GetLabel()) + "\"";
    if (auto* button = wxDynamicCast(control, wxBitmapButton)) {
        // The toolkit makes a greyed copy when no disabled image is given: count only ours.
        text += " " + ImageText("normal", button->GetBitmapLabel()) + " " +
                ImageText("hover", button->GetBitmapCurrent());
    }
    // The order of the appended parts (label, button images, icon image) must match
    // DescribeExpected, or equal controls would compare unequal.
    if (auto* icon = wxDynamicCast(control, wxStaticBitmap))
        text += " " + ImageText("image", icon->GetBitmap());
    return text;
}

std::string DescribeExpected(const Expected& e, const std::string& label, wxSize labelSize) {
    // Text rows give no size, so the control's best size for its label is expected. A label with a
    // larger font therefore gets a larger size without any change to the table.
    const wxSize size = e.size == kNone ? labelSize : e.size;
    std::string text = std::to_string(e.id) + " \"" + e.name + "\" at " +
                       std::to_string(e.position.x) + "," + std::to_string(e.position.y) + " " +
                       SizeText(size) + (e.enabled ? " enabled" : " disabled");
    if (e.kind == Kind::Text) text += " \"" + label + "\"";
    // The disabled size is left out here, as in Describe, and is checked on its own further down.
    if (e.kind == Kind::Button)
        text += " " + std::string("normal ") + SizeText(e.normal) + " hover " + SizeText(e.hover);
    if (e.kind == Kind::Icon) text += " image " + SizeText(e.normal);
    return text;
}

class ReelsmithDlgTest : public DialogFixture {};

TEST_F(ReelsmithDlgTest, EveryControlInPlaceAtStart) {
    ReelsmithDlg* dlg = Open(kSourceDir);
    // ASSERT ends the test at once when the skin did not load, since the image sizes in the rows
    // come from the skin.
    ASSERT_TRUE(dlg->HasSkin());
    const wxString home = wxString::FromUTF8(platform::HomeFolder()) + "/";

    // Ids of the table's controls, used afterwards to find any child the table does not list.
    std::vector<int> seen;
    for (const Expected& e : kAtStart) {
        wxWindow* control = dlg->FindWindow(e.id);
        // ASSERT and not EXPECT, because every later line dereferences control.
        ASSERT_NE(control, nullptr) << e.name;
        EXPECT_EQ(control->GetParent(), dlg) << e.name;
        seen.push_back(e.id);
        // The output folder's label shows the user's home folder.
        const std::string label = e.id == ID_WXSTATICTEXT1 ? S(home) : e.label;
        // Passes the control's own best size, so a Text row is measured in the font the control
        // really uses.
        EXPECT_EQ(Describe(control), DescribeExpected(e, label, control->GetBestSize()));
        switch (e.kind) {
            case Kind::Button:
                EXPECT_TRUE(wxDynamicCast(control, wxBitmapButton)) << e.name;
                break;
            case Kind::Text:
                EXPECT_TRUE(wxDynamicCast(control, wxStaticText)) << e.name;
                break;
            case Kind::Icon:
                EXPECT_TRUE(wxDynamicCast(control, wxStaticBitmap)) << e.name;
                break;
            case Kind::List:
                break;
        }
        auto* button = wxDynamicCast(control, wxBitmapButton);
        // Only Button rows that give a disabled size are checked; the minimise and close rows give
        // kNone and are skipped.
        if (button && e.disabled != kNone) {
            EXPECT_EQ(button->GetBitmapDisabled().GetSize(), e.disabled) << e.name;
        }
    }
    // Nothing else on the dialog but the two choosers (top-level windows of their own).
    for (wxWindow* child : dlg->GetChildren()) {
        // Top-level children are skipped, so only controls placed on the dialog itself must appear
        // in seen.
        if (!child->IsTopLevel()) {
            EXPECT_NE(std::find(seen.begin(), seen.end(), child->GetId()), seen.end())
                << "unexpected control " << child->GetId() << " " << S(child->GetName());
        }
    }

    // The same home path with a trailing slash that the label of 1011 is expected to show.
    EXPECT_EQ(dlg->OutputFolder(), home);
    EXPECT_EQ(S(dlg->GetTitle()), "视频转码");
    // These 730 and 580 are also the figures in the centring checks below.
    EXPECT_EQ(dlg->GetSize(), wxSize(730, 580));
    EXPECT_EQ(dlg->GetName(), "dialog");
    EXPECT_FALSE(dlg->HasFlag(wxCAPTION));
    EXPECT_FALSE(dlg->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(dlg->HasFlag(wxSYSTEM_MENU));
    // Centred on its display.
    const wxRect screen = wxDisplay(dlg).GetGeometry();
    // For example, on a 1920-pixel-wide display at x 0, (1920 - 730) / 2 = 595; the tolerance of 1
    // allows for rounding.
    EXPECT_NEAR(dlg->GetPosition().x, screen.x + (screen.width - 730) / 2, 1);
    EXPECT_NEAR(dlg->GetPosition().y, screen.y + (screen.height - 580) / 2, 1);
}

TEST_F(ReelsmithDlgTest, FormatTextsCarryTheirColoursAndFonts) {
    struct Case {
        int id;
        int points;
        bool bold;
    };
    // The captions 1028 to 1031 use 12-point regular type; the values beside them, 1034 to 1037,
    // use 11-point bold.
    const Case cases[] = {{1028, 12, false}, {1029, 12, false}, {1030, 12, false},
                          {1031, 12, false}, {1034, 11, true},  {1035, 11, true},
                          {1036, 11, true},  {1037, 11, true}};
    ReelsmithDlg* dlg = Open(kSourceDir);
    for (const Case& c : cases) {
        wxWindow* text = dlg->FindWindow(c.id);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetForegroundColour(), wxColour(14, 133, 167)) << c.id;
        EXPECT_EQ(text->GetBackgroundColour(), wxColour(247, 248, 250)) << c.id;
        EXPECT_EQ(text->GetFont().GetPointSize(), c.points) << c.id;
        EXPECT_EQ(text->GetFont().GetWeight() == wxFONTWEIGHT_BOLD, c.bold) << c.id;
        EXPECT_EQ(text->GetFont().GetFamily(), wxFONTFAMILY_SWISS) << c.id;
        // The label is measured in its own font: nothing of it is cut off.
        EXPECT_GE(text->GetSize().x, text->GetTextExtent(text->GetLabel()).x) << c.id;
    }
    // The output folder label and the two status texts have backgrounds of their own, different
    // from the format panel's.
    EXPECT_EQ(dlg->FindWindow(1011)->GetBackgroundColour(), wxColour(207, 218, 222));
    EXPECT_EQ(dlg->FindWindow(1040)->GetBackgroundColour(), wxColour(198, 211, 216));
    EXPECT_EQ(dlg->FindWindow(1041)->GetBackgroundColour(), wxColour(198, 211, 216));
}

// Without the skin, or with a skin that cannot be read, the dialog still comes up complete and
// says nothing about it.
TEST_F(ReelsmithDlgTest, OpensWithoutUsableSkin) {
    // CreateTempFileName makes a file to reserve a unique name; that file is removed so the name
    // can be used for a folder.
    const wxString scratch = wxFileName::CreateTempFileName("reelsmith-skin");
    wxRemoveFile(scratch);
    ASSERT_TRUE(wxFileName::Mkdir(scratch + "/image", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    // A file with the skin's name that holds text and not an image, for the broken-skin case.
    std::ofstream(S(scratch + "/image/backbrnd.png")) << "not a picture";

    struct Case {
        const char* what;
        std::string folder;
    };
    // One folder does not exist at all; the other holds only the unreadable image.
    const Case cases[] = {{"no program folder", S(scratch) + "/missing"},
                          {"a broken skin", S(scratch)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogRecorder log;
        ReelsmithDlg* dlg = Open(c.folder);
        // Even without a skin the dialog is shown, and every control from the table stands at its
        // usual position.
        EXPECT_FALSE(dlg->HasSkin());
        EXPECT_TRUE(dlg->IsShown());
        for (const Expected& e : kAtStart) {
            wxWindow* control = dlg->FindWindow(e.id);
            ASSERT_NE(control, nullptr) << e.name;
            EXPECT_EQ(control->GetPosition(), e.position) << e.name;
        }
        EXPECT_TRUE(log.messages.empty()) << log.messages.front();
        // The dialog is destroyed and the test waits until it is gone, so the next case's Open
        // starts with no dialog left.
        dlg->Destroy();
        EXPECT_TRUE(WaitUntilDialogGone());
    }
    wxFileName::Rmdir(scratch, wxPATH_RMDIR_RECURSIVE);
}

TEST_F(ReelsmithDlgTest, PaintsTheSkinWhereNoControlLies) {
    // Other test programs may show their dialogs centred on the same display at the same time:
    // this one goes to the corner and is read only where a centred dialog cannot reach.
    const wxPoint strip(10, 565);  // the status strip left of the status icon
    const wxColour stripColour(198, 211, 216);
    ReelsmithDlg* dlg = Open(kSourceDir);
    // The dialog is moved to the corner before any pixel is read.
    dlg->Move(0, 0);
    wxColour seen;
    // Each round raises, repaints and samples the strip pixel. The lambda returns true only when
    // the pixel matches, so a slow first paint does not fail the test.
    testsupport::RunToolkitUntil([&] {
        dlg->Raise();
        dlg->Refresh();
        dlg->Update();
        seen = ScreenColourAt(dlg, strip);
        return seen == stripColour;
    });
    // Checks the last sample, so a failure reports the colour actually seen.
    EXPECT_EQ(seen, stripColour);
    // The title strip is dark, the format panel light.
    EXPECT_LT(ScreenColourAt(dlg, {300, 12}).Red(), 80);
    // Equal to the background of the format texts, so those labels blend into the panel.
    EXPECT_EQ(ScreenColourAt(dlg, {30, 530}), wxColour(247, 248, 250));
}

TEST_F(ReelsmithDlgTest, ReadyAndBusyStates) {
    struct Row {
        int id;
        bool readyEnabled, busyEnabled;
    };
    // Start (1012) is on when ready only while a row is left to convert.
    const Row rows[] = {{1010, true, false}, {1020, true, false}, {1019, true, false},
                        {1005, true, false}, {1012, true, false}, {1013, false, true},
                        {1038, true, false}, {1042, true, true}};
    ReelsmithDlg* dlg = Open(kSourceDir);
    dlg->SetReadyState(true);
    // With an empty list, the ready state leaves 1012 off; after the task is added, the ready rows
    // expect it on.
    EXPECT_FALSE(dlg->FindWindow(ID_WXBUTTON6)->IsThisEnabled()) << "nothing to convert";
    dlg->TaskListCtrl()->AddTask(new CPartFile("a.avi", "/nowhere/a.avi"));
    struct Step {
        bool ready;
        const char* status;
        Art icon;
    };
    // Busy, ready, busy checks each change in both directions, starting from the ready state set
    // above.
    const Step steps[] = {{false, "正在转换......", Art::StatusBusy},
                          {true, "准备就绪......", Art::StatusReady},
                          {false, "正在转换......", Art::StatusBusy}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.ready ? "ready" : "busy");
        dlg->SetReadyState(step.ready);
        for (const Row& row : rows)
            EXPECT_EQ(dlg->FindWindow(row.id)->IsThisEnabled(),
                      step.ready ? row.readyEnabled : row.busyEnabled)
                << row.id;
        EXPECT_EQ(S(dlg->StatusText()->GetLabel()), step.status);
        EXPECT_TRUE(SamePixels(dlg->StatusIcon()->GetBitmap(), ArtBitmap(step.icon)));
        // Neither state touches the elapsed time.
        EXPECT_EQ(S(dlg->ElapsedTimeText()->GetLabel()), "已用时间: 00:00:00");
    }
}

TEST_F(ReelsmithDlgTest, TimerShowsElapsedTimeUntilTheRunIsOver) {
    ReelsmithDlg* dlg = Open(kSourceDir);
    EXPECT_EQ(dlg->ElapsedTimer().GetId(), ID_ELAPSED_TIMER);
    EXPECT_EQ(dlg->ElapsedTimer().GetOwner(), dlg);
    // The timer id must differ from every control id in kControlTable and from the progress id, so
    // its events cannot be taken for theirs.
    for (const ControlSpec& row : kControlTable) EXPECT_NE(ID_ELAPSED_TIMER, row.id);
    EXPECT_NE(ID_ELAPSED_TIMER, ID_CONVERT_PROGRESS);

    // Saved here and put back at the end, so later tests see the global unchanged.
    const int32_t previousStop = StopRequested;
    StopRequested = 0;  // a run in progress
    // Starts the run 65 seconds ago. At 30 seconds past midnight, for example, 30 - 65 + 86400 =
    // 86365 and % 86400 keeps it, a time on the previous day, inside 0 to 86399.
    dlg->SetStartTime((ReelsmithDlg::LocalSecondsOfDay() - 65 + 86400) % 86400);
    wxTimerEvent tick(dlg->ElapsedTimer());
    dlg->GetEventHandler()->ProcessEvent(tick);
    const std::string shown = S(dlg->ElapsedTimeText()->GetLabel());
    // Either value passes, since a second may go by between setting the start and handling the
    // tick.
    EXPECT_TRUE(shown == "已用时间: 00:01:05" || shown == "已用时间: 00:01:06") << shown;

    StopRequested = 1;  // the run is over: the timer stops, the label keeps its value
    // The timer is started again so that the tick can be seen to stop it.
    dlg->ElapsedTimer().Start(1000);
    // A start an hour back would show 01:00:00 if the label were updated; keeping the old label
    // proves it was not.
    dlg->SetStartTime((ReelsmithDlg::LocalSecondsOfDay() - 3600 + 86400) % 86400);
    dlg->GetEventHandler()->ProcessEvent(tick);
    EXPECT_FALSE(dlg->ElapsedTimer().IsRunning());
    EXPECT_EQ(S(dlg->ElapsedTimeText()->GetLabel()), shown);
    StopRequested = previousStop;
}

// The borderless window moves with the pointer when grabbed by its top strip.
TEST_F(ReelsmithDlgTest, DragsByTheTopStripOnly) {
    struct Case {
        const char* what;
        wxPoint press, release;
        bool buttonDown;
        bool moves;
    };
    // The strip reaches down to row 100, and row 101 is already outside it. Presses on row 0 or
    // column 0 do not drag, and neither does motion after the button is released.
    const Case cases[] = {
        {"title strip", {300, 12}, {340, 42}, true, true},
        {"lowest row of the strip", {200, 100}, {170, 110}, true, true},
        {"first row below the strip", {200, 101}, {260, 131}, true, false},
        {"format panel", {250, 520}, {300, 540}, true, false},
        {"top edge", {300, 0}, {340, 30}, true, false},
        {"left edge", {0, 50}, {40, 70}, true, false},
        {"motion without a button", {300, 12}, {340, 42}, false, false},
    };
    ReelsmithDlg* dlg = Open(kSourceDir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wxPoint before = dlg->GetPosition();
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetPosition(c.press);
        // Marks the left button as held, as a real press would.
        down.m_leftDown = true;
        dlg->GetEventHandler()->ProcessEvent(down);
        if (!c.buttonDown) {  // let go first, then move
            wxMouseEvent up(wxEVT_LEFT_UP);
            up.SetPosition(c.press);
            dlg->GetEventHandler()->ProcessEvent(up);
        }
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetPosition(c.release);
        motion.m_leftDown = c.buttonDown;
        dlg->GetEventHandler()->ProcessEvent(motion);
        // A move is asked of the display at once; its answer comes back as an event.
        EXPECT_TRUE(testsupport::RunToolkitUntilIdle());
        const wxPoint after = dlg->GetPosition();
        if (c.moves)
            EXPECT_EQ(after - before, c.release - c.press);
        else
            EXPECT_EQ(after, before);
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetPosition(c.release);
        dlg->GetEventHandler()->ProcessEvent(up);
        // After each case the capture must be released, so the next case starts free.
        EXPECT_FALSE(dlg->HasCapture());
    }
}

// The close button and the window manager's close both end the dialog.
TEST_F(ReelsmithDlgTest, ClosesFromButtonAndWindowManager) {
    for (bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "close button" : "window manager");
        ReelsmithDlg* dlg = Open(kSourceDir);
        if (byButton) {
            // The click goes through the button's own handler with the button as event object, as
            // a real click would.
            wxCommandEvent click(wxEVT_BUTTON, ID_WXCLOSEBUTTON);
            click.SetEventObject(dlg->FindWindow(ID_WXCLOSEBUTTON));
            dlg->FindWindow(ID_WXCLOSEBUTTON)->GetEventHandler()->ProcessEvent(click);
            // A second request while the first is pending is harmless.
            dlg->Close();
        } else {
            dlg->Close();
        }
        // Both paths must end in the dialog being destroyed, not just hidden.
        EXPECT_TRUE(WaitUntilDialogGone()) << "the dialog is still there";
    }
}

}  // namespace
