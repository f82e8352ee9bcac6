// The receiver log file (".ZEV"): a flat sequence of framed binary blocks, no file header.
// Framing, check word and the layout of every block type that a reader uses are named here
// once; the converter's parser, the RINEX scanner, the synthesizer and the tools share them.
//
//   offset 0    sync 0x01
//          1    id
//          2    id complement (id + complement = 255)
//          3    N, payload length in bytes
//          4    payload (layout by id)
//          4+N  check word, u16 little-endian: byte sum of offsets 0 .. 3+N, modulo 65536
//
// All offsets below are from the block's sync byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zev::log {

inline constexpr std::uint8_t kSync = 0x01;
inline constexpr std::size_t kHeaderSize = 4;  // sync, id, complement, N
inline constexpr std::size_t kCheckWordSize = 2;
inline constexpr std::size_t kFrameOverhead = kHeaderSize + kCheckWordSize;  // block = N + 6
inline constexpr std::size_t kOffsetId = 1;
inline constexpr std::size_t kOffsetComplement = 2;
inline constexpr std::size_t kOffsetLength = 3;
inline constexpr std::size_t kOffsetPayload = 4;

enum class BlockId : std::uint8_t {
    Identification = 12,
    Event = 14,
    Attribute = 16,
    Position = 21,
    Ephemeris = 22,
    Measurements = 23,
    ChannelStatus = 33,
};

inline constexpr std::uint8_t idByte(BlockId id) {
    return static_cast<std::uint8_t>(id);
}
inline constexpr std::uint8_t complementOf(std::uint8_t id) {
    return static_cast<std::uint8_t>(255 - id);
}

// Byte sum modulo 65536 of `bytes` (the link's and the log's check word).
inline std::uint16_t byteSum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (const std::uint8_t b : bytes) {
        sum += b;
    }
    return static_cast<std::uint16_t>(sum);
}

// Whether the check word that ends the first `length` bytes of `block` is the byte sum of the
// bytes in front of it. False when `length` does not fit the block or leaves no check word.
bool checkWordIsSum(std::span<const std::uint8_t> block, std::size_t length);

// What a block's check word holds: the byte sum, or zero as some blocks carry it.
enum class CheckWord { ByteSum, Zero };

// Frames `payload` (at most 255 bytes) as a whole block with the given check word.
std::vector<std::uint8_t> frameBlock(std::uint8_t id, std::span<const std::uint8_t> payload,
                                     CheckWord check = CheckWord::ByteSum);

// Block 12, receiver identification: payload = bytes 5..150 of the parameter record,
// so block offset k holds record byte k + 1.
namespace identification {
inline constexpr std::size_t kPayloadSize = 146;
inline constexpr std::size_t kBlockSize = kPayloadSize + kFrameOverhead;  // 152
inline constexpr std::size_t kReceiverName = 4, kReceiverNameWidth = 10;  // text
inline constexpr std::size_t kSerialNumber = 6,
                             kSerialNumberWidth = 8;                    // text (last 8 of the name)
inline constexpr std::size_t kInterval = 16;                            // u8, seconds
inline constexpr std::size_t kAntennaType = 17, kAntennaTypeWidth = 8;  // text
inline constexpr std::size_t kAntennaHeight = 25;                       // u16, mm
inline constexpr std::size_t kHeightMeasurement = 27;                   // u8: 2 vertical, 1 slant
inline constexpr std::size_t kContentFlags = 28;                        // u8, bits below
inline constexpr std::uint8_t kContentRaw = 0x01;                       // raw measurements recorded
inline constexpr std::uint8_t kContentPositions = 0x02;                 // positions recorded
inline constexpr std::size_t kRecordingMode = 29;  // u8: 1 continuous, 0 while collecting
inline constexpr std::size_t kDateInNames = 30;    // u8
inline constexpr std::size_t kFileId = 31, kFileIdWidth = 8;       // text
inline constexpr std::size_t kProject = 39, kProjectWidth = 16;    // text (RINEX agency)
inline constexpr std::size_t kOperator = 55, kOperatorWidth = 16;  // text (RINEX observer)
// Recording limits that the receiver keeps in the record (no converter reads them):
inline constexpr std::size_t kElevationCutoff = 71;    // u8, degrees + 1
inline constexpr std::size_t kMinimumSatellites = 72;  // u8
inline constexpr std::size_t kMaximumPdop = 73;        // u16, PDOP x 10
inline constexpr std::size_t kVersionMajor = 148;      // u8
inline constexpr std::size_t kVersionMinor = 149;      // u8
inline constexpr std::size_t kCheckWord = 150;
}  // namespace identification

// Block 14, event: long form (27 bytes) or short form (9 bytes) by event code.
namespace event {
inline constexpr std::size_t kLongBlockSize = 27, kLongPayloadSize = 21;
inline constexpr std::size_t kShortBlockSize = 9, kShortPayloadSize = 3;
inline constexpr std::size_t kCode = 4;                   // u8
inline constexpr std::size_t kFeatureNumber = 5;          // u16
inline constexpr std::size_t kAntennaHeight = 7;          // u16, mm (long form)
inline constexpr std::size_t kName = 9, kNameWidth = 16;  // text (long form)
inline constexpr std::size_t kLongCheckWord = 25;
inline constexpr std::size_t kShortCheckWord = 7;

enum Code : std::uint8_t {
    PointStart = 5,
    PointEnd = 6,
    LineStart = 9,
    LineEnd = 10,
    AreaStart = 17,
    AreaEnd = 18,
    SegmentStart = 33,
    SegmentEnd = 34,
    Vertex = 64,
    SiteStart = 129,
    SiteEnd = 130,
};

// Total block size for an event code: the closing codes are short, every other code long.
inline constexpr std::size_t blockSize(std::uint8_t code) {
    switch (code) {
        case PointEnd:
        case LineEnd:
        case AreaEnd:
        case SegmentStart:
        case SegmentEnd:
        case SiteEnd:
            return kShortBlockSize;
        default:
            return kLongBlockSize;
    }
}
}  // namespace event

// Block 16, feature attribute (attached to the most recently opened feature).
namespace attribute {
inline constexpr std::size_t kPayloadSize = 37;
inline constexpr std::size_t kBlockSize = kPayloadSize + kFrameOverhead;  // 43
inline constexpr std::size_t kCode = 5;                                   // u16
inline constexpr std::size_t kName = 9, kNameWidth = 16;                  // text
inline constexpr std::size_t kValue = 25, kValueWidth = 16;               // text
inline constexpr std::size_t kCheckWord = 41;
}  // namespace attribute

// Block 21, position solution.
namespace position {
inline constexpr std::size_t kPayloadSize = 79;
inline constexpr std::size_t kBlockSize = kPayloadSize + kFrameOverhead;  // 85
inline constexpr std::size_t kTimeOfWeek = 4;                             // f64, s
inline constexpr std::size_t kWeek = 12;                       // u16, weeks since 1980-01-06
inline constexpr std::size_t kX = 14, kY = 22, kZ = 30;        // f64, m, WGS-84 ECEF
inline constexpr std::size_t kHorizontalPrecision = 66;        // f32, m
inline constexpr std::size_t kVerticalPrecision = 70;          // f32, m
inline constexpr std::size_t kHorizontalPrecisionTenths = 74;  // u16, 0.1
inline constexpr std::size_t kVerticalPrecisionTenths = 76;    // u16, 0.1
inline constexpr std::size_t kSolutionMode = 78;               // u8, bits 0..4
inline constexpr std::uint8_t kSolutionModeMask = 0x1F;
inline constexpr std::size_t kCheckWord = 83;
}  // namespace position

// Block 22, broadcast ephemeris: words 3..10 of subframes 1..3, 24 bits each, MSB first.
namespace ephemeris {
inline constexpr std::size_t kMinPayloadSize = 73;
inline constexpr std::size_t kPrn = 4;    // u8, bits 0..4 = PRN - 1
inline constexpr std::size_t kWords = 5;  // 24 groups of 3 bytes
inline constexpr std::size_t kWordCount = 24;
inline constexpr std::size_t kWordBytes = 3;
}  // namespace ephemeris

// Block 23, measurements: N = 11 + 11 n.
namespace measurements {
inline constexpr std::size_t kFixedPayloadSize = 11;
inline constexpr std::size_t kCount = 6;        // u8, n
inline constexpr std::size_t kReceiveTime = 7;  // f64, GPS time of week by the receiver clock, s
inline constexpr std::size_t kRecords = 15;     // first satellite record
inline constexpr std::size_t kRecordSize = 11;
inline constexpr std::size_t kMaxRecords = (255 - kFixedPayloadSize) / kRecordSize;  // 22
// Within a satellite record:
inline constexpr std::size_t kRecordPrn = 0;        // u8, bits 0..4 = PRN - 1
inline constexpr std::size_t kRecordCodePhase = 2;  // u32, 1/2048 chip within the 1 s epoch
inline constexpr std::size_t kRecordCarrier = 6;    // u32, bits 12..31 cycles, 2..11 1/1024 cycle
inline constexpr double kCodePhaseUnitsPerSecond = 2095104000.0;  // 1.023e6 chips/s x 2048
inline constexpr std::uint32_t kCarrierCycleShift = 12;
inline constexpr std::uint32_t kCarrierFractionMask = 0xFFC;  // bits 2..11
inline constexpr std::uint32_t kCarrierFractionShift = 2;
inline constexpr double kCarrierFractionUnits = 1024.0;
inline constexpr double kCarrierCounterModulus = 1048576.0;  // 2^20 whole cycles
}  // namespace measurements

// Block 33, channel status.
namespace channels {
inline constexpr std::size_t kPayloadSize = 61;
inline constexpr std::size_t kBlockSize = kPayloadSize + kFrameOverhead;  // 67
inline constexpr std::size_t kCount = 4;                                  // u8, bits 0..3
inline constexpr std::uint8_t kCountMask = 0x0F;
inline constexpr std::size_t kEntries = 5;  // entry k at 5 + 5k
inline constexpr std::size_t kEntrySize = 5;
inline constexpr std::size_t kMaxEntries = 12;
inline constexpr std::uint8_t kPrnMask = 0x1F;   // first entry byte: PRN - 1
inline constexpr std::uint8_t kUsedMask = 0x60;  // both set: used in the solution
inline constexpr std::size_t kCheckWord = 65;
}  // namespace channels

// Common to blocks 22, 23, 33 and the channel entries: bits 0..4 hold PRN - 1.
inline constexpr std::uint8_t kPrnFieldMask = 0x1F;
inline constexpr int prnFromField(std::uint8_t field) {
    return (field & kPrnFieldMask) + 1;
}

}  // namespace zev::log
