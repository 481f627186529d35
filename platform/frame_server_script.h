// Stand-in for the frame server that served ".avs" scripts: reads a script and accepts
// exactly the statements this program writes (LoadPlugin lines, one DirectShowSource of the
// source path with convertfps=true, an optional GetLeftChannel()).
#pragma once

#include <string>

namespace platform {

struct FrameServerScript {
    std::string source;            // the path DirectShowSource opens
    bool leftChannelOnly = false;  // GetLeftChannel(): the sound becomes its left channel alone
};

// True for a path the frame server would take (it ends in ".avs").
bool IsFrameServerScriptPath(const std::string& path);

// Reads the script at `path`. False for a missing or empty script or any other content.
bool ReadFrameServerScript(const std::string& path, FrameServerScript* script);

}  // namespace platform
