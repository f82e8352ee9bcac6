// Whether a path can hold a receiver log at all: only a regular file can be one. A directory
// would read as nonsense, and a pipe or a device would never end (opening a pipe alone waits
// for a writer).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zev::rawlog {

// Why the existing `path` is no receiver log ("is a directory, not a receiver log", "is not a
// regular file (a device or a pipe)"); none for a regular file or a path that does not exist,
// whose reader reports it in its own terms.
std::optional<std::string> notALogFile(const std::filesystem::path& path);

struct LogReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole log in memory. Throws LogReadError ("PATH is a directory, not a receiver log",
// "cannot read PATH").
std::vector<std::uint8_t> readLogFile(const std::filesystem::path& path);

}  // namespace zev::rawlog
