// The framing of a receiver log: finding its blocks (0x01, id, complement, N, payload, check
// word) among its bytes. Every reader looks for a sync byte whose next two bytes add up to 255,
// but each has always taken blocks by a rule of its own, and the outputs depend on it; each rule
// is a framing policy below, and Framer is the scan they share.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "format/log_format.h"

namespace zev::rawlog {

using Bytes = std::span<const std::uint8_t>;

struct Frame {
    std::size_t offset = 0;  // of the sync byte
    std::uint8_t id = 0;
    Bytes block;  // sync through check word, N + 6 bytes

    // Whether the check word holds the byte sum; summed on request, as the converter checks
    // each kind by its own rule.
    bool checksumOk() const { return log::checkWordIsSum(block, block.size()); }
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
inline bool accepted(const Frame& frame) {
    return !needsChecksum(frame.id) || frame.checksumOk();
}

// The byte at `offset`, 0 past the end of the log.
constexpr std::uint8_t byteAt(Bytes log, std::size_t offset) {
    return offset < log.size() ? log[offset] : 0;
}

// Whether a block header (0x01 at `offset`, then an id and its complement) starts there; bytes
// past the end of the log read as 0.
bool framesAt(Bytes log, std::size_t offset);

// Where a scan goes on behind a frame.
enum class Resume {
    BehindBlock,  // past the whole block, whatever it holds
    NextByte,     // at the byte after the sync, so headers inside a block are found too
};

// The RINEX export's byte-wise scan of a whole log in memory (also how the log clock and the raw
// log reader read it). Bytes past the end read as 0: a block cut off by the end is still framed,
// completed with zeros, as the export has always read a log whose last block was cut short.
struct WholeLogScan {
    static constexpr Resume kResume = Resume::BehindBlock;
    // The size of the block framed at the sync byte at `offset`, or none.
    static std::optional<std::size_t> blockSizeAt(Bytes log, std::size_t offset);
};

// The RINEX export's look-ahead for the events ahead of an epoch: every header, overlapping ones
// too, since that look-ahead must not depend on where a damaged block would end.
struct EveryHeader {
    static constexpr Resume kResume = Resume::NextByte;
    static std::optional<std::size_t> blockSizeAt(Bytes log, std::size_t offset) {
        return WholeLogScan::blockSizeAt(log, offset);
    }
};

// The converter's read-ahead window over a stream: a window of 512 bytes is searched in its
// first 256, and a block counts only when it is at most 256 bytes long and lies wholly inside
// the window. The converter never completes a block: one cut off by the end of the log is
// passed over, and a length byte over 250 is taken for noise.
struct ReadAheadWindow {
    static constexpr std::size_t kWindow = 512;        // bytes made available per step
    static constexpr std::size_t kSpan = 256;          // bytes searched for a sync per step
    static constexpr std::size_t kMaxBlockSize = 256;  // longest block taken (N <= 250)
    static constexpr std::size_t kMinFrameWindow = 9;  // bytes needed behind a sync to frame
    static constexpr std::int64_t kNoLimit = std::numeric_limits<std::int32_t>::max();
    static constexpr Resume kResume = Resume::BehindBlock;
    // `window`: the bytes from the window's start to its end.
    static std::optional<std::size_t> blockSizeAt(Bytes window, std::size_t offset);

    // The next block from `position`: windows from `windowAt(offset)` (kWindow bytes from that
    // offset, fewer at the end of the log; an empty one ends the search), each searched in its
    // first kSpan bytes, stepping on by that span while the step starts before `limit`.
    // `position` ends behind the block, or where the search stopped. The frame's offset is in
    // the log; its block lies in the last window.
    template <typename WindowAt>
    static std::optional<Frame> search(WindowAt&& windowAt, std::int64_t& position,
                                       std::int64_t limit);
    // The same search through a whole log in memory, without limit.
    static std::optional<Frame> searchIn(Bytes log, std::int64_t& position);
};

// The scan shared by the policies over bytes in memory: the next sync byte that starts a block
// by the policy, searched up to `searchEnd` (a block found may reach past it). A block cut off
// by the end of the bytes (only WholeLogScan and EveryHeader frame one) is completed with zeros.
template <typename Policy>
class Framer {
  public:
    explicit Framer(Bytes bytes, std::size_t searchEnd) : m_bytes(bytes), m_searchEnd(searchEnd) {}
    explicit Framer(Bytes bytes) : Framer(bytes, bytes.size()) {}

    // The next framed block, or none when the search has reached its end.
    std::optional<Frame> next();
    // Where the search goes on.
    std::size_t position() const { return m_position; }

  private:
    Bytes m_bytes;
    std::size_t m_searchEnd;
    std::size_t m_position = 0;
    // A block cut off by the end of the bytes, completed with zeros.
    std::array<std::uint8_t, 255 + log::kFrameOverhead> m_padded{};
};

using BlockScanner = Framer<WholeLogScan>;
using HeaderScanner = Framer<EveryHeader>;
using WindowScanner = Framer<ReadAheadWindow>;

// The listing's search through one memory block of the receiver (its first block of a file): a
// record is told by a known type byte followed by its complement, with no sync byte checked
// (the owner byte in front of the file's first block is not the log's), and the search steps
// from record to record by their lengths. Its own loop, since it neither looks for sync bytes
// nor frames whole blocks.
struct MemoryBlockSearch {
    // The first record of type `id` in `memory`: the offset of its type byte, or none. A record
    // at `usualAt` (the type byte's offset where it follows the header record directly) is
    // taken first, whatever precedes it.
    static std::optional<std::size_t> findRecord(Bytes memory, std::uint8_t id,
                                                 std::size_t usualAt);
};

extern template class Framer<WholeLogScan>;
extern template class Framer<EveryHeader>;
extern template class Framer<ReadAheadWindow>;

template <typename WindowAt>
std::optional<Frame> ReadAheadWindow::search(WindowAt&& windowAt, std::int64_t& position,
                                             std::int64_t limit) {
    for (std::int64_t remaining = limit - position; remaining > 0;) {
        const Bytes window = windowAt(position);
        if (window.empty()) {
            break;
        }
        const std::size_t span = std::min(window.size(), kSpan);
        if (std::optional<Frame> frame = Framer<ReadAheadWindow>(window, span).next()) {
            const std::size_t inWindow = frame->offset;
            frame->offset = static_cast<std::size_t>(position) + inWindow;
            position += static_cast<std::int64_t>(inWindow + frame->block.size());
            return frame;
        }
        position += static_cast<std::int64_t>(span);
        remaining -= static_cast<std::int64_t>(span);
    }
    return std::nullopt;
}

}  // namespace zev::rawlog
