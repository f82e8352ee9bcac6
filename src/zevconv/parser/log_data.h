// The converter's decoded receiver log blocks. Each accepted block keeps its whole image (sync
// byte through check word) and hands out its fields as the log's shared decoders read them
// (rawlog/blocks.h). Plain values: the parser hands them out as one VLogBlock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "format/log_format.h"
#include "rawlog/blocks.h"

namespace zev::conv {

using BlockBytes = std::span<const std::uint8_t>;

inline constexpr std::int32_t kCategoryMarconi = 401;  // receiver-engine blocks

// Data type codes of the decoded blocks.
enum LogDataType : std::int32_t {
    kTypeIdentification = 405,    // block 12
    kTypeEvent = 406,             // block 14
    kTypeAttribute = 407,         // block 16
    kTypePosition = 408,          // block 21
    kTypeChannelStatus = 409,     // block 33
    kTypeMeasurementEpoch = 410,  // block 23, on request only (VLogParserZEV)
};

// Decode status: 0 accepted.
inline constexpr std::uint16_t kDecodeAccepted = 0;
inline constexpr std::uint16_t kDecodeRejected = 1;

// What every decoded block tells of itself.
struct VLogData {
    std::int32_t category = kCategoryMarconi;
    std::int32_t type = 0;
};

// A decoded block of one id with its fixed-size image.
template <std::size_t ImageSize, std::int32_t Type, zev::log::BlockId Id>
struct VLogDataMarconiImage : VLogData {
    static constexpr std::size_t kImageSize = ImageSize;
    VLogDataMarconiImage() : VLogData{kCategoryMarconi, Type} {}
    BlockBytes Image() const { return image; }

    // Checks `block` (as framed in the log) by the converter's checks and keeps its image; 0
    // when accepted.
    std::uint16_t Decode(BlockBytes block);

    // Filled by a successful Decode; blocks are handed out only after one.
    std::array<std::uint8_t, ImageSize> image;
};

// Block 12, receiver identification: check word 0 or the byte sum.
struct VLogDataMarconiZEV12 final
    : VLogDataMarconiImage<zev::log::identification::kBlockSize, kTypeIdentification,
                           zev::log::BlockId::Identification> {
    rawlog::Identification Fields() const { return *rawlog::decodeIdentification(image); }
};

// Block 14, event: size by event code, check word 0; the image keeps the long form's 27 bytes,
// a short event's code and feature number with zeros elsewhere.
struct VLogDataMarconiZEV14 final
    : VLogDataMarconiImage<zev::log::event::kLongBlockSize, kTypeEvent, zev::log::BlockId::Event> {
    std::uint16_t Decode(BlockBytes block);
    rawlog::Event Fields() const { return *rawlog::decodeEvent(image); }
};

// Block 16, feature attribute: check word 0.
struct VLogDataMarconiZEV16 final
    : VLogDataMarconiImage<zev::log::attribute::kBlockSize, kTypeAttribute,
                           zev::log::BlockId::Attribute> {
    rawlog::Attribute Fields() const { return *rawlog::decodeAttribute(image); }
};

// Block 21, position: byte sum.
struct VLogDataMarconiZEV21 final
    : VLogDataMarconiImage<zev::log::position::kBlockSize, kTypePosition,
                           zev::log::BlockId::Position> {
    rawlog::Position Fields() const { return *rawlog::decodePosition(image); }
};

// Block 33, channel status: byte sum.
struct VLogDataMarconiZEV33 final
    : VLogDataMarconiImage<zev::log::channels::kBlockSize, kTypeChannelStatus,
                           zev::log::BlockId::ChannelStatus> {
    rawlog::ChannelStatus Fields() const { return *rawlog::decodeChannelStatus(image); }
};

// Block 23, measurements, read for its epoch only: byte sum. The image keeps the fixed part,
// through the receive time; the satellite records are the raw log reader's.
struct VLogDataMarconiZEV23 final
    : VLogDataMarconiImage<zev::log::measurements::kRecords, kTypeMeasurementEpoch,
                           zev::log::BlockId::Measurements> {
    // The receive time, when plausible.
    std::optional<double> ReceiveTime() const { return rawlog::measurementTime(image); }
};

// One decoded block, of the kind its alternative names.
using VLogBlock = std::variant<VLogDataMarconiZEV12, VLogDataMarconiZEV14, VLogDataMarconiZEV16,
                               VLogDataMarconiZEV21, VLogDataMarconiZEV33, VLogDataMarconiZEV23>;

// The type code of a decoded block.
inline std::int32_t TypeOf(const VLogBlock& block) {
    return std::visit([](const VLogData& data) { return data.type; }, block);
}

}  // namespace zev::conv
