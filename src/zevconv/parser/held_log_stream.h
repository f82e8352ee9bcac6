// An input stream over a receiver log held in memory, so that the parser and the passes read it
// as they read the log's file, without copying it.
#pragma once

#include <cstdint>
#include <istream>
#include <span>
#include <streambuf>

namespace zev::conv {

class HeldLogStream : public std::istream {
  public:
    // `bytes` stay the caller's and must outlive the stream.
    explicit HeldLogStream(std::span<const std::uint8_t> bytes);

  private:
    class Buffer : public std::streambuf {
      public:
        explicit Buffer(std::span<const std::uint8_t> bytes);

      protected:
        pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                         std::ios_base::openmode which) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    };

    Buffer m_buffer;
};

}  // namespace zev::conv
