#include "app/reelsmith_app.h"

#include <wx/dialog.h>

bool ReelsmithDlgApp::OnInit() {
    auto* dialog = new wxDialog(nullptr, 1, "Reelsmith", wxDefaultPosition, wxSize(730, 580),
                                wxDIALOG_NO_PARENT, "dialog");
    SetTopWindow(dialog);
    dialog->Show(true);
    return true;
}
