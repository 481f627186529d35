// Paints the main dialog's artwork: the skin image/backbrnd.png (730 x 580) with its words in
// Chinese and image/backbrnd_en.png with them in English, and the compiled-in
// pictures app/images/<name>.xpm (buttons in their states, status icons, program icon; the
// captioned buttons also with English words, <name>_en.xpm), and
// the program's icon for the desktop: desktop/icons/<size>/reelsmith.png at every size the
// menu uses and desktop/icons/reelsmith.svg, the same drawing as vector shapes.
//
// Run it once after changing the look, from the repository root, and commit what it writes:
//   cmake --build build --target reelsmith-art && xvfb-run -a build/bin/reelsmith-art .
// It needs a display (the toolkit draws text through the desktop's fonts), a CJK font
// (fonts-wqy-zenhei) for the Chinese texts and DejaVu Sans Condensed (fonts-dejavu-extra), in
// which the English captions fit their buttons beside their glyphs; it refuses to paint a
// caption wider than the room its button has for it. Places and sizes
// come from app/control_table.h, so every button is painted on exactly the piece of skin it covers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/quantize.h>
#include <wx/wx.h>

#include "app/control_table.h"

namespace {

// Paints every piece of the program's look with wxWidgets' graphics context and writes it out: one
// skin PNG per entry of kSkins, one XPM source array per row of kArtTable, and the desktop icons
// as PNGs and SVG. The drawing helpers all take a wxGraphicsContext obtained from a Canvas, whose
// picture is complete only after Finish. ArtApp::OnRun drives the run: for each language it paints
// and saves the skin first, then paints each picture with PaintArt, lays it with Over on the piece
// of that skin PlaceOf finds for it, and hands the result to WriteXpm. Uncaptioned pictures are
// written only for the first entry, and the first failure ends the run with status 1.
constexpr const char* kCjkFaceName = "WenQuanYi Zen Hei";
// A constexpr char pointer is kept beside the wxString because ButtonCaptions::face is a plain
// const char* set in the kSkins aggregate.
const wxString kCjkFace = kCjkFaceName;
const wxString kLatinFace = "DejaVu Sans";

// Alpha defaults to 255, so a colour given without it is fully opaque; the four-argument form
// gives the translucent whites and fills used for gloss and highlights.
wxColour C(int r, int g, int b, int a = 255) { return wxColour(r, g, b, a); }
// Turns the colours shared with app/control_table.h into wxColour, so the skin paints the same
// values the running window uses for its panels and fields.
wxColour C(Rgb rgb) { return wxColour(rgb.r, rgb.g, rgb.b); }

// A transparent picture to draw on with antialiasing; the drawing lands in `image` when the
// canvas goes away.
class Canvas {
public:
    // Every pixel starts as alpha 0 and black. Antialiased edges are then blended against
    // transparency, and untouched pixels become the None colour in WriteXpm or show the skin in
    // Over.
    Canvas(int width, int height) : image_(width, height) {
        image_.InitAlpha();
        std::fill_n(image_.GetAlpha(), width * height, 0);
        std::fill_n(image_.GetData(), width * height * 3, 0);
        // The context draws into image_, but the pixels are only written back when the context is
        // destroyed, which is why Finish resets gc_ before returning the image.
        gc_.reset(wxGraphicsContext::Create(image_));
        gc_->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    }
    // Valid only until Finish is called; after that gc_ is null.
    wxGraphicsContext& gc() { return *gc_; }
    // Destroying the context flushes the drawing into image_. Calling Finish is the only way to
    // get a finished picture, and the returned image is a wxImage handle to the same data.
    wxImage Finish() {
        gc_.reset();
        return image_;
    }

private:
    wxImage image_;
    std::unique_ptr<wxGraphicsContext> gc_;
};

void FillRect(wxGraphicsContext& gc, double x, double y, double w, double h, const wxColour& c) {
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(c));
    gc.DrawRectangle(x, y, w, h);
}

// The gradient always runs from the top edge (y) to the bottom edge (y + h), whatever the radius.
// The default border, wxTransparentColour, has alpha 0, so no outline is stroked unless a visible
// colour is passed.
void VerticalGradient(wxGraphicsContext& gc, double x, double y, double w, double h,
                      const wxColour& top, const wxColour& bottom, double radius = 0,
                      const wxColour& border = wxTransparentColour) {
    gc.SetBrush(gc.CreateLinearGradientBrush(x, y, x, y + h, top, bottom));
    if (border.IsOk() && border.Alpha() > 0)
        gc.SetPen(wxPen(border, 1));
    else
        gc.SetPen(*wxTRANSPARENT_PEN);
    if (radius > 0)
        gc.DrawRoundedRectangle(x, y, w, h, radius);
    else
        gc.DrawRectangle(x, y, w, h);
}

void Line(wxGraphicsContext& gc, double x1, double y1, double x2, double y2, const wxColour& c,
          double width = 1) {
    wxPen pen(c, 1);
    // Round caps let the short strokes of the glyphs, such as the minus bar and the clock hands,
    // end softly at fractional coordinates.
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(c).Width(width).Cap(wxCAP_ROUND)));
    gc.StrokeLine(x1, y1, x2, y2);
}

void SetFont(wxGraphicsContext& gc, double pixels, bool bold, const wxColour& c,
             const wxString& face = kCjkFace) {
    // The size is passed in pixels, not points, so the text height stays the same whatever the
    // display's DPI.
    gc.SetFont(gc.CreateFont(pixels, face, bold ? wxFONTFLAG_BOLD : wxFONTFLAG_DEFAULT, c));
}

// Texts here are UTF-8, whatever the C locale says.
double TextWidth(wxGraphicsContext& gc, const char* text) {
    double w = 0, h = 0;
    // The extent is measured with the font currently set on gc, so SetFont must come first, or the
    // width belongs to the previous font.
    gc.GetTextExtent(wxString::FromUTF8(text), &w, &h);
    return w;
}

// Draws `text` with its box's vertical middle at `middleY`.
void Text(wxGraphicsContext& gc, const char* text, double x, double middleY) {
    double w = 0, h = 0;
    wxString s = wxString::FromUTF8(text);
    gc.GetTextExtent(s, &w, &h);
    // Drawing starts at the top of the text box. Subtracting half the measured height puts the
    // box's middle on middleY; for example, a 20-pixel-high box at middleY 15.5 starts at y 5.5.
    gc.DrawText(s, x, middleY - h / 2);
}

void CentredText(wxGraphicsContext& gc, const char* text, double left, double right,
                 double middleY) {
    // The left edge is left plus half the spare room. With left 46, right 122 and a 60-pixel
    // caption, it is 46 + (76 - 60) / 2 = 54. A caption wider than the range starts left of
    // `left`, which is why PillButton checks the width before calling this.
    Text(gc, text, left + (right - left - TextWidth(gc, text)) / 2, middleY);
}

// ---- icons, drawn into a box of the given size at (x, y) ----

void DrawAppIcon(wxGraphicsContext& gc, double x, double y, double s) {
    // The icon is laid out on a 32-unit grid that k scales to the box. At s = 19 (the title strip)
    // k is about 0.59; at 256 it is 8. AppIconSvg repeats these same coordinates and colours, so a
    // change here must be made there too.
    double k = s / 32;
    VerticalGradient(gc, x + 1 * k, y + 1 * k, 30 * k, 30 * k, C(52, 178, 216), C(12, 104, 142),
                     7 * k, C(8, 80, 110));
    // film strip
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(C(255, 255, 255, 235)));
    gc.DrawRoundedRectangle(x + 6 * k, y + 8 * k, 20 * k, 16 * k, 2 * k);
    gc.SetBrush(wxBrush(C(18, 120, 160)));
    // Four sprocket holes along the top and four along the bottom of the strip, 4.6 units apart,
    // starting at x 8, 12.6, 17.2 and 21.8.
    for (int i = 0; i < 4; ++i) {
        gc.DrawRectangle(x + (8 + i * 4.6) * k, y + 9.5 * k, 2.4 * k, 2 * k);
        gc.DrawRectangle(x + (8 + i * 4.6) * k, y + 20.5 * k, 2.4 * k, 2 * k);
    }
    wxGraphicsPath play = gc.CreatePath();
    play.MoveToPoint(x + 13.5 * k, y + 12.5 * k);
    play.AddLineToPoint(x + 20 * k, y + 16 * k);
    play.AddLineToPoint(x + 13.5 * k, y + 19.5 * k);
    play.CloseSubpath();
    gc.SetBrush(wxBrush(C(236, 120, 40)));
    gc.FillPath(play);
}

void DrawFolderIcon(wxGraphicsContext& gc, double x, double y) {  // 16 x 13
    gc.SetPen(wxPen(C(176, 122, 20), 1));
    // The back of the folder, with its tab between x 6 and 7.5, gets its own gradient over the
    // full 13-pixel height. The front flap, drawn next, uses a lighter gradient from y + 5 and
    // covers the back's lower part.
    gc.SetBrush(gc.CreateLinearGradientBrush(x, y, x, y + 13, C(250, 210, 100), C(232, 168, 40)));
    wxGraphicsPath back = gc.CreatePath();
    back.MoveToPoint(x + 0.5, y + 1.5);
    back.AddLineToPoint(x + 6, y + 1.5);
    back.AddLineToPoint(x + 7.5, y + 3.5);
    back.AddLineToPoint(x + 15.5, y + 3.5);
    back.AddLineToPoint(x + 15.5, y + 12.5);
    back.AddLineToPoint(x + 0.5, y + 12.5);
    back.CloseSubpath();
    gc.DrawPath(back);
    gc.SetBrush(
        gc.CreateLinearGradientBrush(x, y + 5, x, y + 13, C(255, 226, 130), C(242, 186, 60)));
    wxGraphicsPath front = gc.CreatePath();
    front.MoveToPoint(x + 0.5, y + 12.5);
    front.AddLineToPoint(x + 2.5, y + 5.5);
    // The flap's top-right corner is at x + 17, one pixel past the back's right edge, so the open
    // front leans out beyond the back.
    front.AddLineToPoint(x + 17, y + 5.5);
    front.AddLineToPoint(x + 15.5, y + 12.5);
    front.CloseSubpath();
    gc.DrawPath(front);
}

void DrawRemoveOneIcon(wxGraphicsContext& gc, double x, double y) {  // about 18 x 17
    // a task sheet with rows, and a red minus badge
    gc.SetPen(wxPen(C(92, 120, 132), 1));
    gc.SetBrush(wxBrush(C(255, 255, 255)));
    gc.DrawRoundedRectangle(x + 0.5, y + 0.5, 12, 14, 1.5);
    // Four rows 2.6 pixels apart, from y + 4 to about y + 11.8, stand for the task lines on the
    // sheet.
    for (int i = 0; i < 4; ++i)
        Line(gc, x + 3, y + 4 + i * 2.6, x + 10, y + 4 + i * 2.6, C(120, 150, 162));
    gc.SetPen(wxPen(C(170, 40, 30), 1));
    gc.SetBrush(gc.CreateLinearGradientBrush(x, y + 7, x, y + 17, C(240, 96, 80), C(204, 50, 36)));
    // The badge sits over the sheet's lower-right corner and is drawn after the rows, so it covers
    // them there.
    gc.DrawEllipse(x + 8.5, y + 7.5, 9, 9);
    Line(gc, x + 10.8, y + 12, x + 15.2, y + 12, C(255, 255, 255), 1.6);
}

void DrawRemoveAllIcon(wxGraphicsContext& gc, double x, double y) {  // about 14 x 17
    // a waste bin
    wxColour ink = C(70, 96, 108);
    gc.SetPen(wxPen(ink, 1));
    gc.SetBrush(
        gc.CreateLinearGradientBrush(x, y + 4, x + 14, y + 4, C(226, 236, 240), C(176, 196, 204)));
    wxGraphicsPath bin = gc.CreatePath();
    bin.MoveToPoint(x + 2, y + 4.5);
    bin.AddLineToPoint(x + 12, y + 4.5);
    bin.AddLineToPoint(x + 11, y + 16.5);
    bin.AddLineToPoint(x + 3, y + 16.5);
    bin.CloseSubpath();
    gc.DrawPath(bin);
    // Three ribs, each slightly slanted so that they follow the bin's taper from the 10-pixel top
    // to the 8-pixel bottom.
    for (int i = 0; i < 3; ++i)
        Line(gc, x + 4.6 + i * 2.4, y + 7, x + 4.8 + i * 2.2, y + 14.5, ink, 0.9);
    gc.SetBrush(wxBrush(C(210, 60, 46)));
    gc.SetPen(wxPen(C(160, 40, 30), 1));
    // The lid and its handle are drawn last, so they sit on top of the bin's upper edge.
    gc.DrawRoundedRectangle(x + 0.5, y + 2, 13, 2.5, 1);
    gc.DrawRoundedRectangle(x + 5, y + 0.2, 4, 2, 0.8);
}

void DrawCheckBadge(wxGraphicsContext& gc, double cx, double cy, double r) {
    gc.SetPen(wxPen(C(30, 120, 44), 1));
    gc.SetBrush(
        gc.CreateLinearGradientBrush(cx, cy - r, cx, cy + r, C(110, 206, 96), C(44, 150, 60)));
    gc.DrawEllipse(cx - r, cy - r, 2 * r, 2 * r);
    wxGraphicsPath tick = gc.CreatePath();
    // The tick's points are fractions of r, so it scales with the badge; at r = 7.5 it runs from
    // about (cx - 3.75, cy) down to (cx - 0.9, cy + 3.15) and up to (cx + 3.9, cy - 2.85).
    tick.MoveToPoint(cx - r * 0.5, cy + r * 0.02);
    tick.AddLineToPoint(cx - r * 0.12, cy + r * 0.42);
    tick.AddLineToPoint(cx + r * 0.52, cy - r * 0.38);
    gc.SetPen(
        gc.CreatePen(wxGraphicsPenInfo(*wxWHITE).Width(1.8).Cap(wxCAP_ROUND).Join(wxJOIN_ROUND)));
    gc.StrokePath(tick);
}

void DrawClockBadge(wxGraphicsContext& gc, double cx, double cy, double r) {
    gc.SetPen(wxPen(C(180, 96, 10), 1));
    gc.SetBrush(
        gc.CreateLinearGradientBrush(cx, cy - r, cx, cy + r, C(255, 190, 70), C(232, 120, 20)));
    gc.DrawEllipse(cx - r, cy - r, 2 * r, 2 * r);
    // Two hands from the centre: one pointing straight up at 0.62 r, one to the lower right, as on
    // a clock face.
    Line(gc, cx, cy, cx, cy - r * 0.62, *wxWHITE, 1.6);
    Line(gc, cx, cy, cx + r * 0.5, cy + r * 0.2, *wxWHITE, 1.6);
}

// Small glyphs of the output panel's rows, 18 x 18.
void DrawResolutionGlyph(wxGraphicsContext& gc, double x, double y, const wxColour& c) {
    gc.SetPen(wxPen(c, 1));
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    gc.DrawRoundedRectangle(x + 1.5, y + 3.5, 15, 11, 1.5);
    Line(gc, x + 4, y + 6, x + 8, y + 6, c, 1.3);
    Line(gc, x + 4, y + 6, x + 4, y + 9, c, 1.3);
    Line(gc, x + 14, y + 12, x + 10, y + 12, c, 1.3);
    Line(gc, x + 14, y + 12, x + 14, y + 9, c, 1.3);
}

void DrawFilmGlyph(wxGraphicsContext& gc, double x, double y, const wxColour& c) {
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(c));
    gc.DrawRoundedRectangle(x + 1, y + 3, 16, 12, 1.5);
    // The holes and the window in the middle are filled with the format panel's own colour. On
    // that panel they look punched through the glyph, not painted on it.
    gc.SetBrush(wxBrush(C(kFormatPanelColour)));
    for (int i = 0; i < 4; ++i) {
        gc.DrawRectangle(x + 2.6 + i * 3.7, y + 4.2, 2, 1.6);
        gc.DrawRectangle(x + 2.6 + i * 3.7, y + 12.2, 2, 1.6);
    }
    gc.DrawRectangle(x + 4, y + 7, 10, 4);
}

void DrawNoteGlyph(wxGraphicsContext& gc, double x, double y, const wxColour& c) {
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(c));
    gc.DrawEllipse(x + 2, y + 11, 6, 5);
    gc.DrawEllipse(x + 10, y + 9, 6, 5);
    Line(gc, x + 7.4, y + 13, x + 7.4, y + 3.5, c, 1.4);
    Line(gc, x + 15.4, y + 11, x + 15.4, y + 1.5, c, 1.4);
    // The wider stroke joins the two stems into the beamed pair of notes.
    Line(gc, x + 7.4, y + 3.5, x + 15.4, y + 1.5, c, 2.4);
}

void DrawDocGlyph(wxGraphicsContext& gc, double x, double y, const wxColour& c) {
    gc.SetPen(wxPen(c, 1));
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    wxGraphicsPath doc = gc.CreatePath();
    doc.MoveToPoint(x + 3.5, y + 1.5);
    doc.AddLineToPoint(x + 11, y + 1.5);
    doc.AddLineToPoint(x + 14.5, y + 5);
    doc.AddLineToPoint(x + 14.5, y + 16.5);
    doc.AddLineToPoint(x + 3.5, y + 16.5);
    doc.CloseSubpath();
    gc.StrokePath(doc);
    // The 6.5-pixel Latin face keeps the three letters inside the sheet's 12-pixel-wide body,
    // between x + 3 and x + 15.
    SetFont(gc, 6.5, true, c, kLatinFace);
    CentredText(gc, "AVI", x + 3, x + 15, y + 10.5);
}

// ---- the skin ----

struct SkinColours {
    // Colours shared by several parts of the skin; accent follows the format text colour of
    // app/control_table.h.
    wxColour frame = C(10, 72, 98);
    wxColour titleTop = C(26, 128, 166), titleBottom = C(12, 92, 126);
    wxColour panelBorder = C(192, 208, 215);
    wxColour ink = C(44, 66, 76), softInk = C(104, 124, 133);
    wxColour accent = C(kFormatTextColour);
};

// The captions of the pill buttons in one language, in a face and sizes that fit them.
struct ButtonCaptions {
    // A font face name, passed to wxString::FromUTF8 when the caption is drawn.
    const char* face;
    const char* addFiles;
    // The pixel sizes are chosen per language: the English Start and Stop use 11 against the
    // Chinese 12, so that they fit the room PillButton checks.
    double addFilesPixels;
    const char* start;
    const char* stop;
    double startStopPixels;
};

// The words painted on the skin and its buttons, in one language.
struct SkinWords {
    const char* file;           // under image/
    // Appended to each captioned picture's name; the first language uses an empty suffix, so its
    // pictures keep the bare names.
    const char* pictureSuffix;  // of the captioned buttons' pictures under app/images/
    const char* title;
    const char* headline;
    const char* kinds;
    const char* addHint;
    const char* listCaption;
    const char* listColumns;
    const char* folderHint;
    const char* formatCaption;
    const char* formatHint;
    struct Fact {
        const char* what;
        const char* value;
    } facts[5];
    ButtonCaptions buttons;
};

// The program's own words (the window under a Chinese locale and under C), and the English
// ones, which the window takes under any other locale (see ReelsmithDlg::LoadSkin).
const SkinWords kSkins[] = {
    {"backbrnd.png",
     "",
     "视频转码",
     "把常见视频转换成小巧的 AVI 文件",
     "支持 WMV · ASF · AVI · MP4 · RM · RMVB · MPEG · DAT · FLV, 一次添加, 依次转换",
     "添加视频文件后, 点击「开始」依次转换列表中的任务",
     "任务列表",
     "文件名 · 播放时长 · 画面尺寸 · 转换进度",
     "输出目录",
     "输出格式",
     "固定的转换配置, 适合手机和便携播放器",
     {{"画面", "不超过 480 × 320, 4:3 显示比例"},
      {"帧率", "不超过每秒 15 帧"},
      {"视频", "XviD MPEG-4, 高画质量化"},
      {"音频", "MP3 立体声, 沿用原采样率"},
      {"文件", "与源文件同名, 存入输出目录"}},
     {kCjkFaceName, "添加文件", 15, "开始", "停止", 12}},
    {"backbrnd_en.png",
     "_en",
     "Video Converter",
     "Turn everyday videos into small AVI files",
     "WMV · ASF · AVI · MP4 · RM · RMVB · MPEG · DAT · FLV: add them all, convert in turn",
     "Add video files, then press Start to convert the list in turn",
     "Tasks",
     "name · playing time · picture size · progress",
     "output folder",
     "Output format",
     "one fixed profile, for phones and portable players",
     {{"Picture", "at most 480 × 320, 4:3 aspect"},
      {"Rate", "at most 15 frames a second"},
      {"Video", "XviD MPEG-4, high quality"},
      {"Sound", "MP3 stereo, the source's sample rate"},
      {"File", "the source's name, in the output folder"}},
     {"DejaVu Sans Condensed", "Add files", 15, "Start", "Stop", 11}},
};

// Coordinates are absolute skin pixels. The panels, fields and status strip must line up with the
// controls placed from app/control_table.h, so moving a shape here means checking the table's
// positions too.
wxImage PaintSkin(const SkinWords& words) {
    SkinColours k;
    Canvas canvas(kDialogWidth, kDialogHeight);
    wxGraphicsContext& gc = canvas.gc();
    const int W = kDialogWidth, H = kDialogHeight;

    // The first fill covers the whole canvas with an opaque gradient. Every pixel is therefore
    // opaque, which makes dropping the alpha at the end harmless.
    VerticalGradient(gc, 0, 0, W, H, C(236, 242, 245), C(222, 231, 236));

    // Title strip: the drag handle, the program's title, room for minimise and close.
    VerticalGradient(gc, 0, 0, W, 31, k.titleTop, k.titleBottom);
    FillRect(gc, 0, 0, W, 1, C(70, 160, 196));
    FillRect(gc, 0, 30, W, 1, C(8, 64, 88));
    DrawAppIcon(gc, 9, 6, 19);
    SetFont(gc, 17, true, *wxWHITE);
    Text(gc, words.title, 36, 15.5);
    // The Latin name is placed 10 pixels after the measured end of the title, so it follows titles
    // of any length in either language.
    double titleEnd = 36 + TextWidth(gc, words.title);
    SetFont(gc, 13, false, C(178, 222, 238), kLatinFace);
    Text(gc, "Reelsmith", titleEnd + 10, 16);

    // Banner under the title.
    VerticalGradient(gc, 0, 31, W, 57, C(250, 252, 253), C(230, 239, 243));
    FillRect(gc, 0, 87, W, 1, C(206, 219, 225));
    // 22-pixel bold headline centred on y 50, and the list of kinds at 14 pixels centred on y 74,
    // both inside the banner that runs from y 31 to 88.
    SetFont(gc, 22, true, k.accent);
    Text(gc, words.headline, 20, 50);
    SetFont(gc, 14, false, k.softInk);
    Text(gc, words.kinds, 21, 74);
    // film strip -> arrow -> AVI sheet
    {
        double fx = 520, fy = 42;
        VerticalGradient(gc, fx, fy, 92, 34, C(64, 82, 92), C(36, 50, 58), 3);
        gc.SetBrush(wxBrush(C(236, 242, 245)));
        gc.SetPen(*wxTRANSPARENT_PEN);
        // Nine holes along each edge of the 92-pixel strip, 9.8 pixels apart, from fx + 4 to about
        // fx + 82.
        for (int i = 0; i < 9; ++i) {
            gc.DrawRoundedRectangle(fx + 4 + i * 9.8, fy + 3, 5, 3.5, 1);
            gc.DrawRoundedRectangle(fx + 4 + i * 9.8, fy + 27.5, 5, 3.5, 1);
        }
        const wxColour frames[3][2] = {{C(120, 196, 230), C(60, 140, 190)},
                                       {C(250, 200, 110), C(226, 130, 60)},
                                       {C(150, 214, 140), C(70, 160, 90)}};
        // Three coloured frames, 25 pixels wide and 28.5 apart, fill the strip between its two
        // rows of holes.
        for (int i = 0; i < 3; ++i)
            VerticalGradient(gc, fx + 5 + i * 28.5, fy + 9, 25, 16, frames[i][0], frames[i][1],
                             1.5);
        gc.SetPen(
            gc.CreatePen(wxGraphicsPenInfo(k.accent).Width(3).Cap(wxCAP_ROUND).Join(wxJOIN_ROUND)));
        // The second MoveToPoint starts a new subpath, so one stroke draws the shaft and the head
        // without joining them.
        wxGraphicsPath arrow = gc.CreatePath();
        arrow.MoveToPoint(623, 59);
        arrow.AddLineToPoint(648, 59);
        arrow.MoveToPoint(641, 52);
        arrow.AddLineToPoint(649, 59);
        arrow.AddLineToPoint(641, 66);
        gc.StrokePath(arrow);
        // the result: an AVI sheet
        double dx = 662, dy = 37;
        gc.SetPen(wxPen(C(150, 172, 182), 1));
        gc.SetBrush(wxBrush(*wxWHITE));
        wxGraphicsPath sheet = gc.CreatePath();
        sheet.MoveToPoint(dx + 0.5, dy + 0.5);
        sheet.AddLineToPoint(dx + 24, dy + 0.5);
        sheet.AddLineToPoint(dx + 34.5, dy + 11);
        sheet.AddLineToPoint(dx + 34.5, dy + 44.5);
        sheet.AddLineToPoint(dx + 0.5, dy + 44.5);
        sheet.CloseSubpath();
        gc.DrawPath(sheet);
        // The AVI label starts four pixels left of the sheet, so it sticks out beyond the sheet's
        // left edge.
        VerticalGradient(gc, dx - 4, dy + 22, 34, 14, C(38, 160, 200), C(14, 118, 158), 2);
        SetFont(gc, 10, true, *wxWHITE, kLatinFace);
        CentredText(gc, "AVI", dx - 4, dx + 30, dy + 29);
    }

    // Panel of the task list: the toolbar, the list, the output folder row.
    gc.SetPen(wxPen(k.panelBorder, 1));
    gc.SetBrush(wxBrush(C(252, 253, 254)));
    // The half-pixel offsets put the 1-pixel border in the middle of a pixel row, so it draws
    // crisp rather than smeared over two rows.
    gc.DrawRoundedRectangle(6.5, 90.5, W - 13, 258, 6);
    SetFont(gc, 14, false, k.softInk);
    Text(gc, words.addHint, 160, 108.5);
    SetFont(gc, 16, true, k.ink);
    Text(gc, words.listCaption, 15, 139);
    // The column names follow the caption 14 pixels after its measured end, so both languages stay
    // spaced the same whatever the caption's width.
    const double listCaptionEnd = 15 + TextWidth(gc, words.listCaption);
    SetFont(gc, 14, false, k.softInk);
    Text(gc, words.listColumns, listCaptionEnd + 14, 139.5);
    gc.SetPen(wxPen(k.panelBorder, 1));
    gc.SetBrush(wxBrush(*wxWHITE));
    // The white list area from y 150.5 to 313.5, where the running window shows its task list.
    gc.DrawRectangle(12.5, 150.5, 703, 163);
    // output folder field behind the folder label
    gc.SetPen(wxPen(C(186, 202, 209), 1));
    gc.SetBrush(wxBrush(C(kFolderFieldColour)));
    // The field is filled with kFolderFieldColour, the colour the window itself uses for that
    // field, so the control laid over it blends in.
    gc.DrawRoundedRectangle(51.5, 318.5, 540, 23, 3);
    SetFont(gc, 12, false, C(122, 140, 148));
    {
        double w = TextWidth(gc, words.folderHint);
        // Right-aligned to x 586, five pixels inside the field's right edge at 591.5, so the hint
        // ends at the same place in both languages.
        Text(gc, words.folderHint, 586 - w, 330);
    }

    // Panel of the output format.
    gc.SetPen(wxPen(k.panelBorder, 1));
    gc.SetBrush(wxBrush(C(kFormatPanelColour)));
    gc.DrawRoundedRectangle(6.5, 354.5, W - 13, 184, 6);
    SetFont(gc, 18, true, k.accent);
    Text(gc, words.formatCaption, 22, 374);
    const double formatCaptionEnd = 22 + TextWidth(gc, words.formatCaption);
    SetFont(gc, 14, false, k.softInk);
    Text(gc, words.formatHint, formatCaptionEnd + 14, 375);
    FillRect(gc, 18, 391, W - 36, 1, C(224, 231, 235));
    // Middles of the four glyph rows. Each glyph is 18 × 18, so it is placed at its row's middle
    // minus 9.
    const double rowMiddles[] = {410, 442, 477, 507};
    DrawResolutionGlyph(gc, 60, rowMiddles[0] - 9, k.accent);
    DrawFilmGlyph(gc, 60, rowMiddles[1] - 9, k.accent);
    DrawNoteGlyph(gc, 60, rowMiddles[2] - 9, k.accent);
    DrawDocGlyph(gc, 60, rowMiddles[3] - 9, k.accent);
    FillRect(gc, 352, 402, 1, 120, C(220, 228, 232));
    const SkinWords::Fact* facts = words.facts;
    // Five fact rows, 24 pixels apart, centred on y 412, 436, 460, 484 and 508, to the right of
    // the divider at x 352.
    for (int i = 0; i < 5; ++i) {
        double middle = 412 + i * 24;
        SetFont(gc, 15, true, k.accent);
        Text(gc, facts[i].what, 372, middle);
        // Each value starts 14 pixels after its label's measured width, so the labels' different
        // lengths need no fixed column.
        const double valueLeft = 372 + TextWidth(gc, facts[i].what) + 14;
        SetFont(gc, 15, false, k.softInk);
        Text(gc, facts[i].value, valueLeft, middle);
    }

    // Status strip.
    FillRect(gc, 0, 546, W, 34, C(kStatusStripColour));
    // A dark line over a light one, at the top of the strip and again as the divider at x 392,
    // gives an etched edge.
    FillRect(gc, 0, 545, W, 1, C(168, 186, 194));
    FillRect(gc, 0, 546, W, 1, C(222, 231, 235));
    FillRect(gc, 392, 553, 1, 21, C(168, 186, 194));
    FillRect(gc, 393, 553, 1, 21, C(222, 231, 235));

    // Window frame.
    gc.SetPen(wxPen(k.frame, 1));
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    gc.DrawRectangle(0.5, 0.5, W - 1, H - 1);

    // The skin is saved as an opaque PNG; the pictures laid on it in Over read these same pixels.
    wxImage skin = canvas.Finish();
    skin.ClearAlpha();
    return skin;
}

// ---- the pictures ----

// `art` over `background`, both of art's size.
wxImage Over(const wxImage& background, const wxImage& art) {
    // Only art's size is walked. The background must be at least that big, which holds for the
    // pieces ArtApp cuts out with the picture's own size.
    wxImage out = background.Copy();
    if (out.HasAlpha()) out.ClearAlpha();
    const unsigned char* a = art.GetAlpha();
    const unsigned char* src = art.GetData();
    unsigned char* dst = out.GetData();
    for (int i = 0; i < art.GetWidth() * art.GetHeight(); ++i) {
        // A picture without alpha counts as fully opaque and replaces the background outright.
        double alpha = a ? a[i] / 255.0 : 1.0;
        for (int c = 0; c < 3; ++c)
            dst[i * 3 + c] = static_cast<unsigned char>(
                std::lround(src[i * 3 + c] * alpha + dst[i * 3 + c] * (1 - alpha)));
    }
    // The result carries no alpha, so WriteXpm finds no transparent pixels in a picture that went
    // through here.
    return out;
}

// The same picture, faded to grey: how a command that cannot be used now looks.
wxImage Disabled(const wxImage& art) {
    // PillButton returns an invalid image when its caption does not fit. Passing it on unchanged
    // lets ArtApp report the failure by the picture's name.
    if (!art.IsOk()) return art;  // a caption that did not fit
    wxImage out = art.Copy();
    unsigned char* d = out.GetData();
    unsigned char* a = out.GetAlpha();
    for (int i = 0; i < out.GetWidth() * out.GetHeight(); ++i) {
        // The luma weights turn the colour into a grey, which is then mixed 45% with 55% of a
        // light grey at 214. White becomes 232 (blue 236) and black 117 (blue 121), so contrast
        // falls to about a third.
        double grey = 0.299 * d[i * 3] + 0.587 * d[i * 3 + 1] + 0.114 * d[i * 3 + 2];
        double faded = grey * 0.45 + 214 * 0.55;
        d[i * 3] = d[i * 3 + 1] = static_cast<unsigned char>(faded);
        d[i * 3 + 2] = static_cast<unsigned char>(std::min(255.0, faded + 4));
        // The alpha is kept at 85%. Because Disabled runs before Over, more of the skin shows
        // through a disabled button's face and edges.
        if (a) a[i] = static_cast<unsigned char>(a[i] * 0.85);
    }
    return out;
}

enum class Look { Normal, Hover };

struct PillColours {
    wxColour top, bottom, border;
};

// A coloured push button with an icon at the left and a caption between captionLeft and
// captionRight; no picture when the caption does not fit there.
wxImage PillButton(Extent size, Extent face, const PillColours& colours, const char* captionFace,
                   const char* caption, double captionPixels,
                   const std::function<void(wxGraphicsContext&)>& icon, double captionLeft,
                   double captionRight) {
    // `size` is the picture and `face` the drawn pill. The add button's face is fixed at 135 × 28,
    // which can be smaller than its picture, and the rest stays transparent.
    Canvas canvas(size.width, size.height);
    wxGraphicsContext& gc = canvas.gc();
    VerticalGradient(gc, 0.5, 0.5, face.width - 1, face.height - 1, colours.top, colours.bottom, 4,
                     colours.border);
    // gloss on the upper half
    gc.SetPen(*wxTRANSPARENT_PEN);
    // A white gradient fading from alpha 70 to 10 over the upper half of the face, one pixel
    // inside the border.
    gc.SetBrush(gc.CreateLinearGradientBrush(0, 1, 0, face.height / 2.0, C(255, 255, 255, 70),
                                             C(255, 255, 255, 10)));
    gc.DrawRoundedRectangle(1.5, 1.5, face.width - 3, face.height / 2.0 - 1, 3);
    icon(gc);
    SetFont(gc, captionPixels, true, *wxWHITE, wxString::FromUTF8(captionFace));
    // The check runs with the caption's own font and before anything is written, so the empty
    // image signals that this language's words need a smaller size or narrower face.
    if (TextWidth(gc, caption) > captionRight - captionLeft) return wxImage();
    CentredText(gc, caption, captionLeft, captionRight, face.height / 2.0);
    return canvas.Finish();
}

// A light square tool button around an icon.
wxImage ToolButton(Extent size, Look look, const std::function<void(wxGraphicsContext&)>& icon) {
    Canvas canvas(size.width, size.height);
    wxGraphicsContext& gc = canvas.gc();
    // Hover differs only in a lighter, bluer gradient and a stronger border; the icon is drawn the
    // same on both looks.
    if (look == Look::Hover)
        VerticalGradient(gc, 0.5, 0.5, size.width - 1, size.height - 1, C(246, 252, 254),
                         C(204, 230, 240), 4, C(30, 140, 180));
    else
        VerticalGradient(gc, 0.5, 0.5, size.width - 1, size.height - 1, C(255, 255, 255),
                         C(228, 236, 240), 4, C(170, 192, 201));
    icon(gc);
    return canvas.Finish();
}

// Minimise and close on the title strip: a glyph, with a highlight under the pointer.
wxImage CaptionButton(Extent size, Look look, bool close) {
    Canvas canvas(size.width, size.height);
    wxGraphicsContext& gc = canvas.gc();
    const double h = 19;  // the button shows the upper 19 rows
    if (look == Look::Hover) {
        gc.SetPen(*wxTRANSPARENT_PEN);
        // Close turns solid red under the pointer, while minimise gets only a faint white wash.
        gc.SetBrush(close ? wxBrush(C(224, 68, 52)) : wxBrush(C(255, 255, 255, 60)));
        gc.DrawRoundedRectangle(0, 0, size.width, h, 3);
    }
    double cx = size.width / 2.0, cy = h / 2.0;
    if (close) {
        Line(gc, cx - 4.5, cy - 4.5, cx + 4.5, cy + 4.5, *wxWHITE, 1.8);
        Line(gc, cx + 4.5, cy - 4.5, cx - 4.5, cy + 4.5, *wxWHITE, 1.8);
    } else {
        // The minimise bar sits 3.5 pixels below the middle of the 19 rows, like a window's
        // minimise glyph.
        Line(gc, cx - 5, cy + 3.5, cx + 5, cy + 3.5, *wxWHITE, 2);
    }
    return canvas.Finish();
}

wxImage StatusIcon(Extent size, bool busy) {
    Canvas canvas(size.width, size.height);
    // The two badges share place and radius, so swapping between them at run time does not shift
    // the icon.
    if (busy)
        DrawClockBadge(canvas.gc(), size.width / 2.0, size.height / 2.0, 7.5);
    else
        DrawCheckBadge(canvas.gc(), size.width / 2.0, size.height / 2.0, 7.5);
    return canvas.Finish();
}

wxImage AppIcon(Extent size) {
    Canvas canvas(size.width, size.height);
    // The width is used as the box side, so a non-square Extent draws the icon to its width.
    DrawAppIcon(canvas.gc(), 0, 0, size.width);
    return canvas.Finish();
}

void PlayGlyph(wxGraphicsContext& gc, double x, double middle) {
    wxGraphicsPath p = gc.CreatePath();
    // A 7-pixel-wide, 9-pixel-high triangle whose tip is at x + 7. With x = 5 it ends at 12, where
    // the Start caption's room begins.
    p.MoveToPoint(x, middle - 4.5);
    p.AddLineToPoint(x + 7, middle);
    p.AddLineToPoint(x, middle + 4.5);
    p.CloseSubpath();
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(*wxWHITE);
    gc.FillPath(p);
}

void StopGlyph(wxGraphicsContext& gc, double x, double middle) {
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(*wxWHITE);
    // 7 × 7 square, the same width as PlayGlyph, so Start and Stop leave the same room for their
    // captions.
    gc.DrawRoundedRectangle(x, middle - 3.5, 7, 7, 1);
}

void AddGlyph(wxGraphicsContext& gc, double cx, double cy) {
    gc.SetPen(wxPen(*wxWHITE, 1));
    gc.SetBrush(wxBrush(C(255, 255, 255, 50)));
    // A 16-pixel ring with a faint white fill, with the plus drawn on top.
    gc.DrawEllipse(cx - 8, cy - 8, 16, 16);
    Line(gc, cx - 4, cy, cx + 4, cy, *wxWHITE, 1.8);
    Line(gc, cx, cy - 4, cx, cy + 4, *wxWHITE, 1.8);
}

const PillColours kTealNormal{C(44, 166, 206), C(14, 116, 156), C(9, 92, 126)};
const PillColours kTealHover{C(70, 190, 228), C(26, 140, 182), C(9, 92, 126)};
const PillColours kGreenNormal{C(96, 190, 96), C(46, 140, 58), C(34, 110, 44)};
const PillColours kGreenHover{C(124, 212, 120), C(62, 162, 74), C(34, 110, 44)};
const PillColours kRedNormal{C(238, 108, 86), C(196, 56, 42), C(150, 40, 30)};
const PillColours kRedHover{C(250, 134, 112), C(218, 74, 58), C(150, 40, 30)};

// The picture of `art` with the captions of `words`, before it is laid on the skin.
wxImage PaintArt(Art art, Extent size, const ButtonCaptions& words) {
    // Hover and Normal share the shapes and differ only in colours; each Disabled state is its
    // Normal picture put through Disabled.
    switch (art) {
        case Art::MinNormal:
            return CaptionButton(size, Look::Normal, false);
        case Art::MinHover:
            return CaptionButton(size, Look::Hover, false);
        case Art::CloseNormal:
            return CaptionButton(size, Look::Normal, true);
        case Art::CloseHover:
            return CaptionButton(size, Look::Hover, true);
        case Art::AddFileNormal:
        case Art::AddFileHover:
        case Art::AddFileDisabled: {
            // Glyph centred at (34, 14); the caption gets x 46 to 122 of the 135 × 28 face.
            wxImage img = PillButton(
                size, {135, 28}, art == Art::AddFileHover ? kTealHover : kTealNormal, words.face,
                words.addFiles, words.addFilesPixels,
                [](wxGraphicsContext& gc) { AddGlyph(gc, 34, 14); }, 46, 122);
            return art == Art::AddFileDisabled ? Disabled(img) : img;
        }
        case Art::DeleteNormal:
        case Art::DeleteHover:
        case Art::DeleteDisabled: {
            // The tool buttons take the icon's offset inside the button picture, set here per
            // icon.
            wxImage img = ToolButton(size, art == Art::DeleteHover ? Look::Hover : Look::Normal,
                                     [](wxGraphicsContext& gc) { DrawRemoveOneIcon(gc, 6, 4); });
            return art == Art::DeleteDisabled ? Disabled(img) : img;
        }
        case Art::DeleteAllNormal:
        case Art::DeleteAllHover:
        case Art::DeleteAllDisabled: {
            wxImage img = ToolButton(size, art == Art::DeleteAllHover ? Look::Hover : Look::Normal,
                                     [](wxGraphicsContext& gc) { DrawRemoveAllIcon(gc, 8, 4); });
            return art == Art::DeleteAllDisabled ? Disabled(img) : img;
        }
        case Art::FolderNormal:
        case Art::FolderHover:
        case Art::FolderDisabled: {
            wxImage img = ToolButton(size, art == Art::FolderHover ? Look::Hover : Look::Normal,
                                     [](wxGraphicsContext& gc) { DrawFolderIcon(gc, 5, 5); });
            return art == Art::FolderDisabled ? Disabled(img) : img;
        }
        case Art::StartNormal:
        case Art::StartHover:
        case Art::StartDisabled: {
            // The face fills the whole picture. The caption runs from x 12, right after the play
            // glyph that starts at 5, to two pixels short of the right edge.
            wxImage img = PillButton(
                size, size, art == Art::StartHover ? kGreenHover : kGreenNormal, words.face,
                words.start, words.startStopPixels,
                [&](wxGraphicsContext& gc) { PlayGlyph(gc, 5, size.height / 2.0); }, 12,
                size.width - 2);
            return art == Art::StartDisabled ? Disabled(img) : img;
        }
        case Art::StopNormal:
        case Art::StopHover:
        case Art::StopDisabled: {
            wxImage img = PillButton(
                size, size, art == Art::StopHover ? kRedHover : kRedNormal, words.face, words.stop,
                words.startStopPixels,
                [&](wxGraphicsContext& gc) { StopGlyph(gc, 5, size.height / 2.0); }, 12,
                size.width - 2);
            return art == Art::StopDisabled ? Disabled(img) : img;
        }
        case Art::StatusReady:
            return StatusIcon(size, false);
        case Art::StatusBusy:
            return StatusIcon(size, true);
        case Art::AppIcon:
            return AppIcon(size);
        // Any other value of Art gets a black opaque picture of its size.
        default:
            return wxImage(size.width, size.height);
    }
}

// Where on the skin `art` is shown, or false for a picture that is not laid on the skin.
bool PlaceOf(Art art, Point* at) {
    // The status icon swaps between busy and ready in one place, so busy takes ready's position.
    if (art == Art::StatusBusy) art = Art::StatusReady;  // the status icon swaps between the two
    // The first row whose normal, hover or disabled picture is this art gives the position.
    for (const auto& row : kControlTable) {
        const Images& images = row.images;
        if (images.normal == art || images.hover == art || images.disabled == art) {
            *at = row.position;
            return true;
        }
    }
    return false;
}

// ---- XPM output ----

const char kXpmChars[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.#+@$%&*=-;:>,<'/!~^`|";

// Writes `picture` as a C array named <name>_xpm, two characters per pixel. Pixels with alpha
// under 128 become the None colour, and every other pixel keeps its colour with no alpha.
bool WriteXpm(const wxImage& picture, const std::string& path, const std::string& name) {
    wxImage image = picture.Copy();
    std::vector<bool> transparent(image.GetWidth() * image.GetHeight(), false);
    if (image.HasAlpha()) {
        // The mask is read from the copy before its alpha is dropped; after ClearAlpha only this
        // vector remembers which pixels were clear.
        for (size_t i = 0; i < transparent.size(); ++i) transparent[i] = image.GetAlpha()[i] < 128;
        // Edges: lay the half-covered pixels on the title colour they mostly show on.
        image.ClearAlpha();
    }
    auto key = [&](int i) {
        const unsigned char* d = image.GetData() + i * 3;
        // Packs a pixel into 0xRRGGBB; the same value is printed as the palette entry's #RRGGBB.
        return (d[0] << 16) | (d[1] << 8) | d[2];
    };
    const int count = image.GetWidth() * image.GetHeight();
    // Sorted by key, so palette indices follow ascending RGB order, which keeps the output the
    // same from run to run.
    std::map<int, int> colours;
    for (int i = 0; i < count; ++i)
        if (!transparent[i]) colours[key(i)] = 0;
    // One palette slot is kept for None whenever the picture had alpha, even if no pixel ends up
    // transparent. After ClearAlpha, the copy no longer has alpha, so picture.HasAlpha() is what
    // decides.
    const int limit = 256 - (image.HasAlpha() || picture.HasAlpha() ? 1 : 0);
    if (static_cast<int>(colours.size()) > limit) {
        wxImage reduced;
        // Reduces to at most `limit` colours, then rebuilds the colour set from the reduced
        // pixels; the transparency mask still comes from the original alpha.
        wxQuantize::Quantize(image, reduced, limit, nullptr, wxQUANTIZE_FILL_DESTINATION_IMAGE);
        image = reduced;
        colours.clear();
        for (int i = 0; i < count; ++i)
            if (!transparent[i]) colours[key(i)] = 0;
    }
    const int base = sizeof(kXpmChars) - 1;
    // index / base picks the first character and index % base the second; with the table's 84
    // characters, index 85 becomes "bb".
    auto code = [&](int index) {
        return std::string{kXpmChars[index / base], kXpmChars[index % base]};
    };
    int next = 0;
    for (auto& entry : colours) entry.second = next++;
    const bool anyTransparent = std::count(transparent.begin(), transparent.end(), true) > 0;
    // None takes the index one past the last opaque colour, so its code never clashes with a
    // palette entry.
    const int transparentIndex = next;

    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return false;
    std::fprintf(out, "/* XPM */\n/* Made by app/art/make_art.cpp; change the look there. */\n");
    std::fprintf(out, "static const char* const %s_xpm[] = {\n", name.c_str());
    // XPM header: width, height, number of colours (plus one when None is used), and two
    // characters per pixel.
    std::fprintf(out, "\"%d %d %d 2\",\n", image.GetWidth(), image.GetHeight(),
                 static_cast<int>(colours.size()) + (anyTransparent ? 1 : 0));
    for (const auto& entry : colours)
        std::fprintf(out, "\"%s c #%06X\",\n", code(entry.second).c_str(), entry.first);
    if (anyTransparent) std::fprintf(out, "\"%s c None\",\n", code(transparentIndex).c_str());
    for (int y = 0; y < image.GetHeight(); ++y) {
        std::string row;
        for (int x = 0; x < image.GetWidth(); ++x) {
            int i = y * image.GetWidth() + x;
            // Transparent pixels use the None code. Every other key was put in colours above, so
            // the lookup finds its index.
            row += code(transparent[i] ? transparentIndex : colours[key(i)]);
        }
        // Each row ends with a comma except the last, which closes the array with "};".
        std::fprintf(out, "\"%s\"%s\n", row.c_str(), y + 1 < image.GetHeight() ? "," : "};");
    }
    return std::fclose(out) == 0;
}

// The program icon of DrawAppIcon as SVG, in the same 32-unit box, for the scalable icon.
std::string AppIconSvg() {
    // A 256-pixel canvas over the same 32-unit viewBox DrawAppIcon uses. The hex colours and the
    // 0.92 opacity are DrawAppIcon's C() values and its alpha of 235 written out.
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- Made by app/art/make_art.cpp; change the look there. -->\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
        "viewBox=\"0 0 32 32\">\n"
        "  <defs>\n"
        "    <linearGradient id=\"face\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"31\" "
        "gradientUnits=\"userSpaceOnUse\">\n"
        "      <stop offset=\"0\" stop-color=\"#34B2D8\"/>\n"
        "      <stop offset=\"1\" stop-color=\"#0C688E\"/>\n"
        "    </linearGradient>\n"
        "  </defs>\n"
        "  <rect x=\"1\" y=\"1\" width=\"30\" height=\"30\" rx=\"7\" fill=\"url(#face)\" "
        "stroke=\"#08506E\" stroke-width=\"1\"/>\n"
        "  <rect x=\"6\" y=\"8\" width=\"20\" height=\"16\" rx=\"2\" fill=\"#FFFFFF\" "
        "fill-opacity=\"0.92\"/>\n";
    char hole[160];
    // The same eight sprocket holes as DrawAppIcon: four columns 4.6 apart, each in the top row at
    // 9.5 and the bottom row at 20.5.
    for (int i = 0; i < 4; ++i) {
        for (double top : {9.5, 20.5}) {
            std::snprintf(hole, sizeof hole,
                          "  <rect x=\"%.1f\" y=\"%.1f\" width=\"2.4\" height=\"2\" "
                          "fill=\"#1278A0\"/>\n",
                          8 + i * 4.6, top);
            svg += hole;
        }
    }
    svg += "  <path d=\"M13.5 12.5 L20 16 L13.5 19.5 Z\" fill=\"#EC7828\"/>\n</svg>\n";
    return svg;
}

// The desktop icons: the program icon drawn afresh at every size, so each is sharp.
bool WriteDesktopIcons(const std::string& root) {
    // Each size is drawn anew at its own scale rather than scaled from one picture; the PNGs keep
    // their alpha, since they are not laid on the skin.
    for (int size : {16, 32, 48, 128, 256}) {
        const std::string folder = root + "/desktop/icons/" + std::to_string(size);
        // wxPATH_MKDIR_FULL creates the missing parents, so a fresh checkout without desktop/icons
        // still works.
        if (!wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) return false;
        if (!AppIcon(Extent{size, size}).SaveFile(folder + "/reelsmith.png", wxBITMAP_TYPE_PNG))
            return false;
    }
    FILE* out = std::fopen((root + "/desktop/icons/reelsmith.svg").c_str(), "w");
    if (!out) return false;
    const std::string svg = AppIconSvg();
    std::fwrite(svg.data(), 1, svg.size(), out);
    return std::fclose(out) == 0;
}

class ArtApp : public wxApp {
public:
    // Returning true without creating a window lets wxWidgets go on to OnRun, where all the work
    // happens; OnRun's return value becomes the exit status.
    bool OnInit() override { return true; }
    int OnRun() override {
        // The repository root, from the first argument or else the current directory; every output
        // path is built under it.
        std::string root = argc > 1 ? std::string(argv[1].utf8_str()) : ".";
        // The PNG handler must be registered before the skin, the sheet or the desktop icons are
        // saved as PNG.
        wxImage::AddHandler(new wxPNGHandler);
        // Optional: every picture enlarged on one sheet, to judge them side by side.
        const char* sheetPath = std::getenv("ART_SHEET");
        // A black sheet 560 pixels wide. Each picture is pasted at three times its size, and a new
        // row starts 100 pixels lower when the next one would cross the right edge.
        wxImage sheet(560, 40 * 3 * 14, true);
        int sheetX = 0, sheetY = 0;
        for (const SkinWords& words : kSkins) {
            const wxImage skin = PaintSkin(words);
            const std::string skinPath = root + "/image/" + words.file;
            // The skin is saved before its pictures, so a picture that fails to fit leaves this
            // language's new skin already written.
            if (!skin.SaveFile(skinPath, wxBITMAP_TYPE_PNG)) {
                std::fprintf(stderr, "cannot write %s\n", skinPath.c_str());
                return 1;
            }
            const bool ownWords = &words == &kSkins[0];
            for (const auto& row : kArtTable) {
                // Uncaptioned pictures are written only with the first entry's words and empty
                // suffix.
                if (!ownWords && !row.captioned) continue;  // the same in every language
                // Each picture is laid on the piece of its language's skin that it covers.
                wxImage art = PaintArt(row.art, row.size, words.buttons);
                if (!art.IsOk()) {
                    std::fprintf(stderr, "the caption of %s%s does not fit its button\n", row.name,
                                 words.pictureSuffix);
                    return 1;
                }
                Point at;
                // Pictures laid on the skin lose their transparency by being blended onto the
                // exact pixels they cover. Pictures without a place, such as the desktop-only app
                // icon, keep their alpha for WriteXpm.
                if (PlaceOf(row.art, &at)) {
                    wxImage under =
                        skin.GetSubImage(wxRect(at.x, at.y, row.size.width, row.size.height));
                    art = Over(under, art);
                }
                if (sheetPath) {
                    wxImage big = art.Copy();
                    // Alpha is dropped before pasting, so translucent pictures show on the sheet
                    // as their raw colour data, not over a background.
                    if (big.HasAlpha()) big.ClearAlpha();
                    big.Rescale(row.size.width * 3, row.size.height * 3);
                    if (sheetX + big.GetWidth() > sheet.GetWidth()) sheetX = 0, sheetY += 100;
                    sheet.Paste(big, sheetX, sheetY);
                    sheetX += big.GetWidth() + 10;
                }
                // The captioned pictures of the later language get its suffix, such as _en, in
                // both the file name and the array name.
                const std::string name = std::string(row.name) + words.pictureSuffix;
                const std::string path = root + "/app/images/" + name + ".xpm";
                if (!WriteXpm(art, path, name)) {
                    std::fprintf(stderr, "cannot write %s\n", path.c_str());
                    return 1;
                }
            }
        }
        if (sheetPath) sheet.SaveFile(sheetPath, wxBITMAP_TYPE_PNG);
        // The desktop icons are written once, after both languages, since they carry no words.
        if (!WriteDesktopIcons(root)) {
            std::fprintf(stderr, "cannot write the icons under %s/desktop/icons\n", root.c_str());
            return 1;
        }
        return 0;
    }
};

}  // namespace

wxIMPLEMENT_APP(ArtApp);
