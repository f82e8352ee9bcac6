/*
 * Checks a path before the log is read whole into memory. readLogFile throws LogReadError carrying
 * notALogFile's reason for a directory or other non-regular file, or when reading fails.
 */
#include "rawlog/log_file.h"

#include <system_error>
#include <utility>

#include "platform/whole_file.h"

namespace zev::rawlog {

std::optional<std::string> notALogFile(const std::filesystem::path& path) {
    // Errors are swallowed: a missing path reads as not found, so neither test below fires.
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
    std::optional<std::vector<std::uint8_t>> bytes = platform::readWholeFile(path);
    if (!bytes) {
        throw LogReadError("cannot read " + path.string());
    }
    return std::move(*bytes);
}

}  // namespace zev::rawlog
