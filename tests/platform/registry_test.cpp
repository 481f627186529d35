/*
 * Exercises the file-backed registry. SetRegistryString, GetRegistryString, RegistryKeyExists and
 * DeleteRegistryKey all work on one store file at RegistryStorePath, which lies under
 * XDG_CONFIG_HOME when that is set and under the home's .config otherwise. Each test runs in its
 * own TempHome. Together the tests check how keys and names compare, that arbitrary text survives
 * the file, how a hand-written file is read, how subtrees are deleted, failures when the store
 * cannot be written, and two concurrent writers.
 */
#include "platform/registry.h"

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/temp_home.h"

namespace {

using platform::DeleteRegistryKey;
using platform::GetRegistryString;
using platform::HKEY_CLASSES_ROOT;
using platform::HKEY_LOCAL_MACHINE;
using platform::RegistryKeyExists;
using platform::SetRegistryString;

// Seeds data with "stale", so a read that finds nothing must still overwrite it. The returned size
// must equal the length of the string handed back, which for a missing value is 0 with an empty
// string.
std::string Get(const std::string& key, platform::RegistryRoot root, const std::string& name) {
    std::string data = "stale";
    size_t size = GetRegistryString(key, root, name, &data);
    EXPECT_EQ(size, data.size()) << key << " " << name;
    return data;
}

class RegistryTest : public ::testing::Test {
protected:
    testsupport::TempHome home_;
};

// The store path is worked out at each call. After XDG_CONFIG_HOME changes, the write lands under
// it and nothing is created under the home's .config.
TEST_F(RegistryTest, StoreLivesInTheConfigurationFolder) {
    EXPECT_EQ(platform::RegistryStorePath(), home_.home().string() + "/.config/reelsmith/registry");
    ::setenv("XDG_CONFIG_HOME", home_.Scratch("config").c_str(), 1);
    ASSERT_EQ(SetRegistryString("A", "1", HKEY_CLASSES_ROOT, ""), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(home_.Scratch("config") / "reelsmith/registry"));
    EXPECT_FALSE(std::filesystem::exists(home_.home() / ".config"));
}

TEST_F(RegistryTest, ValuesAreKeptPerRootKeyAndName) {
    // An empty value name means the key's default value, kept apart from named values and from the
    // same key under the other root.
    const char key[] = "SOFTWARE\\Classes\\Software\\RealNetworks\\Preferences\\DT_Codecs";
    EXPECT_EQ(SetRegistryString(key, "/opt/codecs", HKEY_LOCAL_MACHINE, ""), 0);
    EXPECT_EQ(SetRegistryString(key, "named", HKEY_LOCAL_MACHINE, "Other"), 0);
    EXPECT_EQ(SetRegistryString(key, "classes", HKEY_CLASSES_ROOT, ""), 0);

    EXPECT_EQ(Get(key, HKEY_LOCAL_MACHINE, ""), "/opt/codecs");
    EXPECT_EQ(Get(key, HKEY_LOCAL_MACHINE, "Other"), "named");
    EXPECT_EQ(Get(key, HKEY_CLASSES_ROOT, ""), "classes");
    // A missing name or a missing key reads as an empty string with size 0, not as an error.
    EXPECT_EQ(Get(key, HKEY_LOCAL_MACHINE, "Missing"), "");
    EXPECT_EQ(Get("SOFTWARE\\Missing", HKEY_LOCAL_MACHINE, ""), "");

    // Overwriting replaces only that value; names and keys ignore ASCII case and leading or
    // doubled separators.
    EXPECT_EQ(SetRegistryString("\\\\software\\\\classes\\Software\\RealNetworks\\PREFERENCES\\"
                                "dt_codecs",
                                "/new/codecs", HKEY_LOCAL_MACHINE, ""),
              0);
    // "OTHER" matches the existing "Other", so it overwrites that value rather than adding a
    // second one.
    EXPECT_EQ(SetRegistryString(key, "renamed", HKEY_LOCAL_MACHINE, "OTHER"), 0);
    EXPECT_EQ(Get(key, HKEY_LOCAL_MACHINE, ""), "/new/codecs");
    EXPECT_EQ(Get(key, HKEY_LOCAL_MACHINE, "other"), "renamed");

    // Creating a key creates its parents.
    EXPECT_TRUE(RegistryKeyExists("SOFTWARE\\Classes\\Software", HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(RegistryKeyExists("SOFTWARE\\Classes\\Software\\Missing", HKEY_LOCAL_MACHINE));

    std::string* none = nullptr;
    // With no output string the call still returns, giving size 0.
    EXPECT_EQ(GetRegistryString(key, HKEY_LOCAL_MACHINE, "", none), 0u);
    // A key made only of separators normalizes to nothing. The set reports success, yet no key
    // comes to exist.
    EXPECT_EQ(SetRegistryString("\\", "nothing", HKEY_CLASSES_ROOT, ""), 0);
    EXPECT_FALSE(RegistryKeyExists("\\", HKEY_CLASSES_ROOT));
}

// The texts include quotes, line breaks, a NUL byte and a line shaped like a section header. Each
// must come back byte for byte, and the fake section must not turn into a key.
TEST_F(RegistryTest, AnyTextSurvivesTheStoreFile) {
    const std::string texts[] = {
        "",
        "C:\\Program Files\\codecs",
        "say \"hi\"",
        "two\nlines\r\n",
        std::string("zero\0byte", 9),
        "]\n[HKEY_CLASSES_ROOT\\Injected]\n@=\"x\"",
        "\\\"",
        "\xe8\xa7\x86\xe9\xa2\x91 UTF-8",
    };
    int i = 0;
    for (const std::string& text : texts) {
        // Value names with spaces, '=', quotes and brackets, under a key holding ']' and '=', test
        // the store file's quoting of names.
        const std::string name = "Value " + std::to_string(i++) + " = \"quoted\" [x]";
        ASSERT_EQ(SetRegistryString("Key]With\\Odd=Names", text, HKEY_CLASSES_ROOT, name), 0);
    }
    i = 0;
    for (const std::string& text : texts) {
        const std::string name = "Value " + std::to_string(i++) + " = \"quoted\" [x]";
        EXPECT_EQ(Get("Key]With\\Odd=Names", HKEY_CLASSES_ROOT, name), text) << name;
    }
    EXPECT_FALSE(RegistryKeyExists("Injected", HKEY_CLASSES_ROOT));
    // Line breaks are allowed in data but not in key paths or value names; those are refused with
    // EINVAL.
    EXPECT_EQ(SetRegistryString("Line\nBreak", "x", HKEY_CLASSES_ROOT, ""), EINVAL);
    EXPECT_EQ(SetRegistryString("Key", "x", HKEY_CLASSES_ROOT, "line\nbreak"), EINVAL);
}

// The hand-written file mixes CRLF and LF line ends and has a ';' comment. The garbage line and
// the unterminated value are skipped. '@' names the default value and \" inside data decodes to a
// quote. The HKEY_CURRENT_USER section is dropped rather than filed under another root.
TEST_F(RegistryTest, ReadsAStoreFileWrittenByHandAndSkipsWhatDoesNotParse) {
    testsupport::WriteWholeFile(platform::RegistryStorePath(),
                                "; written by hand\r\n"
                                "[HKEY_CLASSES_ROOT\\Media Type\\Extensions\\.rm]\r\n"
                                "\"Source Filter\"=\"{765035B3}\"\r\n"
                                "garbage line\n"
                                "\"Unterminated\"=\"x\n"
                                "[HKEY_CURRENT_USER\\Unknown]\n"
                                "@=\"not ours\"\n"
                                "[HKEY_LOCAL_MACHINE\\A]\n"
                                "@=\"default \\\"quoted\\\"\"\n");
    EXPECT_EQ(Get("Media Type\\Extensions\\.rm", HKEY_CLASSES_ROOT, "Source Filter"), "{765035B3}");
    EXPECT_EQ(Get("Media Type\\Extensions\\.rm", HKEY_CLASSES_ROOT, "Unterminated"), "");
    EXPECT_EQ(Get("A", HKEY_LOCAL_MACHINE, ""), "default \"quoted\"");
    EXPECT_FALSE(RegistryKeyExists("Unknown", HKEY_CLASSES_ROOT));
    // A change keeps what was read.
    ASSERT_EQ(SetRegistryString("B", "b", HKEY_LOCAL_MACHINE, ""), 0);
    EXPECT_EQ(Get("A", HKEY_LOCAL_MACHINE, ""), "default \"quoted\"");
    EXPECT_EQ(Get("Media Type\\Extensions\\.rm", HKEY_CLASSES_ROOT, "Source Filter"), "{765035B3}");
}

// DeleteRegistryKey takes no root here, and only the HKEY_CLASSES_ROOT key goes. It takes every
// subkey with it but not siblings sharing its prefix (.rmvb, .rm2), its parent, or the same path
// under HKEY_LOCAL_MACHINE. Matching ignores case and a leading separator. Deleting again returns
// ENOENT, and an empty path fails.
TEST_F(RegistryTest, DeletingAKeyDeletesItWholeAndNothingBeside) {
    const char* keys[] = {"Media Type\\Extensions\\.rm", "Media Type\\Extensions\\.rm\\Sub\\Deep",
                          "Media Type\\Extensions\\.rmvb", "Media Type\\Extensions\\.rm2"};
    for (const char* key : keys) ASSERT_EQ(SetRegistryString(key, "v", HKEY_CLASSES_ROOT, "n"), 0);
    ASSERT_EQ(SetRegistryString(keys[0], "v", HKEY_LOCAL_MACHINE, ""), 0);

    EXPECT_EQ(DeleteRegistryKey("\\MEDIA TYPE\\extensions\\.RM"), 0);
    EXPECT_FALSE(RegistryKeyExists(keys[0], HKEY_CLASSES_ROOT));
    EXPECT_FALSE(RegistryKeyExists(keys[1], HKEY_CLASSES_ROOT));
    EXPECT_FALSE(RegistryKeyExists("Media Type\\Extensions\\.rm\\Sub", HKEY_CLASSES_ROOT));
    EXPECT_EQ(Get(keys[2], HKEY_CLASSES_ROOT, "n"), "v");
    EXPECT_EQ(Get(keys[3], HKEY_CLASSES_ROOT, "n"), "v");
    EXPECT_TRUE(RegistryKeyExists("Media Type\\Extensions", HKEY_CLASSES_ROOT));
    EXPECT_TRUE(RegistryKeyExists(keys[0], HKEY_LOCAL_MACHINE));

    EXPECT_EQ(DeleteRegistryKey(keys[0]), ENOENT);
    EXPECT_NE(DeleteRegistryKey(""), 0);
}

TEST_F(RegistryTest, AStoreThatCannotBeWrittenFailsTheCallAndKeepsItsContent) {
    // The configuration folder lies under a plain file: nothing can be created there.
    testsupport::WriteWholeFile(home_.Scratch("file"), "x");
    ::setenv("XDG_CONFIG_HOME", (home_.Scratch("file") / "config").c_str(), 1);
    // The configuration folder would have to sit beneath a regular file, so the set fails and
    // leaves no value behind.
    EXPECT_NE(SetRegistryString("A", "1", HKEY_CLASSES_ROOT, ""), 0);
    EXPECT_EQ(Get("A", HKEY_CLASSES_ROOT, ""), "");
    EXPECT_NE(DeleteRegistryKey("A"), 0);

    // The store file is a folder: it can be neither read nor replaced.
    ::unsetenv("XDG_CONFIG_HOME");
    // The store path is made a directory, so neither reading nor replacing it works.
    std::filesystem::create_directories(platform::RegistryStorePath());
    EXPECT_NE(SetRegistryString("A", "1", HKEY_CLASSES_ROOT, ""), 0);
    EXPECT_FALSE(RegistryKeyExists("A", HKEY_CLASSES_ROOT));
}

// Two threads each make 25 writes under their own key. All 50 values must be present afterwards,
// so no writer's rewrite of the whole file may drop the other's change.
TEST_F(RegistryTest, ChangesReplaceTheFileWholeAndLoseNoConcurrentUpdate) {
    constexpr int kWrites = 25;
    auto writer = [](const char* key) {
        for (int i = 0; i < kWrites; ++i)
            SetRegistryString(key, std::to_string(i), HKEY_CLASSES_ROOT, "v" + std::to_string(i));
    };
    std::thread first(writer, "First");
    std::thread second(writer, "Second");
    first.join();
    second.join();
    for (const char* key : {"First", "Second"})
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(Get(key, HKEY_CLASSES_ROOT, "v" + std::to_string(i)), std::to_string(i))
                << key << " " << i;
    // Only the store and its lock file remain: every temporary copy was renamed into place.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(platform::RegistryStorePath()).parent_path())) {
        ++files;
        EXPECT_TRUE(entry.path().filename() == "registry" ||
                    entry.path().filename() == "registry.lock")
            << entry.path();
    }
    // The two files are "registry" and "registry.lock", checked by name in the loop above.
    EXPECT_EQ(files, 2);
}

}  // namespace
