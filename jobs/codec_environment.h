// Registration of the outside codec components the RealMedia route uses: set up at the end
// of the main dialog's construction, partly taken back when the dialog closes. Every failure
// is ignored. GUI thread only.
//
// Set-up: points the RealMedia decoders' folder setting at "<program folder>/codecs" (keeping
// the previous value), registers the RealMedia splitter and its media types, copies the frame
// server and its image library into the system folder and registers the frame server as the
// handler of ".avs" files. Tear-down: the ".avs" handler entry, the previous decoders' folder
// (when there was one) and the two media-type keys. The rest stays registered.
#pragma once

#include <string>

// The registry key whose default value names the RealMedia decoders' folder.
extern const char* const kRealMediaCodecsKey;

void RegisterCodecEnvironment();

void UnregisterCodecEnvironment();

// The second half of the tear-down: the decoders' folder setting and the media-type keys.
void UnregisterRealMedia();
