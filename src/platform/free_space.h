// The free space of the disk that holds the outputs, asked no more often than a pass needs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

namespace zev::platform {

// The bytes free on the disk that holds `folder`; none when they cannot be read.
using FreeSpaceQuery = std::function<std::optional<std::uintmax_t>(const std::filesystem::path&)>;
std::optional<std::uintmax_t> FreeSpaceOf(const std::filesystem::path& folder);

// Answers "is there room" before each output step of a pass, asking `query` only when the steps
// since its last answer could have used up what it reported: each step is taken to need at most
// kStepBytes and a reserve stays beyond them (block rounding, the file system's own blocks). A
// disk with less than the reserve free is asked before every step, so a pass filling its disk
// stops at the same step as when asking each time.
class FreeSpaceWatch {
  public:
    static constexpr std::uintmax_t kStepBytes = 64 * 1024;  // far above any one record
    static constexpr std::uintmax_t kReserve = 64 * 1024 * 1024;

    FreeSpaceWatch(FreeSpaceQuery query, std::filesystem::path folder)
        : m_query(std::move(query)), m_folder(std::move(folder)) {}

    // Called once per step, before it writes.
    bool HasRoom();
    // Asks whatever the earlier answers, before a write of any size.
    bool HasRoomNow() {
        m_stepsLeftUnasked = 0;
        return HasRoom();
    }

  private:
    FreeSpaceQuery m_query;
    std::filesystem::path m_folder;
    std::uintmax_t m_stepsLeftUnasked = 0;
};

}  // namespace zev::platform
