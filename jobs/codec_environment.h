// Registration of the outside codec components the RealMedia route uses: set up at the end
// of the main dialog's construction, partly taken back when the dialog closes. Every failure
// is ignored. GUI thread only.
#pragma once

// Set-up: the RealMedia decoders' folder, the splitter, the frame server.
void RegisterCodecEnvironment();

// Tear-down, called by the dialog's close: the frame-server extension entry, then the
// RealMedia entries.
void UnregisterCodecEnvironment();
