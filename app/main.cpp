// The toolkit's entry point creates the application object.
#include "app/reelsmith_app.h"

wxIMPLEMENT_APP(ReelsmithDlgApp);
