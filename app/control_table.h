// The main dialog's look as data: every control's identifier, window name, kind, place, size,
// label, colours, font and images, in creation order, plus the colours the skin is painted
// with. The dialog builds itself from this table and the art generator (app/art/) paints the
// skin and the button images from the same places, so the two never drift apart.
// Plain constant data; any thread may read it. Holds no toolkit type, so the generator and
// the tests can use it without a window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <wx/translation.h>

// Identifiers of the dialog's controls.
enum ControlId : int {
    ID_WXBUTTON1 = 1005,
    ID_WXBUTTON5 = 1010,
    ID_WXSTATICTEXT1 = 1011,
    ID_WXBUTTON6 = 1012,
    ID_WXBUTTON7 = 1013,
    ID_WXBITMAPBUTTON2 = 1019,
    ID_WXDELETEBUTTON = 1020,
    ID_WXLISTCTRL1 = 1021,
    ID_WXRESOLUTIONSTATICTEXT = 1028,
    ID_WXVIDEOCODECSTATICTEXT = 1029,
    ID_WXAUDIOCODECSTATICTEXT = 1030,
    ID_WXVIDEOFORMATSTATICTEXT = 1031,
    ID_WXVIDEORESOLUTIONSTATIC = 1034,
    ID_WXVIDEOCODECSTATIC = 1035,
    ID_WXAUDIOCODECSTATICTEXT1 = 1036,
    ID_WXSTATICTEXT4 = 1037,
    ID_WXCLOSEBUTTON = 1038,
    ID_STATUSBITMAP = 1039,
    ID_STATUSTEXT = 1040,
    ID_ELAPSEDTEXT = 1041,
    ID_WXMINBUTTON = 1042,
};

// The compiled-in pictures (app/images/*.xpm). `None` marks an unused image slot.
enum class Art : int {
    None = -1,
    MinNormal,
    MinHover,
    CloseNormal,
    CloseHover,
    AddFileNormal,
    AddFileHover,
    AddFileDisabled,
    DeleteNormal,
    DeleteHover,
    DeleteDisabled,
    DeleteAllNormal,
    DeleteAllHover,
    DeleteAllDisabled,
    FolderNormal,
    FolderHover,
    FolderDisabled,
    StartNormal,
    StartHover,
    StartDisabled,
    StopNormal,
    StopHover,
    StopDisabled,
    StatusReady,
    StatusBusy,
    AppIcon,
    Count
};

struct Rgb {
    uint8_t r, g, b;
};

struct Point {
    int x, y;
};

struct Extent {
    int width, height;  // -1: the control's best size (a static text takes its label's size)
};

enum class ControlKind { BitmapButton, StaticText, StaticBitmap, TaskList };

enum class FontRole { Default, Caption, Value };

// How a static text looks. Applied in this order: foreground colour, font, background colour;
// an unset colour keeps the toolkit's.
struct TextStyle {
    std::optional<Rgb> foreground;
    FontRole font;
    std::optional<Rgb> background;
};

// A button's pictures in its three states; a static bitmap uses `normal` only.
struct Images {
    Art normal, hover, disabled;
};

struct ControlSpec {
    int id;
    const char* name;  // window name
    ControlKind kind;
    Point position;
    Extent size;
    // UTF-8: a static text's text; a button's name, its tooltip and what a screen reader says
    const char* label;
    TextStyle style;
    Images images;
    bool enabledAtStart;
};

constexpr int kDialogWidth = 730;
constexpr int kDialogHeight = 580;

// Colours the labels sit on; the skin paints the same colours behind them.
constexpr Rgb kFormatPanelColour{247, 248, 250};
constexpr Rgb kFormatTextColour{14, 133, 167};
constexpr Rgb kFolderFieldColour{207, 218, 222};
constexpr Rgb kStatusStripColour{198, 211, 216};
// The ring over a skinned button that has the keyboard focus: dark enough to stand out on the
// skin's pale blue and on every button's picture.
constexpr Rgb kFocusRingColour{16, 48, 160};
constexpr int kFocusRingWidth = 2;

// Label fonts: point size, bold or not (family Swiss, normal style, no face name).
constexpr int kCaptionPointSize = 12;
constexpr int kValuePointSize = 11;

// The status texts' labels, English in the code and translated where they are shown (the
// labels of the table too).
constexpr const char* kReadyStatusLabel = wxTRANSLATE("Ready");
constexpr const char* kBusyStatusLabel = wxTRANSLATE("Converting...");
constexpr const char* kInitialElapsedLabel = wxTRANSLATE("Elapsed time: 00:00:00");
// What the status line says when Start finds no output folder and cannot make it; the folder
// and the reason follow.
constexpr const char* kNoOutputFolderStatus = wxTRANSLATE("Cannot create the output folder: ");
// The questions asked before a click loses work.
constexpr const char* kStopAndCloseQuestion = wxTRANSLATE("Converting. Stop and quit?");
constexpr const char* kRemoveAllQuestion =
    wxTRANSLATE("Some files are not converted yet. Remove them all?");

// The file chooser's filter, as the add-file command offers it: the same English names in
// every language.
constexpr const char* kSourceFileWildcard =
    "All Files (*.*)|*.*|Windows Media Files (*.wmv;*.asf)|*.wmv;*.asf|AVI Files (*.avi;*.mp4)|"
    "*.avi;*.mp4|RealMedia Files (*.rm;*.rmvb)|*.rm;*.rmvb|MPEG Files (*.mpg;*.mpeg;*dat)|"
    "*.mpg;*.mpeg;*dat|Flash Video (*.flv)|*.flv";

// A compiled-in picture: its file under app/images/ ("<name>.xpm", array "<name>_xpm") and
// its size in pixels. A captioned picture carries painted words, so it also comes in English
// ("<name>_en.xpm"); the others are the same in every language.
struct ArtSpec {
    Art art;
    const char* name;
    Extent size;
    bool captioned = false;
};

// Every picture, indexed by Art.
extern const std::array<ArtSpec, static_cast<int>(Art::Count)> kArtTable;

// Every control in creation order.
extern const std::array<ControlSpec, 21> kControlTable;
