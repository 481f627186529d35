/*
 * Checks platform::RegisterComServer over five cases of library and entry answer, each on its own
 * copy under a temporary home. The answer the entry gives and the log it writes are passed through
 * environment variables, and the log's existence counts as proof that the entry ran. After each
 * call, a library must stay loaded exactly when it was registered.
 */
#include "platform/com_server.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/temp_home.h"

namespace {

bool IsLoaded(const std::string& path) {
    // RTLD_NOLOAD returns a handle only for a library that is already loaded, without loading it;
    // closing the handle drops the reference that this call added.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

TEST(ComServerTest, RegistersThroughTheEntryAndKeepsOnlyRegisteredLibrariesLoaded) {
    struct Case {
        const char* what;
        const char* module;  // nullptr: no such file
        const char* result;  // what the entry answers
        bool registered;
        bool called;
    } cases[] = {
        {"entry succeeds", "test_com_server.so", "0", true, true},
        {"entry answers a positive status", "test_com_server.so", "1", true, true},
        {"entry fails", "test_com_server.so", "-2147467259", false, true},
        {"no entry", "test_plain_library.so", "0", false, false},
        {"no library", nullptr, "0", false, false},
    };
    testsupport::TempHome home;
    const auto log = home.Scratch("register.log");
    ::setenv("REELSMITH_TEST_REGISTER_LOG", log.c_str(), 1);
    int n = 0;
    for (const auto& c : cases) {
        // A fresh copy per case: the loader would hand back a library that is still loaded.
        const auto path = home.Scratch("case" + std::to_string(n++) + ".ax");
        if (c.module)
            std::filesystem::copy_file(std::filesystem::path(REELSMITH_TEST_MODULE_DIR) / c.module,
                                       path);
        // Removed for each case, so that its existence reflects only this case's call.
        std::filesystem::remove(log);
        ::setenv("REELSMITH_TEST_REGISTER_RESULT", c.result, 1);
        EXPECT_EQ(platform::RegisterComServer(path.string()), c.registered) << c.what;
        EXPECT_EQ(std::filesystem::exists(log), c.called) << c.what;
        EXPECT_EQ(IsLoaded(path.string()), c.registered) << c.what;
    }
    ::unsetenv("REELSMITH_TEST_REGISTER_LOG");
    ::unsetenv("REELSMITH_TEST_REGISTER_RESULT");
}

}  // namespace
