#include "platform/frame_server_script.h"

namespace platform {

bool IsFrameServerScriptPath(const std::string& path) {
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".avs") == 0;
}

bool ReadFrameServerScript(const std::string& path, FrameServerScript* script) { return false; }

}  // namespace platform
