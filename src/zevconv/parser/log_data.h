// Decoded receiver log blocks. Each accepted block keeps its whole image (sync byte through
// check word); consumers read fields from the image by the offsets of format/log_format.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "format/log_format.h"

namespace zev::conv {

using BlockBytes = std::span<const std::uint8_t>;

inline constexpr std::int32_t kLogFamilyZev = 5;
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

// Decode status: 0 accepted; the base class accepts nothing.
inline constexpr std::uint16_t kDecodeAccepted = 0;
inline constexpr std::uint16_t kDecodeRejected = 1;
inline constexpr std::uint16_t kDecodeUnsupported = 3;

class VLogData {
  public:
    VLogData() = default;
    VLogData(const VLogData&) = delete;
    VLogData& operator=(const VLogData&) = delete;
    virtual ~VLogData() = default;

    // Checks `block` (as framed in the log) and keeps its image; 0 when accepted.
    virtual std::uint16_t Decode(BlockBytes block);

    // A parse makes and deletes one object per accepted block, one at a time: the storage of
    // deleted objects is kept for the next ones instead of going back to the heap each time.
    static void* operator new(std::size_t size);
    static void operator delete(void* storage, std::size_t size) noexcept;

    std::int32_t family = kLogFamilyZev;
    std::int32_t category = kCategoryMarconi;
    std::int32_t type = 0;
};

// Common base of the receiver-engine blocks.
class VLogDataMarconi : public VLogData {};

// A decoded block of one id with its fixed-size image.
template <std::size_t ImageSize, std::int32_t Type>
class VLogDataMarconiImage : public VLogDataMarconi {
  public:
    static constexpr std::size_t kImageSize = ImageSize;
    VLogDataMarconiImage() { type = Type; }
    BlockBytes Image() const { return image; }

    // Filled by a successful Decode; objects are handed out only after one.
    std::array<std::uint8_t, ImageSize> image;
};

// Block 12, receiver identification: check word must be 0.
class VLogDataMarconiZEV12 final
    : public VLogDataMarconiImage<zev::log::identification::kBlockSize, kTypeIdentification> {
  public:
    std::uint16_t Decode(BlockBytes block) override;
};

// Block 14, event: size by event code; the image keeps the long form's 27 bytes.
class VLogDataMarconiZEV14 final
    : public VLogDataMarconiImage<zev::log::event::kLongBlockSize, kTypeEvent> {
  public:
    std::uint16_t Decode(BlockBytes block) override;
};

// Block 16, feature attribute: check word must be 0.
class VLogDataMarconiZEV16 final
    : public VLogDataMarconiImage<zev::log::attribute::kBlockSize, kTypeAttribute> {
  public:
    std::uint16_t Decode(BlockBytes block) override;
};

// Block 21, position: byte sum must match.
class VLogDataMarconiZEV21 final
    : public VLogDataMarconiImage<zev::log::position::kBlockSize, kTypePosition> {
  public:
    std::uint16_t Decode(BlockBytes block) override;
};

// Block 33, channel status: byte sum must match.
class VLogDataMarconiZEV33 final
    : public VLogDataMarconiImage<zev::log::channels::kBlockSize, kTypeChannelStatus> {
  public:
    std::uint16_t Decode(BlockBytes block) override;
};

// Block 23, measurements, read for its epoch only: byte sum must match. The image keeps the
// fixed part, through the receive time; the satellite records are the raw log reader's.
class VLogDataMarconiZEV23 final
    : public VLogDataMarconiImage<zev::log::measurements::kRecords, kTypeMeasurementEpoch> {
  public:
    std::uint16_t Decode(BlockBytes block) override;
};

}  // namespace zev::conv
