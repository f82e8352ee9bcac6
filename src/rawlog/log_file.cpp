#include "rawlog/log_file.h"

#include <fstream>
#include <system_error>

namespace zev::rawlog {

std::optional<std::string> notALogFile(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) {
        return "is a directory, not a receiver log";
    }
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        return "is not a regular file (a device or a pipe)";
    }
    return std::nullopt;
}

std::vector<std::uint8_t> readLogFile(const std::filesystem::path& path) {
    if (const auto reason = notALogFile(path)) {
        throw LogReadError(path.string() + " " + *reason);
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        throw LogReadError("cannot read " + path.string());
    }
    const auto size = static_cast<std::size_t>(in.tellg());
    std::vector<std::uint8_t> bytes(size);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        throw LogReadError("cannot read " + path.string());
    }
    return bytes;
}

}  // namespace zev::rawlog
