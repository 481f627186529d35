#include "jobs/realmedia_script.h"

std::string EngineInputPath;

bool IsRealMediaFile(const std::string& path) { return false; }

void WriteAviSynthScript(const std::string& sourcePath, int leftChannel) {}

std::string ResolveEngineInput(const std::string& sourcePath, int leftChannel) {
    if (IsRealMediaFile(sourcePath)) WriteAviSynthScript(sourcePath, leftChannel);
    if (EngineInputPath.empty()) EngineInputPath = sourcePath;
    return EngineInputPath;
}

void RemoveAviSynthScript() { EngineInputPath.clear(); }
