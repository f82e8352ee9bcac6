// Read-ahead over a log file stream: serves windows of the stream by offset from two
// buffers, so the block scanner never reads the stream byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>
#include <vector>

namespace zev::conv {

class LogReadBuffer {
  public:
    enum class Origin { Start, Current, End };

    // Measures the stream once (seek to its end and back); the current offset starts at the
    // stream's position. `capacity` is the size of each of the two buffers.
    LogReadBuffer(std::istream& stream, std::size_t capacity);

    // Moves the current offset. An offset below 0 or beyond the stream's size puts the stream
    // into the failed state; on a stream already failed it does nothing.
    void Seek(std::int64_t offset, Origin origin);

    // Makes `size` bytes from the current offset available (fewer at the end of the stream)
    // and advances the current offset past them. An empty window fails the stream.
    std::span<const std::uint8_t> Window(std::size_t size);

    std::int64_t Offset() const { return m_offset; }
    std::int64_t StreamSize() const { return m_size; }
    // Where the next read from the stream continues, as the stream's own position would say;
    // -1 once a read has met the end.
    std::int64_t StreamPosition() const { return m_streamPosition; }
    bool Good() const { return m_stream.good(); }

  private:
    void Reload(std::int64_t start);

    std::istream& m_stream;
    std::int64_t m_size = 0;
    std::int64_t m_offset = 0;
    std::size_t m_capacity;
    std::vector<std::uint8_t> m_active;
    std::vector<std::uint8_t> m_spare;
    std::int64_t m_bufferStart = -1;     // stream offset of m_active[0]; -1: nothing buffered
    std::size_t m_validEnd = 0;          // bytes of m_active that hold stream data
    std::int64_t m_streamPosition = -1;  // where the next read continues; -1: unknown
};

}  // namespace zev::conv
