// Any byte sequence as a log, through the framer with every policy: each scan ends, moves only
// forward, hands out blocks that lie where it says and that every decoder reads without fault;
// the converter's stream adapter frames the same blocks as the search through memory.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "rawlog/blocks.h"
#include "rawlog/framer.h"
#include "zevconv/parser/log_parser.h"

namespace {

using zev::rawlog::Bytes;
using zev::rawlog::Frame;

void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void decodeAll(Bytes block) {
    (void)zev::rawlog::decodeIdentification(block);
    (void)zev::rawlog::decodeEvent(block, zev::rawlog::EventSizing::ByCode);
    (void)zev::rawlog::decodeEvent(block, zev::rawlog::EventSizing::ByLength);
    (void)zev::rawlog::positionFix(block);
    (void)zev::rawlog::decodeAttribute(block);
    (void)zev::rawlog::decodePosition(block);
    (void)zev::rawlog::decodeChannelStatus(block);
    (void)zev::rawlog::decodeMeasurements(block);
    (void)zev::rawlog::decodeEphemeris(block);
    (void)zev::rawlog::passesConverterChecks(block);
}

// The frame's sync byte, id and length are those of the log.
void requireInLog(Bytes log, const Frame& frame) {
    require(frame.offset < log.size() && log[frame.offset] == zev::log::kSync);
    require(frame.block.size() == zev::rawlog::byteAt(log, frame.offset + zev::log::kOffsetLength) +
                                      zev::log::kFrameOverhead);
    require(frame.id == frame.block[zev::log::kOffsetId]);
}

template <typename Scanner>
void scanWhole(Bytes log, bool skipsBlocks) {
    Scanner scanner(log);
    std::size_t behind = 0;
    while (const auto frame = scanner.next()) {
        require(frame->offset >= behind);
        requireInLog(log, *frame);
        decodeAll(frame->block);
        behind = frame->offset + (skipsBlocks ? frame->block.size() : 1);
        require(scanner.position() == behind);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes log(data, size);
    scanWhole<zev::rawlog::BlockScanner>(log, true);
    scanWhole<zev::rawlog::HeaderScanner>(log, false);

    // The converter's windows, in memory and over a stream.
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    zev::conv::VLogParserZEV parser(in, 0);
    zev::conv::BlockBuffer buffer;
    std::size_t length = 0;
    std::int32_t category = 0;
    std::int64_t position = 0;
    while (const auto frame = zev::rawlog::ReadAheadWindow::searchIn(log, position)) {
        requireInLog(log, *frame);
        require(frame->offset + frame->block.size() <= size);
        require(frame->block.size() <= zev::rawlog::ReadAheadWindow::kMaxBlockSize);
        require(position == static_cast<std::int64_t>(frame->offset + frame->block.size()));
        decodeAll(frame->block);
        require(parser.ReadNextBlock(length, buffer, category));
        require(Bytes(buffer.data(), length).size() == frame->block.size() &&
                std::equal(frame->block.begin(), frame->block.end(), buffer.begin()));
    }
    require(!parser.ReadNextBlock(length, buffer, category));

    // The listing's search through one memory block, for every record type it knows.
    for (const auto id : {12, 21, 22, 23, 33}) {
        const auto type = static_cast<std::uint8_t>(id);
        const std::size_t usualAt = size > 0 ? data[0] % (size + 2) : 0;
        if (const auto at = zev::rawlog::MemoryBlockSearch::findRecord(log, type, usualAt)) {
            require(*at + 1 < size && data[*at] == type &&
                    data[*at + 1] == zev::log::complementOf(type));
        }
    }
    return 0;
}
