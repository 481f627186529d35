/*
 * Sets up and removes the registry entries and files that the external decoders need, with paths
 * built from the program's folder. RegisterCodecEnvironment records that folder and then runs both
 * registrations. UnregisterCodecEnvironment deletes the extension key and the media type keys, and
 * puts back the decoders' folder setting. The old setting is kept in a process global, so it is
 * restored only after a registration in the same process.
 */
#include "jobs/codec_environment.h"

#include "platform/com_server.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/registry.h"

using platform::HKEY_CLASSES_ROOT;
using platform::HKEY_LOCAL_MACHINE;

const char* const kRealMediaCodecsKey =
    "SOFTWARE\\Classes\\Software\\RealNetworks\\Preferences\\DT_Codecs";

namespace {

const char kRealMediaSplitterClass[] = "{765035B3-5944-4A94-806B-20EE3415F26F}";
const char kAviSynthClass[] = "{E6D6B700-124D-11D4-86F3-DB80AFD98778}";
const char kAviSynthServerKey[] = "CLSID\\{E6D6B700-124D-11D4-86F3-DB80AFD98778}\\InProcServer32";
const char kAvsExtensionKey[] = "AVIFile\\Extensions\\AVS";
const char* const kMediaTypeKeys[] = {"Media Type\\Extensions\\.rm",
                                      "Media Type\\Extensions\\.rmvb"};

// Taken once per set-up.
std::string ProgramFolderPath;
// The decoders' folder setting as it was before the set-up; empty when there was none.
std::string SavedCodecsFolder;

void RegisterRealMedia() {
    std::string previous;
    platform::GetRegistryString(kRealMediaCodecsKey, HKEY_LOCAL_MACHINE, "", &previous);
    // Only what comes before the first NUL in the value read is kept as the saved setting.
    SavedCodecsFolder = previous.substr(0, previous.find('\0'));
    // Points the decoders' folder setting at the codecs subfolder of the program's folder.
    platform::SetRegistryString(kRealMediaCodecsKey, ProgramFolderPath + "/codecs",
                                HKEY_LOCAL_MACHINE, "");
    platform::RegisterComServer(ProgramFolderPath + "/plugins/RealMediaSplitter.ax");
    for (const char* key : kMediaTypeKeys)
        platform::SetRegistryString(key, kRealMediaSplitterClass, HKEY_CLASSES_ROOT,
                                    "Source Filter");
}

void RegisterAviSynth() {
    const std::string systemFolder = platform::SystemFolder();
    // Each copy replaces any library of the same name already in the system folder.
    for (const char* library : {"avisynth.dll", "devil.dll"})
        platform::CopyFileReplacing(ProgramFolderPath + "/codecs/" + library,
                                    systemFolder + "/" + library);
    // An empty value name writes the key's default value, while ThreadingModel is a named value
    // under the same key.
    platform::SetRegistryString(kAviSynthServerKey, "AviSynth.dll", HKEY_CLASSES_ROOT, "");
    platform::SetRegistryString(kAviSynthServerKey, "Apartment", HKEY_CLASSES_ROOT,
                                "ThreadingModel");
    platform::SetRegistryString(kAvsExtensionKey, kAviSynthClass, HKEY_CLASSES_ROOT, "");
}

}  // namespace

void RegisterCodecEnvironment() {
    // Must be set before both registrations, which build every path from it.
    ProgramFolderPath = platform::ProgramFolder();
    RegisterRealMedia();
    RegisterAviSynth();
}

void UnregisterRealMedia() {
    // Restored only when a previous value was saved, so without one the folder written at
    // registration stays in place.
    if (!SavedCodecsFolder.empty())
        platform::SetRegistryString(kRealMediaCodecsKey, SavedCodecsFolder, HKEY_LOCAL_MACHINE, "");
    // The media type keys are deleted rather than restored to any earlier value.
    for (const char* key : kMediaTypeKeys) platform::DeleteRegistryKey(key, HKEY_CLASSES_ROOT);
}

void UnregisterCodecEnvironment() {
    platform::DeleteRegistryKey(kAvsExtensionKey, HKEY_CLASSES_ROOT);
    UnregisterRealMedia();
}
