/*
 * Removes older outputs unless their owner may not write them.
 */
#include "zevconv/files/older_outputs.h"

#include <system_error>

namespace zev::conv {

namespace fs = std::filesystem;

bool IsReadOnlyFile(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return fs::exists(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

bool RemoveOlderOutput(const fs::path& path) {
    if (IsReadOnlyFile(path)) {
        return false;
    }
    std::error_code error;
    // A missing file gives no error here, so it counts as removed.
    fs::remove(path, error);
    return !error;
}

}  // namespace zev::conv
