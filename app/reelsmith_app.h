// The application object: creates and shows the main dialog.
#pragma once

#include <wx/app.h>

class ReelsmithDlgApp : public wxApp {
public:
    bool OnInit() override;
};

wxDECLARE_APP(ReelsmithDlgApp);
