// The main of every test program. Before anything runs, the process gets a home and settings
// folder of its own under the build tree (the user's settings are never touched, and processes
// running side by side, CTest's cases of one program among them, do not share a store), and Qt
// the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "test_support.h"

// Read by the sanitizer runtimes at start-up, before main.
extern "C" const char* __lsan_default_options() {
    return "suppressions=" ZEV_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0";
}
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

int main(int argc, char** argv) {
    const auto home = zev::test::processDir() / "home";
    std::filesystem::create_directories(home / "config");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
