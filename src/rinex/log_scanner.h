// The block headers of a receiver log for the event look-ahead of the observation writer. The
// scan itself is the shared one of rawlog/framer.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rawlog/framer.h"

namespace zev::rinex {

using Bytes = rawlog::Bytes;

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
