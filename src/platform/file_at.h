// Writes into an existing file at given offsets, one system call each, without moving any
// stream's position on the same file: for a header rewritten in place while records are
// appended through a stream.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace zev::platform {

class FileAt {
  public:
    // Opens `path`, which must exist, for writing; isOpen() tells whether it could be.
    explicit FileAt(const std::filesystem::path& path);
    ~FileAt();
    FileAt(const FileAt&) = delete;
    FileAt& operator=(const FileAt&) = delete;

    bool isOpen() const { return m_descriptor >= 0; }
    // Writes all of `bytes` at `offset`; false on any failure (a short write included).
    bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);

  private:
    int m_descriptor = -1;
};

}  // namespace zev::platform
