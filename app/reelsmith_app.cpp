#include "app/reelsmith_app.h"

#include "app/reelsmith_dlg.h"

bool ReelsmithDlgApp::OnInit() {
    // No caption, no border, no system menu: the skin draws the window's own title strip.
    auto* dialog = new ReelsmithDlg(nullptr, 1, "Reelsmith", wxDefaultPosition, wxDefaultSize,
                                    wxDIALOG_NO_PARENT, "dialog");
    SetTopWindow(dialog);
    dialog->Show(true);
    return true;
}
