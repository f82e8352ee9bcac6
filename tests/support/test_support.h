// Small helpers shared by the test programs: scratch folders, paths into the tree, file bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zev::test {

// The source tree's root and the build tree's root (where bin/ holds the programs).
std::filesystem::path sourceDir();
std::filesystem::path binaryDir();
std::filesystem::path binDir();

// A fresh, empty folder for the running test, under the build tree; removed at the next run.
std::filesystem::path scratchDir();

// A folder of this process alone, under the build tree, removed when the process ends: CTest
// runs the cases of one program as processes side by side, so what one process makes and
// reads again must not be where another one writes.
const std::filesystem::path& processDir();

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);
std::string readText(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void writeText(const std::filesystem::path& path, const std::string& text);

// `path` in single quotes, for a shell command line.
std::string shellQuoted(const std::filesystem::path& path);

}  // namespace zev::test
