/*
 * Checks RegisterCodecEnvironment and UnregisterCodecEnvironment against the platform registry
 * store and a program folder under a TempHome. Registering points the codecs key at the program
 * folder's codecs/, sets the extension and frame server keys, copies libraries found in codecs/
 * into the system folder, and calls the splitter module's registration entry. Unregistering
 * restores an earlier codecs value or keeps ours, deletes the extension keys with their subkeys,
 * and leaves the class key and copied files alone. Every test pairs each Register with an
 * Unregister, and failures along the way must not stop either call.
 */
#include "jobs/codec_environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/folders.h"
#include "platform/registry.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using platform::HKEY_CLASSES_ROOT;
using platform::HKEY_LOCAL_MACHINE;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

const char kAvsKey[] = "AVIFile\\Extensions\\AVS";
const char kRmKey[] = "Media Type\\Extensions\\.rm";
const char kRmvbKey[] = "Media Type\\Extensions\\.rmvb";
const char kAviSynthServerKey[] = "CLSID\\{E6D6B700-124D-11D4-86F3-DB80AFD98778}\\InProcServer32";

// The status is ignored, so a missing value reads as an empty string.
std::string Get(const std::string& key, platform::RegistryRoot root, const std::string& name = "") {
    std::string data;
    platform::GetRegistryString(key, root, name, &data);
    return data;
}

// A program folder of our own: codecs/ and plugins/ hold what each test puts there.
class CodecEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        programFolder_ = home_.Scratch("program");
        fs::create_directories(programFolder_ / "codecs");
        fs::create_directories(programFolder_ / "plugins");
        // Makes the code under test use this folder instead of the program's real one.
        platform::OverrideProgramFolder(programFolder_.string());
    }

    fs::path SystemFolder() const { return platform::SystemFolder(); }
    std::string CodecsFolder() const { return (programFolder_ / "codecs").string(); }

    testsupport::TempHome home_;
    fs::path programFolder_;
};

TEST_F(CodecEnvironmentTest, WithoutAPreviousCodecsFolderOursStaysAfterExit) {
    RegisterCodecEnvironment();
    EXPECT_EQ(Get(kRealMediaCodecsKey, HKEY_LOCAL_MACHINE), CodecsFolder());
    EXPECT_EQ(Get(kRmKey, HKEY_CLASSES_ROOT, "Source Filter"),
              "{765035B3-5944-4A94-806B-20EE3415F26F}");
    EXPECT_EQ(Get(kRmvbKey, HKEY_CLASSES_ROOT, "Source Filter"),
              "{765035B3-5944-4A94-806B-20EE3415F26F}");
    EXPECT_EQ(Get(kAviSynthServerKey, HKEY_CLASSES_ROOT), "AviSynth.dll");
    EXPECT_EQ(Get(kAviSynthServerKey, HKEY_CLASSES_ROOT, "ThreadingModel"), "Apartment");
    EXPECT_EQ(Get(kAvsKey, HKEY_CLASSES_ROOT), "{E6D6B700-124D-11D4-86F3-DB80AFD98778}");

    UnregisterCodecEnvironment();
    // With no earlier value to restore, our folder stays set after unregistering.
    EXPECT_EQ(Get(kRealMediaCodecsKey, HKEY_LOCAL_MACHINE), CodecsFolder());
    for (const char* key : {kAvsKey, kRmKey, kRmvbKey})
        EXPECT_FALSE(platform::RegistryKeyExists(key, HKEY_CLASSES_ROOT)) << key;
    // The frame server's class registration stays.
    EXPECT_EQ(Get(kAviSynthServerKey, HKEY_CLASSES_ROOT), "AviSynth.dll");
}

TEST_F(CodecEnvironmentTest, APreviousCodecsFolderIsRestoredAtExit) {
    // 616 characters, so the stored value must come back whole, not cut at 512.
    const std::string previous = "/opt/RealPlayer/" + std::string(600, 'c');  // longer than 512
    ASSERT_EQ(platform::SetRegistryString(kRealMediaCodecsKey, previous, HKEY_LOCAL_MACHINE, ""),
              0);
    // Keys that were there before are deleted whole at exit all the same.
    ASSERT_EQ(
        platform::SetRegistryString(std::string(kRmKey) + "\\Sub", "x", HKEY_CLASSES_ROOT, "Other"),
        0);
    RegisterCodecEnvironment();
    EXPECT_EQ(Get(kRealMediaCodecsKey, HKEY_LOCAL_MACHINE), CodecsFolder());
    UnregisterCodecEnvironment();
    EXPECT_EQ(Get(kRealMediaCodecsKey, HKEY_LOCAL_MACHINE), previous);
    EXPECT_FALSE(platform::RegistryKeyExists(kRmKey, HKEY_CLASSES_ROOT));
    EXPECT_FALSE(platform::RegistryKeyExists(std::string(kRmKey) + "\\Sub", HKEY_CLASSES_ROOT));
}

TEST_F(CodecEnvironmentTest, CopiesTheFrameServerLibrariesIntoTheSystemFolder) {
    WriteWholeFile(programFolder_ / "codecs/avisynth.dll", "frame server");
    WriteWholeFile(programFolder_ / "codecs/devil.dll", "image library");
    WriteWholeFile(SystemFolder() / "avisynth.dll", "older frame server");
    RegisterCodecEnvironment();
    EXPECT_EQ(ReadWholeFile(SystemFolder() / "avisynth.dll"), "frame server");
    EXPECT_EQ(ReadWholeFile(SystemFolder() / "devil.dll"), "image library");
    UnregisterCodecEnvironment();
    // Left in place at exit.
    EXPECT_EQ(ReadWholeFile(SystemFolder() / "devil.dll"), "image library");
}

TEST_F(CodecEnvironmentTest, MissingLibrariesLeaveTheSystemFolderAsItWas) {
    // No system folder yet: none is made.
    RegisterCodecEnvironment();
    // Registering must not create a system folder when none exists; the registry keys are still
    // set.
    EXPECT_FALSE(fs::exists(SystemFolder()));
    EXPECT_EQ(Get(kAvsKey, HKEY_CLASSES_ROOT), "{E6D6B700-124D-11D4-86F3-DB80AFD98778}");
    UnregisterCodecEnvironment();

    // An existing one keeps its content; only what exists is copied.
    WriteWholeFile(SystemFolder() / "avisynth.dll", "installed earlier");
    WriteWholeFile(programFolder_ / "codecs/devil.dll", "image library");
    RegisterCodecEnvironment();
    EXPECT_EQ(ReadWholeFile(SystemFolder() / "avisynth.dll"), "installed earlier");
    EXPECT_EQ(ReadWholeFile(SystemFolder() / "devil.dll"), "image library");
    UnregisterCodecEnvironment();
}

TEST_F(CodecEnvironmentTest, RegistersTheSplitterThroughItsEntry) {
    const fs::path log = home_.Scratch("register.log");
    ::setenv("REELSMITH_TEST_REGISTER_LOG", log.c_str(), 1);
    fs::copy_file(fs::path(REELSMITH_TEST_MODULE_DIR) / "test_com_server.so",
                  programFolder_ / "plugins/RealMediaSplitter.ax");
    RegisterCodecEnvironment();
    ::unsetenv("REELSMITH_TEST_REGISTER_LOG");
    EXPECT_EQ(ReadWholeFile(log), "registered\n");
    UnregisterCodecEnvironment();
}

TEST_F(CodecEnvironmentTest, EveryFailureIsIgnored) {
    // Neither store nor system folder can be written: the configuration and data folders lie
    // under a plain file.
    WriteWholeFile(home_.Scratch("file"), "x");
    ::setenv("XDG_CONFIG_HOME", (home_.Scratch("file") / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_.Scratch("file") / "data").c_str(), 1);
    WriteWholeFile(programFolder_ / "codecs/avisynth.dll", "frame server");
    // A splitter that cannot be loaded is passed over without error.
    WriteWholeFile(programFolder_ / "plugins/RealMediaSplitter.ax", "not a library");
    RegisterCodecEnvironment();
    UnregisterCodecEnvironment();
    // The store cannot be written, so the codecs key stays empty.
    EXPECT_EQ(Get(kRealMediaCodecsKey, HKEY_LOCAL_MACHINE), "");
    EXPECT_FALSE(fs::exists(SystemFolder()));

    // A program folder that does not exist at all.
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    platform::OverrideProgramFolder(home_.Scratch("nowhere").string());
    RegisterCodecEnvironment();
    // A program folder that does not exist still gives its codecs/ path as the key's value.
    EXPECT_EQ(Get(kRealMediaCodecsKey, HKEY_LOCAL_MACHINE),
              home_.Scratch("nowhere").string() + "/codecs");
    UnregisterCodecEnvironment();
}

}  // namespace
