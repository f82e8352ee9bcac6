// The byte-wise scan of a receiver log held in memory: a 0x01 whose next two bytes add up to 255
// starts a block of N + 6 bytes whatever follows, and the scan goes on behind it; any other 0x01
// is passed over by one byte. Bytes past the end of the log read as 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "format/log_format.h"

namespace zev::rawlog {

using Bytes = std::span<const std::uint8_t>;

struct Frame {
    std::size_t offset = 0;  // of the sync byte
    std::uint8_t id = 0;
    Bytes block;  // sync through check word, N + 6 bytes
    bool checksumOk = false;
};

// Blocks of these ids are dropped when their check word does not hold their byte sum; other ids
// are handled whatever their check word holds.
constexpr bool needsChecksum(std::uint8_t id) {
    using log::BlockId;
    switch (static_cast<BlockId>(id)) {
        case BlockId::Identification:
        case BlockId::Position:
        case BlockId::Ephemeris:
        case BlockId::Measurements:
            return true;
        default:
            return false;
    }
}

// Whether a frame is to be handled: its check word holds, or its id does not need it to.
constexpr bool accepted(const Frame& frame) {
    return frame.checksumOk || !needsChecksum(frame.id);
}

// The byte at `offset`, 0 past the end of the log.
constexpr std::uint8_t byteAt(Bytes log, std::size_t offset) {
    return offset < log.size() ? log[offset] : 0;
}

// Whether a block header (0x01 at `offset`, then an id and its complement) starts there; bytes
// past the end of the log read as 0.
bool framesAt(Bytes log, std::size_t offset);

class BlockScanner {
  public:
    explicit BlockScanner(Bytes log) : m_log(log) {}

    // The next framed block, or none at the end of the log.
    std::optional<Frame> next();
    std::size_t position() const { return m_position; }

  private:
    Bytes m_log;
    std::size_t m_position = 0;
    // A block cut off by the end of the log, completed with zeros.
    std::array<std::uint8_t, 255 + log::kFrameOverhead> m_padded{};
};

}  // namespace zev::rawlog
