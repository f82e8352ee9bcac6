// Receiver logs for the conversion tests, block by block as the receiver writes them: block 12
// with a zero check word, 10-bit weeks in block 21, channel entries with their used bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/le.h"
#include "format/log_format.h"

namespace zev::conv::testlog {

namespace layout = zev::log;
using Bytes = std::vector<std::uint8_t>;

// Turns an offset counted from the start of a block into one within its payload; the block offset
// must be at least kOffsetPayload, or the unsigned subtraction wraps.
inline constexpr std::size_t payloadAt(std::size_t blockOffset) {
    return blockOffset - layout::kOffsetPayload;
}

inline Bytes identification(std::uint8_t contentFlags, std::uint8_t recordingMode = 1) {
    namespace id = layout::identification;
    Bytes payload(id::kPayloadSize, 0);
    le::putText(payload, payloadAt(id::kReceiverName), id::kReceiverNameWidth, " ZEV-1A ");
    le::putText(payload, payloadAt(id::kFileId), id::kFileIdWidth, "FIELD01");
    le::putU8(payload, payloadAt(id::kInterval), 1);
    le::putU16(payload, payloadAt(id::kAntennaHeight), 1500);
    le::putU8(payload, payloadAt(id::kContentFlags), contentFlags);
    le::putU8(payload, payloadAt(id::kRecordingMode), recordingMode);
    le::putU8(payload, payloadAt(id::kVersionMajor), 1);
    le::putU8(payload, payloadAt(id::kVersionMinor), 40);
    return layout::frameBlock(layout::idByte(layout::BlockId::Identification), payload,
                              layout::CheckWord::Zero);
}

// 14 March 2026 lies in GPS week 2409; the receiver logs it as 2409 mod 1024.
inline constexpr std::uint16_t kFullWeek = 2409;
// 2409 − 2 × 1024 = 361, the week the receiver writes.
inline constexpr std::uint16_t kReceiverWeek = kFullWeek % 1024;

// The float precisions and their tenths counterparts agree by default, 1.5 m being 15 tenths and
// 2.5 m being 25; a test changing one usually changes the other.
struct Position {
    double timeOfWeek = 36000.0;
    std::uint16_t week = kReceiverWeek;
    double x = 4010000.0, y = -4300000.0, z = -2458000.0;  // [m] near Campinas
    float precision = 1.5f;                                // [m], two axes together
    float verticalPrecision = 2.5f;                        // [m]
    std::uint16_t precisionTenths = 15;
    std::uint16_t verticalPrecisionTenths = 25;
    std::uint8_t solutionMode = 7;
};

inline Bytes position(const Position& p) {
    namespace f = layout::position;
    Bytes payload(f::kPayloadSize, 0);
    le::putF64(payload, payloadAt(f::kTimeOfWeek), p.timeOfWeek);
    le::putU16(payload, payloadAt(f::kWeek), p.week);
    le::putF64(payload, payloadAt(f::kX), p.x);
    le::putF64(payload, payloadAt(f::kY), p.y);
    le::putF64(payload, payloadAt(f::kZ), p.z);
    le::putF32(payload, payloadAt(f::kHorizontalPrecision), p.precision);
    le::putF32(payload, payloadAt(f::kVerticalPrecision), p.verticalPrecision);
    le::putU16(payload, payloadAt(f::kHorizontalPrecisionTenths), p.precisionTenths);
    le::putU16(payload, payloadAt(f::kVerticalPrecisionTenths), p.verticalPrecisionTenths);
    le::putU8(payload, payloadAt(f::kSolutionMode), p.solutionMode);
    // Framed with the default check word, unlike the identification and event blocks.
    return layout::frameBlock(layout::idByte(layout::BlockId::Position), payload);
}

// Channel status with the given first bytes (bits 0-4 PRN - 1, 0x60 used); `count` defaults to
// their number.
inline Bytes channels(const std::vector<std::uint8_t>& firstBytes, int count = -1) {
    namespace f = layout::channels;
    Bytes payload(f::kPayloadSize, 0);
    // A negative count writes the number of entries given; an explicit one lets a test claim more
    // or fewer entries than it wrote, and any value above 255 is cut to its low byte.
    le::putU8(payload, payloadAt(f::kCount),
              static_cast<std::uint8_t>(count < 0 ? firstBytes.size() : count));
    for (std::size_t k = 0; k < firstBytes.size(); ++k) {
        // Entry k starts at kEntries + k × kEntrySize, and only its first byte is set; the rest
        // stay zero.
        le::putU8(payload, payloadAt(f::kEntries + k * f::kEntrySize), firstBytes[k]);
    }
    return layout::frameBlock(layout::idByte(layout::BlockId::ChannelStatus), payload);
}

inline Bytes event(std::uint8_t code, std::uint16_t number, const std::string& name = "") {
    namespace f = layout::event;
    // The payload size follows the code; only codes with the long block size get an antenna height
    // of 1800 and the space-padded name, so a short block drops the name.
    Bytes payload(f::blockSize(code) - layout::kFrameOverhead, 0);
    le::putU8(payload, payloadAt(f::kCode), code);
    le::putU16(payload, payloadAt(f::kFeatureNumber), number);
    if (f::blockSize(code) == f::kLongBlockSize) {
        le::putU16(payload, payloadAt(f::kAntennaHeight), 1800);
        le::putText(payload, payloadAt(f::kName), f::kNameWidth, name, ' ');
    }
    return layout::frameBlock(layout::idByte(layout::BlockId::Event), payload,
                              layout::CheckWord::Zero);
}

// Concatenates the blocks in order with nothing between them; an empty list gives an empty log.
inline Bytes join(const std::vector<Bytes>& blocks) {
    Bytes log;
    for (const Bytes& block : blocks) {
        log.insert(log.end(), block.begin(), block.end());
    }
    return log;
}

}  // namespace zev::conv::testlog
