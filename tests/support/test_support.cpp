/*
 * Implements the shared helpers. Paths come from the source and build folders compiled in.
 * scratchDir gives a per-test folder that is emptied on every call, and processDir gives a
 * per-process folder removed at exit. File reads and writes throw std::runtime_error on failure.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zev::test {

std::filesystem::path sourceDir() {
    return ZEV_SOURCE_DIR;
}
std::filesystem::path binaryDir() {
    return ZEV_BINARY_DIR;
}
std::filesystem::path binDir() {
    return binaryDir() / "bin";
}

// The folder is named after the running test, or "global" outside one. '/' is replaced so a name
// with a slash stays one folder. Every call empties the folder, so a second call within a test
// removes what the first one held.
std::filesystem::path scratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "global";
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    const auto dir = binaryDir() / "test-tmp" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// The static Folder is built on first use and destroyed at exit. Removal at exit takes an
// error_code, so a failure there does not throw.
const std::filesystem::path& processDir() {
    struct Folder {
        std::filesystem::path path =
            binaryDir() / "test-process" / std::to_string(static_cast<long>(::getpid()));
        Folder() {
            std::filesystem::remove_all(path);
            std::filesystem::create_directories(path);
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string readText(const std::filesystem::path& path) {
    const auto bytes = readBytes(path);
    return {bytes.begin(), bytes.end()};
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream is checked once, after the write, which covers a failed open as well as a failed
    // write.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    writeBytes(path, {text.begin(), text.end()});
}

std::string shellQuoted(const std::filesystem::path& path) {
    std::string quoted(1, '\'');
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

}  // namespace zev::test
