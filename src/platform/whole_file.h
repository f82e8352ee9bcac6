// A whole file read into memory with one read: logs and tag files run to tens of megabytes, too
// many for a byte-wise copy through a stream.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace zev::platform {

// The bytes of `path`; none when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path);

}  // namespace zev::platform
