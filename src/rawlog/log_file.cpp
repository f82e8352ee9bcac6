#include "rawlog/log_file.h"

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

}  // namespace zev::rawlog
