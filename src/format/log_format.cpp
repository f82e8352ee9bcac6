/*
 * Checks and builds the log's framed blocks. checkWordIsSum compares a block's trailing check word
 * with the byte sum of the bytes before it, and frameBlock writes header, payload and check word
 * in one pass.
 */
#include "format/log_format.h"

#include <stdexcept>

#include "format/le.h"

namespace zev::log {

bool checkWordIsSum(std::span<const std::uint8_t> block, std::size_t length) {
    if (length < kCheckWordSize || length > block.size()) {
        return false;
    }
    const std::size_t summed = length - kCheckWordSize;
    return byteSum(block.first(summed)) == le::u16(block, summed);
}

std::vector<std::uint8_t> frameBlock(std::uint8_t id, std::span<const std::uint8_t> payload,
                                     CheckWord check) {
    if (payload.size() > 255) {
        throw std::invalid_argument("a block payload holds at most 255 bytes");
    }
    std::vector<std::uint8_t> block;
    block.reserve(payload.size() + kFrameOverhead);
    le::Writer out(block);
    out.u8(kSync).u8(id).u8(complementOf(id)).u8(static_cast<std::uint8_t>(payload.size()));
    out.bytes(payload);
    // The sum covers only the header and payload already in `block`, so it must be taken before
    // the check word is appended.
    out.u16(check == CheckWord::ByteSum ? byteSum(block) : 0);
    return block;
}

}  // namespace zev::log
