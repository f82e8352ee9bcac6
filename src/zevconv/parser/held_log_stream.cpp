/*
 * Lets readers treat caller-owned bytes as an std::istream and read them in place. The inner
 * Buffer points its get area at the span, and its seek overrides make seekg and tellg work.
 * Without them the default streambuf would refuse both. The stream is built with a null buffer and
 * gets its member buffer afterwards, because members are constructed only after the istream base.
 */
#include "zevconv/parser/held_log_stream.h"

namespace zev::conv {

HeldLogStream::Buffer::Buffer(std::span<const std::uint8_t> bytes) {
    // The get area only reads; std::streambuf wants it as char*.
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    setg(begin, begin, begin + bytes.size());
}

HeldLogStream::Buffer::pos_type HeldLogStream::Buffer::seekoff(off_type offset,
                                                               std::ios_base::seekdir direction,
                                                               std::ios_base::openmode which) {
    if ((which & std::ios_base::in) == 0) {
        return pos_type(off_type(-1));
    }
    // Positions count from eback: with 100 bytes and the read pointer at 40, cur with offset -10
    // gives 30, and end with offset 0 gives 100.
    const off_type base = direction == std::ios_base::beg   ? 0
                          : direction == std::ios_base::cur ? gptr() - eback()
                                                            : egptr() - eback();
    const off_type target = base + offset;
    // A target before the first byte or past the end fails with -1 and leaves the read pointer
    // where it was. Exactly the end is allowed.
    if (target < 0 || target > egptr() - eback()) {
        return pos_type(off_type(-1));
    }
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

HeldLogStream::Buffer::pos_type HeldLogStream::Buffer::seekpos(pos_type position,
                                                               std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

HeldLogStream::HeldLogStream(std::span<const std::uint8_t> bytes)
    : std::istream(nullptr), m_buffer(bytes) {
    rdbuf(&m_buffer);
}

}  // namespace zev::conv
