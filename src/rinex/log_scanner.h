// The RINEX converter's own byte-wise scan of a receiver log held in memory: a 0x01 whose next
// two bytes add up to 255 starts a block of N + 6 bytes whatever follows, and the scan goes on
// behind it; any other 0x01 is passed over by one byte. Bytes past the end of the log read as 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "format/log_format.h"
#include "rinex/epoch_calendar.h"

namespace zev::rinex {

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
    return id == 12 || (id >= 20 && id <= 23);
}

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

// Week and time of the first position block of the log that passes its checksum.
std::optional<WeekTime> firstPosition(Bytes log);

// A position block's week and time of week, when plausible and the block holds its coordinates.
std::optional<WeekTime> positionTime(Bytes block);

// Every block header of the log (0x01, id, complement) of ids 14 and 23, found without skipping
// block contents, for the event look-ahead.
class HeaderIndex {
  public:
    explicit HeaderIndex(Bytes log);

    struct Header {
        std::size_t offset;
        std::uint8_t id;
        std::uint8_t eventCode;       // data byte 0
        std::uint16_t featureNumber;  // data bytes 1-2
    };

    // The first header at or after `offset`, if any.
    const Header* firstFrom(std::size_t offset) const;
    // Whether an event header of this code and feature number lies at or after `offset`.
    bool hasEventFrom(std::size_t offset, std::uint8_t code, std::uint16_t featureNumber) const;

  private:
    std::vector<Header> m_headers;  // in log order
    std::vector<Header> m_events;   // event headers by code, feature number and offset
};

}  // namespace zev::rinex
