// Opens the main dialog, waits until it is painted, and saves what the screen shows of it as a
// PNG: the way to look at the artwork in place. Run under a display, e.g.
//   xvfb-run -a -s "-screen 0 1024x768x24" build/bin/reelsmith-screenshot shot.png [busy]
// It speaks the locale's language (LANGUAGE=en for English). What software centres show is
// desktop/screenshot.png, the English window (HOME=/tmp LANG=en_US.UTF-8 LANGUAGE=en
// xvfb-run ...), and for Chinese readers desktop/screenshot_zh_CN.png, the program's own
// Chinese window (HOME=/tmp LANG=C xvfb-run ...).
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include "app/control_table.h"
#include "app/reelsmith_dlg.h"
#include "jobs/toolkit_messages.h"
#include "platform/ui_language.h"

namespace {

class ScreenshotApp : public wxApp {
public:
    bool OnInit() override {
        output_ = argc > 1 ? argv[1] : wxString("screenshot.png");
        busy_ = argc > 2 && argv[2] == "busy";
        // The locale's language, as the program takes it (LANGUAGE=en for the English window).
        UseWindowLanguage(platform::ChooseUiLanguage(), platform::CatalogFolder());
        dialog_ = new ReelsmithDlg(nullptr, 1, "Reelsmith");
        SetTopWindow(dialog_);
        dialog_->Show(true);
        if (busy_) dialog_->SetReadyState(false);
        // The keyboard in the task list, as after a click there: no focus ring on a button.
        if (wxWindow* list = dialog_->FindWindow(ID_WXLISTCTRL1)) list->SetFocus();
        CallAfter([this] { wxTheApp->Yield(); });
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Shoot(); });
        timer_.StartOnce(1500);
        return true;
    }

private:
    void Shoot() {
        const wxRect area = dialog_->GetScreenRect();
        wxBitmap picture(area.width, area.height, 24);
        {
            wxScreenDC screen;
            wxMemoryDC memory(picture);
            memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
        }
        wxImage::AddHandler(new wxPNGHandler);
        wxImage image = picture.ConvertToImage();
        // Optional: a region enlarged three times, to judge the pixels, e.g. "zoom=590,300,140,50".
        if (const char* zoom = getenv("SHOT_ZOOM")) {
            int x = 0, y = 0, w = 0, h = 0;
            if (sscanf(zoom, "%d,%d,%d,%d", &x, &y, &w, &h) == 4)
                image = image.GetSubImage(wxRect(x, y, w, h)).Scale(w * 3, h * 3);
        }
        image.SaveFile(output_, wxBITMAP_TYPE_PNG);
        if (getenv("SHOT_DEBUG"))
            for (wxWindow* w : dialog_->GetChildren())
                printf("%d %s pos %d,%d size %dx%d best %dx%d\n", w->GetId(),
                       (const char*)w->GetName().utf8_str(), w->GetPosition().x, w->GetPosition().y,
                       w->GetSize().x, w->GetSize().y, w->GetBestSize().x, w->GetBestSize().y);
        dialog_->Close(true);
    }

    wxString output_;
    bool busy_ = false;
    ReelsmithDlg* dialog_ = nullptr;
    wxTimer timer_;
};

}  // namespace

wxIMPLEMENT_APP(ScreenshotApp);
