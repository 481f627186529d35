// The Debian package `./reelsmith package` makes, built once per test run by the Package.Build
// step (CPack over this build tree) into tests/package/ of the build folder: its control
// fields, its files against what `cmake --install` lays out under /usr, its AppStream metadata,
// lintian's verdict, and an install and a removal that leave nothing behind. Nothing here
// touches the machine's own package database: dpkg installs into a private root.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "tests/media/test_media.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadWholeFile;

constexpr char kAppId[] = "io.github.reelsmith.Reelsmith";

struct Output {
    int status = -1;
    std::string text;  // standard output and error together
};

// Runs a shell command line; the words in it are quoted by the caller.
Output Shell(const std::string& command) {
    Output result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) result.text.append(block, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Quoted(const fs::path& path) {
    std::string quoted = "'";
    for (const char c : path.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Every file, link and folder under `root`, as paths relative to it ("usr/bin/reelsmith").
std::set<std::string> Tree(const fs::path& root) {
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        entries.insert(fs::relative(entry.path(), root).string());
    return entries;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> items;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, separator))
        if (!item.empty()) items.push_back(item);
    return items;
}

class PackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const fs::path folder = fs::path(REELSMITH_BUILD_DIR) / "tests/package";
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".deb") package_ = new fs::path(entry.path());
    }
    void SetUp() override { ASSERT_NE(package_, nullptr) << "Package.Build made no package"; }

    static const fs::path& package() { return *package_; }
    // The package's files, unpacked into a folder of the test's own.
    fs::path Unpacked() {
        const Output unpack = Shell("dpkg-deb -x " + Quoted(package()) + " " + Quoted(dir_.path()));
        EXPECT_EQ(unpack.status, 0) << unpack.text;
        return dir_.path();
    }
    std::string Field(const std::string& name) {
        const Output field = Shell("dpkg-deb -f " + Quoted(package()) + " " + name);
        EXPECT_EQ(field.status, 0) << field.text;
        std::string value = field.text;
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }

    testmedia::TempDir dir_;

private:
    static inline fs::path* package_ = nullptr;
};

// The control fields a package manager reads: the name and version, and dependencies worked
// out from the libraries the programs link, in the forms Debian names them.
TEST_F(PackageTest, ControlFieldsNameTheLibrariesTheProgramsLink) {
    EXPECT_EQ(package().filename().string(),
              "reelsmith_" REELSMITH_VERSION "_" + Field("Architecture") + ".deb");
    EXPECT_EQ(Field("Package"), "reelsmith");
    EXPECT_EQ(Field("Version"), REELSMITH_VERSION);
    EXPECT_EQ(Field("Section"), "video");
    const std::string depends = Field("Depends");
    for (const char* library : {"libc6 (>= ", "libstdc++6 (>= ", "libavcodec59 (>= ",
                                "libavformat59 (>= ", "libswscale6 (>= ", "libwxgtk3.2-1 (>= "}) {
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    }
    // A dependency on a development package would pull in a compiler's worth of packages.
    EXPECT_EQ(depends.find("-dev"), std::string::npos) << depends;
    EXPECT_NE(Field("Description").find("\n"), std::string::npos) << "a long description";
}

// The package holds what `cmake --install --prefix /usr` lays out, and besides that only what
// Debian asks of every package: compressed manual pages, the copyright and the changelog.
TEST_F(PackageTest, HoldsWhatTheInstallLaysOutUnderUsr) {
    const fs::path installed = dir_.path() / "installed";
    const Output install = Shell("DESTDIR=" + Quoted(installed) + " cmake --install " +
                                 Quoted(REELSMITH_BUILD_DIR) + " --prefix /usr");
    ASSERT_EQ(install.status, 0) << install.text;
    std::set<std::string> expected;
    for (std::string entry : Tree(installed)) {
        if (entry.rfind("usr/share/man/man1/", 0) == 0 && entry.size() > 2 &&
            entry.compare(entry.size() - 2, 2, ".1") == 0) {
            entry += ".gz";
        }
        expected.insert(entry);
    }
    for (const char* debian :
         {"usr/share/doc", "usr/share/doc/reelsmith", "usr/share/doc/reelsmith/copyright",
          "usr/share/doc/reelsmith/changelog.gz"}) {
        expected.insert(debian);
    }
    const fs::path root = Unpacked();
    std::set<std::string> packaged = Tree(root);
    packaged.erase("installed");
    std::set<std::string> inPackageOnly, inInstallOnly;
    for (const std::string& entry : packaged)
        if (entry.rfind("installed/", 0) != 0 && !expected.count(entry))
            inPackageOnly.insert(entry);
    for (const std::string& entry : expected)
        if (!packaged.count(entry)) inInstallOnly.insert(entry);
    EXPECT_EQ(inPackageOnly, std::set<std::string>{});
    EXPECT_EQ(inInstallOnly, std::set<std::string>{});

    // The menu entry starts the program where the package puts it.
    const std::string entry =
        ReadWholeFile(root / "usr/share/applications" / (std::string(kAppId) + ".desktop"));
    EXPECT_NE(entry.find("\nExec=/usr/bin/reelsmith %F\n"), std::string::npos) << entry;
    EXPECT_TRUE(
        fs::equivalent(root / "usr/bin/reelsmith-cli", root / "usr/lib/reelsmith/reelsmith-cli"));
    // Every file belongs to root, as dpkg will install it.
    const Output listing = Shell("dpkg-deb -c " + Quoted(package()));
    for (const std::string& line : Split(listing.text, '\n'))
        EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
    // The changelog's newest entry is this version, so that the package's history is its own.
    const Output changelog =
        Shell("zcat " + Quoted(root / "usr/share/doc/reelsmith/changelog.gz") + " | head -1");
    EXPECT_EQ(changelog.text.rfind("reelsmith (" REELSMITH_VERSION ") ", 0), 0u) << changelog.text;
}

// The AppStream metadata validates, names the menu entry by its id, and offers the program for
// the same kinds of file as the menu entry does.
TEST_F(PackageTest, AppStreamMetadataValidatesAndMatchesTheMenuEntry) {
    const fs::path root = Unpacked();
    const fs::path metainfo = root / "usr/share/metainfo" / (std::string(kAppId) + ".metainfo.xml");
    const Output validate = Shell("appstreamcli validate --no-net " + Quoted(metainfo));
    EXPECT_EQ(validate.status, 0) << validate.text;
    EXPECT_EQ(validate.text.find("\nW: "), std::string::npos) << validate.text;
    EXPECT_EQ(validate.text.find("E: "), std::string::npos) << validate.text;

    // What a software centre reads of it, through AppStream's own reader.
    const std::string xml = ReadWholeFile(metainfo);
    EXPECT_NE(xml.find("<id>" + std::string(kAppId) + "</id>"), std::string::npos);
    EXPECT_NE(xml.find("<launchable type=\"desktop-id\">" + std::string(kAppId) + ".desktop<"),
              std::string::npos);
    EXPECT_NE(
        xml.find("<name xml:lang=\"zh_CN\">\xE8\xA7\x86\xE9\xA2\x91\xE8\xBD\xAC\xE7\xA0\x81<"),
        std::string::npos);
    EXPECT_NE(xml.find("<summary xml:lang=\"zh_CN\">"), std::string::npos);
    EXPECT_NE(xml.find("<content_rating type=\"oars-1.1\""), std::string::npos);
    EXPECT_NE(xml.find("<release version=\"" REELSMITH_VERSION "\""), std::string::npos);

    std::set<std::string> mediaTypes;
    for (size_t at = xml.find("<mediatype>"); at != std::string::npos;
         at = xml.find("<mediatype>", at + 1)) {
        const size_t begin = at + 11;
        mediaTypes.insert(xml.substr(begin, xml.find('<', begin) - begin));
    }
    const std::string entry =
        ReadWholeFile(root / "usr/share/applications" / (std::string(kAppId) + ".desktop"));
    const size_t key = entry.find("\nMimeType=");
    ASSERT_NE(key, std::string::npos);
    const std::string list = entry.substr(key + 10, entry.find('\n', key + 1) - key - 10);
    const std::vector<std::string> entryTypes = Split(list, ';');
    EXPECT_EQ(mediaTypes, std::set<std::string>(entryTypes.begin(), entryTypes.end()));

    // The screenshots it shows are the ones in the repository at the addresses it names: the
    // English window for everyone, the Chinese one for Chinese readers.
    const std::string marker = "/raw/main/";
    std::set<std::string> languages;
    for (size_t image = xml.find("<image"); image != std::string::npos;
         image = xml.find("<image", image + 1)) {
        const std::string tag = xml.substr(image, xml.find('>', image) - image);
        const std::string langKey = "xml:lang=\"";
        std::string language;  // none: the default, for every language without its own
        if (const size_t lang = tag.find(langKey); lang != std::string::npos) {
            const size_t from = lang + langKey.size();
            language = tag.substr(from, tag.find('"', from) - from);
        }
        languages.insert(language);
        const size_t address = xml.find(marker, image);
        ASSERT_NE(address, std::string::npos) << tag;
        const size_t begin = address + marker.size();
        const fs::path screenshot =
            fs::path(REELSMITH_SOURCE_DIR) / xml.substr(begin, xml.find('<', begin) - begin);
        const Output kind = Shell("file -b " + Quoted(screenshot));
        EXPECT_EQ(kind.text.rfind("PNG image data", 0), 0u) << screenshot << ": " << kind.text;
    }
    EXPECT_EQ(languages, (std::set<std::string>{"", "zh_CN"}));
}

TEST_F(PackageTest, LintianFindsNoErrors) {
    const Output lintian = Shell("lintian --fail-on error " + Quoted(package()));
    EXPECT_EQ(lintian.status, 0) << lintian.text;
}

// Installed by dpkg into a private root and removed again, the package leaves only dpkg's own
// records; apt, asked for a plan, finds everything it depends on.
TEST_F(PackageTest, InstallsAndRemovesLeavingNothingBehind) {
    const fs::path root = dir_.path() / "root";
    const fs::path admin = root / "var/lib/dpkg";
    fs::create_directories(admin / "info");
    fs::create_directories(admin / "updates");
    testsupport::WriteWholeFile(admin / "status", "");
    const std::set<std::string> before = Tree(root);
    const std::string dpkg = "dpkg --root=" + Quoted(root) + " --force-not-root --force-depends ";
    const Output install = Shell(dpkg + "--install " + Quoted(package()));
    ASSERT_EQ(install.status, 0) << install.text;
    EXPECT_TRUE(fs::is_regular_file(root / "usr/lib/reelsmith/reelsmith"));
    EXPECT_TRUE(fs::is_symlink(root / "usr/bin/reelsmith"));

    const Output remove = Shell(dpkg + "--remove reelsmith");
    ASSERT_EQ(remove.status, 0) << remove.text;
    std::set<std::string> left;
    for (const std::string& entry : Tree(root))
        if (!before.count(entry) && entry.rfind("var/lib/dpkg/", 0) != 0) left.insert(entry);
    EXPECT_EQ(left, std::set<std::string>{});

    const Output plan =
        Shell("apt-get --simulate --no-install-recommends install " + Quoted(package()));
    EXPECT_EQ(plan.status, 0) << plan.text;
    EXPECT_NE(plan.text.find("Inst reelsmith "), std::string::npos) << plan.text;
    EXPECT_EQ(plan.text.find("Remv "), std::string::npos) << plan.text;
}

}  // namespace
