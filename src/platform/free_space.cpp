#include "platform/free_space.h"

namespace zev::platform {

namespace fs = std::filesystem;

std::optional<std::uintmax_t> FreeSpaceOf(const fs::path& folder) {
    std::error_code error;
    const fs::space_info space = fs::space(folder, error);
    if (error) {
        return std::nullopt;
    }
    return space.available;
}

bool FreeSpaceWatch::HasRoom() {
    if (m_stepsLeftUnasked > 0) {
        --m_stepsLeftUnasked;
        return true;
    }
    const std::optional<std::uintmax_t> available = m_query(m_folder);
    if (!available || *available == 0) {
        return false;
    }
    // This step and the unasked ones after it stay within what is free beyond the reserve.
    const std::uintmax_t spare = *available > kReserve ? *available - kReserve : 0;
    m_stepsLeftUnasked = spare / kStepBytes > 0 ? spare / kStepBytes - 1 : 0;
    return true;
}

}  // namespace zev::platform
