#include "app/reelsmith_app.h"

#include "app/reelsmith_dlg.h"

bool ReelsmithDlgApp::OnInit() {
    // No caption, no border, no system menu: the skin draws the window's own title strip.
    auto* dialog = new ReelsmithDlg(nullptr, 1, "Reelsmith", wxDefaultPosition, wxDefaultSize,
                                    wxDIALOG_NO_PARENT, "dialog");
    SetTopWindow(dialog);
    dialog->Show(true);
    // Files named on the command line are added as if chosen one after another.
    wxArrayString files;
    for (int i = 1; i < argc; ++i) files.Add(argv[i]);
    if (!files.empty()) dialog->AddFilesWhenShown(files);
    return true;
}
