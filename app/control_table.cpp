/*
 * Fills the dialog's two data tables: kControlTable, one entry per control in the order the dialog
 * creates them, and kArtTable, one picture per Art value. A control entry names its picture slots
 * by Art value, and those values index kArtTable, so each kArtTable entry must sit at the position
 * of its own Art value, from MinNormal at 0 to AppIcon last. Labels wrapped in wxTRANSLATE stay
 * English here and are translated where they are shown; the format and codec values (AVI, MP3,
 * XVID) read the same in every language. Start, Stop and the status picture begin disabled, every
 * other control enabled.
 */
#include "app/control_table.h"

namespace {

// Short names for the two kinds most entries use; the task list and the status picture spell out
// their own kinds.
constexpr auto kButton = ControlKind::BitmapButton;
// Static texts: the captions, the values, the folder label and the two status texts.
constexpr auto kText = ControlKind::StaticText;
// Both dimensions -1, so the control takes its best size: a static text sizes itself to its label
// as translated, whatever its length in the chosen language.
constexpr Extent kLabelSize{-1, -1};

// Sets no colour, so the toolkit's colours stay, with the default font; used by buttons, the task
// list and the status picture.
constexpr TextStyle kNoStyle{std::nullopt, FontRole::Default, std::nullopt};
// The format panel's captions (Format, Audio, Video, Resolution): the format text colour on the
// panel colour the skin paints behind them, in the 12-point caption font.
constexpr TextStyle kCaption{kFormatTextColour, FontRole::Caption, kFormatPanelColour};
// The same colours as the captions, in the 11-point value font, for the values placed beside them
// at x 194.
constexpr TextStyle kValue{kFormatTextColour, FontRole::Value, kFormatPanelColour};
// The output folder label keeps the toolkit's text colour and takes the folder field's background,
// so it blends with the skin painted behind it.
constexpr TextStyle kOnFolderField{std::nullopt, FontRole::Default, kFolderFieldColour};
// The status text and the elapsed time sit on the status strip's colour with the toolkit's text
// colour.
constexpr TextStyle kOnStatusStrip{std::nullopt, FontRole::Default, kStatusStripColour};

// All three slots None: for controls that show no picture, the static texts and the task list.
constexpr Images kNoImages{Art::None, Art::None, Art::None};

}  // namespace

// clang-format off
const std::array<ControlSpec, 21> kControlTable = {{
    {ID_WXMINBUTTON, "WxMinButton", kButton, {668, 5}, {23, 19}, wxTRANSLATE("Minimize"),
     kNoStyle, {Art::MinNormal, Art::MinHover, Art::None}, true},
    {ID_WXCLOSEBUTTON, "WxCloseButton", kButton, {696, 5}, {23, 19}, wxTRANSLATE("Close"),
     kNoStyle, {Art::CloseNormal, Art::CloseHover, Art::None}, true},
    {ID_WXBUTTON1, "WxButton1", kButton, {13, 94}, {135, 28}, wxTRANSLATE("Add files"),
     kNoStyle, {Art::AddFileNormal, Art::AddFileHover, Art::AddFileDisabled}, true},
    {ID_WXDELETEBUTTON, "WxDeleteButton", kButton, {623, 98}, {30, 25}, wxTRANSLATE("Remove"),
     kNoStyle, {Art::DeleteNormal, Art::DeleteHover, Art::DeleteDisabled}, true},
    {ID_WXBITMAPBUTTON2, "WxBitmapButton2", kButton, {655, 98}, {30, 25}, wxTRANSLATE("Remove all"),
     kNoStyle, {Art::DeleteAllNormal, Art::DeleteAllHover, Art::DeleteAllDisabled}, true},
    {ID_WXLISTCTRL1, "WxListCtrl1", ControlKind::TaskList, {13, 151}, {702, 162}, "", kNoStyle,
     kNoImages, true},
    {ID_WXBUTTON5, "WxButton5", kButton, {20, 318}, {27, 23}, wxTRANSLATE("Output folder"),
     kNoStyle, {Art::FolderNormal, Art::FolderHover, Art::FolderDisabled}, true},
    {ID_WXSTATICTEXT1, "WxStaticText1", kText, {58, 324}, kLabelSize, "", kOnFolderField,
     kNoImages, true},
    {ID_WXBUTTON6, "WxButton6", kButton, {599, 318}, {41, 23}, wxTRANSLATE("Start"),
     kNoStyle, {Art::StartNormal, Art::StartHover, Art::StartDisabled}, false},
    {ID_WXBUTTON7, "WxButton7", kButton, {662, 318}, {41, 23}, wxTRANSLATE("Stop"),
     kNoStyle, {Art::StopNormal, Art::StopHover, Art::StopDisabled}, false},
    {ID_WXVIDEOFORMATSTATICTEXT, "WxVideoFormatStaticText", kText, {88, 497}, kLabelSize,
     wxTRANSLATE("Format:"), kCaption, kNoImages, true},
    {ID_WXSTATICTEXT4, "WxStaticText4", kText, {194, 498}, kLabelSize,
     "AVI", kValue, kNoImages, true},
    {ID_WXAUDIOCODECSTATICTEXT, "WxAudioCodecStaticText", kText, {88, 467}, kLabelSize,
     wxTRANSLATE("Audio:"), kCaption, kNoImages, true},
    {ID_WXAUDIOCODECSTATICTEXT1, "WxAudioCodecStaticText1", kText, {194, 467}, kLabelSize,
     "MP3", kValue, kNoImages, true},
    {ID_WXVIDEOCODECSTATICTEXT, "WxVideoCodecStaticText", kText, {88, 432}, kLabelSize,
     wxTRANSLATE("Video:"), kCaption, kNoImages, true},
    {ID_WXVIDEOCODECSTATIC, "WxVideoCodecStatic", kText, {194, 433}, kLabelSize,
     "XVID ", kValue, kNoImages, true},
    {ID_WXRESOLUTIONSTATICTEXT, "WxResolutionStaticText", kText, {88, 400}, kLabelSize,
     wxTRANSLATE("Resolution:"), kCaption, kNoImages, true},
    {ID_WXVIDEORESOLUTIONSTATIC, "WxVideoResolutionStatic", kText, {194, 401}, kLabelSize,
     wxTRANSLATE("Best resolution"), kValue, kNoImages, true},
    {ID_STATUSBITMAP, "staticBitmap", ControlKind::StaticBitmap, {20, 557}, {18, 21}, "",
     kNoStyle, {Art::StatusReady, Art::None, Art::None}, false},
    {ID_STATUSTEXT, "", kText, {45, 556}, kLabelSize, kReadyStatusLabel, kOnStatusStrip,
     kNoImages, true},
    {ID_ELAPSEDTEXT, "", kText, {405, 556}, kLabelSize, kInitialElapsedLabel, kOnStatusStrip,
     kNoImages, true},
}};
// clang-format on

const std::array<ArtSpec, static_cast<int>(Art::Count)> kArtTable = {{
    {Art::MinNormal, "min_normal", {23, 21}},
    {Art::MinHover, "min_hover", {23, 21}},
    {Art::CloseNormal, "close_normal", {23, 21}},
    {Art::CloseHover, "close_hover", {23, 21}},
    {Art::AddFileNormal, "add_file_normal", {138, 29}, true},
    {Art::AddFileHover, "add_file_hover", {138, 29}, true},
    {Art::AddFileDisabled, "add_file_disabled", {137, 29}, true},
    {Art::DeleteNormal, "delete_normal", {30, 25}},
    {Art::DeleteHover, "delete_hover", {30, 25}},
    {Art::DeleteDisabled, "delete_disabled", {30, 25}},
    {Art::DeleteAllNormal, "delete_all_normal", {30, 25}},
    {Art::DeleteAllHover, "delete_all_hover", {30, 25}},
    {Art::DeleteAllDisabled, "delete_all_disabled", {30, 25}},
    {Art::FolderNormal, "folder_normal", {27, 23}},
    {Art::FolderHover, "folder_hover", {27, 23}},
    {Art::FolderDisabled, "folder_disabled", {27, 23}},
    {Art::StartNormal, "start_normal", {41, 23}, true},
    {Art::StartHover, "start_hover", {41, 23}, true},
    {Art::StartDisabled, "start_disabled", {41, 23}, true},
    {Art::StopNormal, "stop_normal", {41, 23}, true},
    {Art::StopHover, "stop_hover", {41, 23}, true},
    {Art::StopDisabled, "stop_disabled", {41, 23}, true},
    {Art::StatusReady, "status_ready", {18, 21}},
    {Art::StatusBusy, "status_busy", {18, 21}},
    {Art::AppIcon, "app_icon", {32, 32}},
}};
