/*
 * Walks a receiver log held in memory and hands out one framed block per call to next(). It uses
 * memchr to find each sync byte and framesAt to test the id and complement that follow it. The
 * block size is the length byte plus log::kFrameOverhead, and the scan resumes behind the block. A
 * block that runs past the end of the log is copied into m_padded and completed with zeros, so
 * that frame's block is overwritten by the next call that pads.
 */
#include "rawlog/block_scanner.h"

#include <algorithm>
#include <cstring>

#include "format/log_format.h"

namespace zev::rawlog {

bool framesAt(Bytes log, std::size_t offset) {
    // The bytes are promoted to int before adding, so the sum cannot wrap in 8 bits. Past the end
    // of the log both bytes read 0, and the header fails.
    return byteAt(log, offset + log::kOffsetId) + byteAt(log, offset + log::kOffsetComplement) ==
           255;
}

std::optional<Frame> BlockScanner::next() {
    while (m_position < m_log.size()) {
        const auto* start = m_log.data() + m_position;
        const auto* sync = static_cast<const std::uint8_t*>(
            std::memchr(start, log::kSync, m_log.size() - m_position));
        if (sync == nullptr) {
            m_position = m_log.size();
            break;
        }
        const std::size_t offset = static_cast<std::size_t>(sync - m_log.data());
        if (!framesAt(m_log, offset)) {
            m_position = offset + 1;
            continue;
        }
        // The length byte is at most 255, so size never exceeds m_padded's 255 + kFrameOverhead
        // bytes.
        const std::size_t length = byteAt(m_log, offset + log::kOffsetLength);
        const std::size_t size = length + log::kFrameOverhead;
        // The scan resumes behind the block even when its check word fails, so a sync byte inside
        // a rejected block is never tried as a header.
        m_position = offset + size;

        Frame frame;
        frame.offset = offset;
        frame.id = m_log[offset + log::kOffsetId];
        if (offset + size <= m_log.size()) {
            frame.block = m_log.subspan(offset, size);
        } else {
            // Zeroing first keeps bytes of an earlier padded block out of this one.
            m_padded.fill(0);
            std::copy(m_log.begin() + static_cast<std::ptrdiff_t>(offset), m_log.end(),
                      m_padded.begin());
            frame.block = Bytes(m_padded.data(), size);
        }
        // For a padded block, the sum covers the zero bytes too.
        frame.checksumOk = log::checkWordIsSum(frame.block, size);
        return frame;
    }
    return std::nullopt;
}

}  // namespace zev::rawlog
