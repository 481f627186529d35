// The application object: creates and shows the main dialog; the program ends when the dialog
// is destroyed. GUI thread.
#pragma once

#include <wx/app.h>

class ReelsmithDlgApp : public wxApp {
public:
    bool OnInit() override;
};

wxDECLARE_APP(ReelsmithDlgApp);
