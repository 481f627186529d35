// A temporary home folder for tests that touch the user's files: HOME points into a fresh
// folder, XDG_DATA_HOME and XDG_CONFIG_HOME are unset (so the defaults under HOME apply) and
// the program folder is the executable's; everything is restored and removed on destruction.
// Header-only, shared by the test programs that need it. Test thread only.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/folders.h"

namespace testsupport {

class TempHome {
public:
    TempHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "reelsmith-home-XXXXXX");
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
        root_ = name.data();
        home_ = root_ / "home";
        std::filesystem::create_directories(home_);
        for (const char* variable : kVariables) {
            const char* value = std::getenv(variable);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(variable);
        }
        ::setenv("HOME", home_.c_str(), 1);
        platform::OverrideProgramFolder("");
    }
    ~TempHome() {
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i])
                ::setenv(kVariables[i], saved_[i]->c_str(), 1);
            else
                ::unsetenv(kVariables[i]);
        }
        platform::OverrideProgramFolder("");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    // The home folder, and a scratch folder beside it that is not under HOME.
    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path Scratch(const std::string& name) const {
        std::filesystem::create_directories(root_ / "scratch");
        return root_ / "scratch" / name;
    }

private:
    static constexpr const char* kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    std::filesystem::path root_, home_;
    std::vector<std::optional<std::string>> saved_;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace testsupport
