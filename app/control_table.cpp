#include "app/control_table.h"

namespace {

constexpr Extent kLabelSize{-1, -1};
constexpr Rgb kNoColour{0, 0, 0};

constexpr ControlSpec Button(int id, const char* name, Point at, Extent size, Art normal, Art hover,
                             Art disabled, bool enabled = true) {
    return {id,    name,      ControlKind::BitmapButton,
            at,    size,      "",
            false, kNoColour, FontRole::Default,
            false, kNoColour, normal,
            hover, disabled,  enabled};
}

constexpr ControlSpec FormatText(int id, const char* name, Point at, const char* label,
                                 FontRole font) {
    return {id,
            name,
            ControlKind::StaticText,
            at,
            kLabelSize,
            label,
            true,
            kFormatTextColour,
            font,
            true,
            kFormatPanelColour,
            Art::None,
            Art::None,
            Art::None,
            true};
}

constexpr ControlSpec PlainText(int id, const char* name, Point at, const char* label,
                                Rgb background) {
    return {id,        name,       ControlKind::StaticText,
            at,        kLabelSize, label,
            false,     kNoColour,  FontRole::Default,
            true,      background, Art::None,
            Art::None, Art::None,  true};
}

}  // namespace

const std::array<ControlSpec, 21> kControlTable = {{
    Button(ID_WXMINBUTTON, "WxMinButton", {668, 5}, {23, 19}, Art::MinNormal, Art::MinHover,
           Art::None),
    Button(ID_WXCLOSEBUTTON, "WxCloseButton", {696, 5}, {23, 19}, Art::CloseNormal, Art::CloseHover,
           Art::None),
    Button(ID_WXBUTTON1, "WxButton1", {13, 94}, {135, 28}, Art::AddFileNormal, Art::AddFileHover,
           Art::AddFileDisabled),
    Button(ID_WXDELETEBUTTON, "WxDeleteButton", {623, 98}, {30, 25}, Art::DeleteNormal,
           Art::DeleteHover, Art::DeleteDisabled),
    Button(ID_WXBITMAPBUTTON2, "WxBitmapButton2", {655, 98}, {30, 25}, Art::DeleteAllNormal,
           Art::DeleteAllHover, Art::DeleteAllDisabled),
    {ID_WXLISTCTRL1,
     "WxListCtrl1",
     ControlKind::TaskList,
     {13, 151},
     {702, 162},
     "",
     false,
     kNoColour,
     FontRole::Default,
     false,
     kNoColour,
     Art::None,
     Art::None,
     Art::None,
     true},
    Button(ID_WXBUTTON5, "WxButton5", {20, 318}, {27, 23}, Art::FolderNormal, Art::FolderHover,
           Art::FolderDisabled),
    PlainText(ID_WXSTATICTEXT1, "WxStaticText1", {58, 324}, "", kFolderFieldColour),
    Button(ID_WXBUTTON6, "WxButton6", {599, 318}, {41, 23}, Art::StartNormal, Art::StartHover,
           Art::StartDisabled, false),
    Button(ID_WXBUTTON7, "WxButton7", {662, 318}, {41, 23}, Art::StopNormal, Art::StopHover,
           Art::StopDisabled, false),
    FormatText(ID_WXVIDEOFORMATSTATICTEXT, "WxVideoFormatStaticText", {88, 497},
               "输出格式:      ", FontRole::Caption),
    FormatText(ID_WXSTATICTEXT4, "WxStaticText4", {194, 498}, "AVI", FontRole::Value),
    FormatText(ID_WXAUDIOCODECSTATICTEXT, "WxAudioCodecStaticText", {88, 467},
               "音频编码器:     ", FontRole::Caption),
    FormatText(ID_WXAUDIOCODECSTATICTEXT1, "WxAudioCodecStaticText1", {194, 467}, "MP3",
               FontRole::Value),
    FormatText(ID_WXVIDEOCODECSTATICTEXT, "WxVideoCodecStaticText", {88, 432},
               "视频编码器:    ", FontRole::Caption),
    FormatText(ID_WXVIDEOCODECSTATIC, "WxVideoCodecStatic", {194, 433}, "XVID ", FontRole::Value),
    FormatText(ID_WXRESOLUTIONSTATICTEXT, "WxResolutionStaticText", {88, 400},
               "视频分辨率:    ", FontRole::Caption),
    FormatText(ID_WXVIDEORESOLUTIONSTATIC, "WxVideoResolutionStatic", {194, 401}, "最优分辨率",
               FontRole::Value),
    {ID_STATUSBITMAP,
     "staticBitmap",
     ControlKind::StaticBitmap,
     {20, 557},
     {18, 21},
     "",
     false,
     kNoColour,
     FontRole::Default,
     false,
     kNoColour,
     Art::StatusReady,
     Art::None,
     Art::None,
     false},
    PlainText(ID_STATUSTEXT, "", {45, 556}, kReadyStatusLabel, kStatusStripColour),
    PlainText(ID_ELAPSEDTEXT, "", {405, 556}, kInitialElapsedLabel, kStatusStripColour),
}};

const std::array<ArtSpec, static_cast<int>(Art::Count)> kArtTable = {{
    {Art::MinNormal, "min_normal", {23, 21}},
    {Art::MinHover, "min_hover", {23, 21}},
    {Art::CloseNormal, "close_normal", {23, 21}},
    {Art::CloseHover, "close_hover", {23, 21}},
    {Art::AddFileNormal, "add_file_normal", {138, 29}},
    {Art::AddFileHover, "add_file_hover", {138, 29}},
    {Art::AddFileDisabled, "add_file_disabled", {137, 29}},
    {Art::DeleteNormal, "delete_normal", {30, 25}},
    {Art::DeleteHover, "delete_hover", {30, 25}},
    {Art::DeleteDisabled, "delete_disabled", {30, 25}},
    {Art::DeleteAllNormal, "delete_all_normal", {30, 25}},
    {Art::DeleteAllHover, "delete_all_hover", {30, 25}},
    {Art::DeleteAllDisabled, "delete_all_disabled", {30, 25}},
    {Art::FolderNormal, "folder_normal", {27, 23}},
    {Art::FolderHover, "folder_hover", {27, 23}},
    {Art::FolderDisabled, "folder_disabled", {27, 23}},
    {Art::StartNormal, "start_normal", {41, 23}},
    {Art::StartHover, "start_hover", {41, 23}},
    {Art::StartDisabled, "start_disabled", {41, 23}},
    {Art::StopNormal, "stop_normal", {41, 23}},
    {Art::StopHover, "stop_hover", {41, 23}},
    {Art::StopDisabled, "stop_disabled", {41, 23}},
    {Art::StatusReady, "status_ready", {18, 21}},
    {Art::StatusBusy, "status_busy", {18, 21}},
    {Art::AppIcon, "app_icon", {32, 32}},
}};

const ControlSpec* FindControlSpec(int id) {
    for (const auto& spec : kControlTable)
        if (spec.id == id) return &spec;
    return nullptr;
}
