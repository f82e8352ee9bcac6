/*
 * Finds block headers in a byte span through Framer<Policy>::next. It looks for each sync byte up
 * to the search end and asks Policy for the block size there. Policy's kResume decides whether the
 * search goes on behind the block or one byte further. WholeLogScan reads bytes past the end as 0
 * and lets a block overrun into zero padding. ReadAheadWindow accepts only blocks that fit both
 * its window and kMaxBlockSize. MemoryBlockSearch finds a receiver memory record of one type,
 * first at its usual offset and then by walking from record to record.
 */
#include "rawlog/framer.h"

#include <algorithm>
#include <cstring>

namespace zev::rawlog {

namespace {

// Record types the receiver writes into its memory; a byte pair of another type is no record.
constexpr std::array kMemoryRecordTypes{
    log::idByte(log::BlockId::Identification), log::idByte(log::BlockId::Position),
    log::idByte(log::BlockId::Ephemeris), log::idByte(log::BlockId::Measurements),
    log::idByte(log::BlockId::ChannelStatus)};
// From a record's type byte to its length byte.
constexpr std::size_t kLengthFromType = log::kOffsetLength - log::kOffsetId;

// The caller keeps at inside memory. The complement byte is read only after at + 1 is checked to
// be in range.
bool isMemoryRecordStart(Bytes memory, std::size_t at) {
    const std::uint8_t type = memory[at];
    return at + 1 < memory.size() &&
           std::find(kMemoryRecordTypes.begin(), kMemoryRecordTypes.end(), type) !=
               kMemoryRecordTypes.end() &&
           memory[at + 1] == log::complementOf(type);
}

}  // namespace

bool framesAt(Bytes log, std::size_t offset) {
    return byteAt(log, offset + log::kOffsetId) + byteAt(log, offset + log::kOffsetComplement) ==
           255;
}

// The size is returned even when the block runs past the end of the log. next() then pads it with
// zeros.
std::optional<std::size_t> WholeLogScan::blockSizeAt(Bytes log, std::size_t offset) {
    if (!framesAt(log, offset)) {
        return std::nullopt;
    }
    return byteAt(log, offset + log::kOffsetLength) + log::kFrameOverhead;
}

std::optional<std::size_t> ReadAheadWindow::blockSizeAt(Bytes window, std::size_t offset) {
    // Fewer than kMinFrameWindow bytes left means no header is read at all.
    const std::size_t available = window.size() - offset;
    if (available < kMinFrameWindow ||
        window[offset + log::kOffsetId] + window[offset + log::kOffsetComplement] != 255) {
        return std::nullopt;
    }
    const std::size_t size = window[offset + log::kOffsetLength] + log::kFrameOverhead;
    // A block longer than kMaxBlockSize, or one the window cuts off, is not framed here.
    if (size > kMaxBlockSize || size > available) {
        return std::nullopt;
    }
    return size;
}

std::optional<Frame> ReadAheadWindow::searchIn(Bytes log, std::int64_t& position) {
    const auto windowAt = [log](std::int64_t at) {
        const auto from = static_cast<std::size_t>(at);
        // Each window starts at `at` and holds at most kWindow bytes, clipped to the end of the
        // log.
        return log.subspan(from, std::min(kWindow, log.size() - from));
    };
    return search(windowAt, position, kNoLimit);
}

template <typename Policy>
std::optional<Frame> Framer<Policy>::next() {
    // The scan never goes past m_searchEnd, nor past the bytes it holds.
    const std::size_t end = std::min(m_searchEnd, m_bytes.size());
    while (m_position < end) {
        const auto* start = m_bytes.data() + m_position;
        const auto* sync =
            static_cast<const std::uint8_t*>(std::memchr(start, log::kSync, end - m_position));
        if (sync == nullptr) {
            m_position = end;
            break;
        }
        const std::size_t offset = static_cast<std::size_t>(sync - m_bytes.data());
        const std::optional<std::size_t> size = Policy::blockSizeAt(m_bytes, offset);
        if (!size) {
            m_position = offset + 1;
            continue;
        }
        // Resuming one byte on lets later headers be found inside a block that was already framed.
        m_position = Policy::kResume == Resume::BehindBlock ? offset + *size : offset + 1;

        Frame frame;
        frame.offset = offset;
        frame.id = m_bytes[offset + log::kOffsetId];
        // A block that fits is a view into m_bytes. Otherwise it is a view of m_padded, valid
        // until the next padded frame.
        if (offset + *size <= m_bytes.size()) {
            frame.block = m_bytes.subspan(offset, *size);
        } else {
            m_padded.fill(0);
            std::copy(m_bytes.begin() + static_cast<std::ptrdiff_t>(offset), m_bytes.end(),
                      m_padded.begin());
            frame.block = Bytes(m_padded.data(), *size);
        }
        return frame;
    }
    return std::nullopt;
}

// These explicit instantiations let the template definitions in this file serve the three
// policies.
template class Framer<WholeLogScan>;
template class Framer<EveryHeader>;
template class Framer<ReadAheadWindow>;

std::optional<std::size_t> MemoryBlockSearch::findRecord(Bytes memory, std::uint8_t id,
                                                         std::size_t usualAt) {
    // The record is first looked for at its usual offset, matching on both the type and its
    // complement.
    if (usualAt + 1 < memory.size() && memory[usualAt] == id &&
        memory[usualAt + 1] == log::complementOf(id)) {
        return usualAt;
    }
    std::size_t at = 0;
    // The walk advances one byte past anything that is not a record start. It jumps a whole
    // record, length plus kFrameOverhead, past records of other types.
    while (at + 1 < memory.size()) {
        if (!isMemoryRecordStart(memory, at)) {
            ++at;
        } else if (memory[at] == id) {
            return at;
        } else if (at + kLengthFromType < memory.size()) {
            at += memory[at + kLengthFromType] + log::kFrameOverhead;
        } else {
            break;
        }
    }
    return std::nullopt;
}

}  // namespace zev::rawlog
