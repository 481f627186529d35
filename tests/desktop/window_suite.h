// A suite of tests of the installed window on one display of its own, without a window
// manager; every test starts its programs with a home and runtime folder of its own, so that
// their locks, settings and kept lists never meet the user's or another test's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/desktop/process_fixture.h"
#include "tests/desktop/x_fixture.h"

namespace desktoptest {

class InstalledWindowSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = new PrivateDisplay(false); }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(Installed().error.empty()) << Installed().error;
        ASSERT_TRUE(display_->ok()) << display_->error();
        fs::create_directories(home());
        fs::create_directories(work_.path() / "run");
        x_.emplace(display_->name());
        ASSERT_TRUE(x_->ok());
    }

    fs::path home() const { return work_.path() / "home"; }
    // The window program with `arguments`, started from `folder` (empty: the test's folder).
    Process::Options WindowProgram(std::vector<std::string> arguments,
                                   const fs::path& folder = {}) {
        return InstalledWindow(display_->name(), home(), work_.path() / "run", std::move(arguments),
                               folder.empty() ? work_.path() : folder);
    }

    static inline PrivateDisplay* display_ = nullptr;
    TempFolder work_;
    std::optional<XDisplay> x_;
};

}  // namespace desktoptest
