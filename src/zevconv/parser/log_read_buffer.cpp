/*
 * Serves windows of a stream by offset from two buffers of equal size. Window checks whether the
 * active buffer already covers the request and otherwise calls Reload. Reload moves the overlap
 * into the spare buffer, reads the rest from the stream and swaps the two. The logical offset is
 * kept apart from the stream's real position, which m_streamPosition tracks so that back-to-back
 * reloads skip the seek. Seek only moves the logical offset, and failures show in the stream's
 * state.
 */
#include "zevconv/parser/log_read_buffer.h"

#include <algorithm>
#include <cstring>

namespace zev::conv {

LogReadBuffer::LogReadBuffer(std::istream& stream, std::size_t capacity)
    : m_stream(stream), m_capacity(capacity), m_active(capacity), m_spare(capacity) {
    const std::istream::pos_type start = m_stream.tellg();
    // A failed tellg gives -1; the offset, and below the size, then fall back to 0.
    m_offset = start < 0 ? 0 : static_cast<std::int64_t>(start);
    m_stream.seekg(0, std::ios::end);
    const std::istream::pos_type end = m_stream.tellg();
    m_size = end < 0 ? 0 : static_cast<std::int64_t>(end);
    m_stream.seekg(m_offset, std::ios::beg);
}

void LogReadBuffer::Seek(std::int64_t offset, Origin origin) {
    if (m_stream.fail()) {
        return;
    }
    const std::int64_t base = origin == Origin::Start     ? 0
                              : origin == Origin::Current ? m_offset
                                                          : m_size;
    const std::int64_t target = base + offset;
    // An offset equal to the size is allowed; a Window from there returns nothing.
    if (target < 0 || target > m_size) {
        m_stream.setstate(std::ios::failbit);
        return;
    }
    m_offset = target;
}

std::span<const std::uint8_t> LogReadBuffer::Window(std::size_t size) {
    if (m_offset >= 0 && m_offset < m_size) {
        if (!m_stream.good()) {
            // A failure left by an earlier empty window or out-of-range Seek is cleared here, so
            // reading resumes once the offset is back in range.
            m_stream.clear();
        }
        const std::int64_t bufferEnd = m_bufferStart + static_cast<std::int64_t>(m_validEnd);
        const bool held = m_bufferStart >= 0 && m_offset >= m_bufferStart &&
                          m_offset + static_cast<std::int64_t>(size) <= bufferEnd;
        if (!held) {
            // The reload starts before the offset by half the spare room, so short backward seeks
            // stay buffered. With capacity 4096 and a 1024-byte window it begins 1536 bytes back,
            // clamped at 0.
            const std::int64_t margin = static_cast<std::int64_t>((m_capacity - size) / 2);
            Reload(std::max<std::int64_t>(0, m_offset - margin));
        }
    }
    std::size_t count = 0;
    const std::uint8_t* begin = nullptr;
    if (m_bufferStart >= 0 && m_offset >= m_bufferStart) {
        const auto from = static_cast<std::size_t>(m_offset - m_bufferStart);
        if (from < m_validEnd) {
            begin = m_active.data() + from;
            count = std::min(size, m_validEnd - from);
        }
    }
    if (count == 0) {
        // eof is added only when the offset is at or past the end; otherwise only failbit is set.
        m_stream.setstate(m_offset >= m_size ? std::ios::failbit | std::ios::eofbit
                                             : std::ios::failbit);
        return {};
    }
    m_offset += static_cast<std::int64_t>(count);
    return {begin, count};
}

void LogReadBuffer::Reload(std::int64_t start) {
    // Keep what the active buffer already holds of the new range, then read behind it.
    std::size_t kept = 0;
    const std::int64_t activeEnd = m_bufferStart + static_cast<std::int64_t>(m_validEnd);
    if (m_bufferStart >= 0 && start >= m_bufferStart && start < activeEnd) {
        // Example: with the buffer at 8000 to 12096 and start 10000, 2096 bytes move to the front
        // of the spare and the read begins at 12096.
        kept = std::min(static_cast<std::size_t>(activeEnd - start), m_capacity);
        std::memcpy(m_spare.data(), m_active.data() + (start - m_bufferStart), kept);
    }
    const std::int64_t readFrom = start + static_cast<std::int64_t>(kept);
    std::size_t got = 0;
    if (readFrom < m_size && kept < m_capacity) {
        // Sequential reloads continue where the last read stopped: no seek, no buffer flush.
        if (m_streamPosition != readFrom) {
            m_stream.seekg(readFrom, std::ios::beg);
        }
        m_stream.read(reinterpret_cast<char*>(m_spare.data() + kept),
                      static_cast<std::streamsize>(m_capacity - kept));
        got = static_cast<std::size_t>(std::max<std::streamsize>(0, m_stream.gcount()));
        // After a short read the stream's position is unknown, so the next reload seeks.
        m_streamPosition = m_stream.good() ? readFrom + static_cast<std::int64_t>(got) : -1;
        // A short read at the end of the stream is not a failure of the reader.
        if (!m_stream.good()) {
            m_stream.clear();
        }
    }
    std::swap(m_active, m_spare);
    m_bufferStart = start;
    m_validEnd = kept + got;
}

}  // namespace zev::conv
