/*
 * Builds the synthesizer's log blocks. Each encoder writes its block's payload little-endian into
 * a vector, then hands it to log::frameBlock with the block's id byte, and frameBlock adds the
 * framing and check word. Satellite numbers pass through prnField, which stores them zero-based
 * and rejects anything outside 1..32. The identification block alone is laid out at full size by
 * absolute offsets and then sliced to its payload. The others are appended field by field in
 * layout order.
 */
#include "sim/synth/blocks.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "format/le.h"

namespace zev::sim {
namespace {

// Stores PRN 1..32 as 0..31, so PRN 17 becomes byte 16. Out-of-range values throw instead of
// wrapping into the byte.
std::uint8_t prnField(int prn) {
    if (prn < 1 || prn > 32) {
        throw std::invalid_argument("PRN outside 1..32");
    }
    return static_cast<std::uint8_t>(prn - 1);
}

}  // namespace

Block identificationBlock(const Identification& id, int interval, log::CheckWord check) {
    namespace f = log::identification;
    // Sized as the whole block without the check word, so the layout's absolute offsets can be
    // used directly. The header bytes before kOffsetPayload are dropped by the subspan below.
    std::vector<std::uint8_t> block(f::kBlockSize - log::kCheckWordSize);
    // The frame header is rewritten by frameBlock; only the payload matters here.
    le::putText(block, f::kSerialNumber, f::kSerialNumberWidth, id.serialNumber, ' ');
    le::putU8(block, f::kInterval, static_cast<std::uint8_t>(interval));
    le::putText(block, f::kAntennaType, f::kAntennaTypeWidth, id.antennaType);
    le::putU16(block, f::kAntennaHeight, static_cast<std::uint16_t>(id.antennaHeight));
    le::putU8(block, f::kHeightMeasurement, id.heightMeasurement);
    le::putU8(block, f::kContentFlags, id.contentFlags);
    le::putU8(block, f::kRecordingMode, id.recordingMode);
    le::putU8(block, f::kDateInNames, 1);
    le::putText(block, f::kFileId, f::kFileIdWidth, id.fileId, ' ');
    le::putText(block, f::kProject, f::kProjectWidth, id.project, ' ');
    le::putText(block, f::kOperator, f::kOperatorWidth, id.operatorName, ' ');
    // Stored as the cutoff plus one, so 10 degrees is written as 11.
    le::putU8(block, f::kElevationCutoff, static_cast<std::uint8_t>(id.elevationCutoff + 1));
    // Minimum satellites and maximum PDOP are the same in every synthesized log, not taken from
    // id.
    le::putU8(block, f::kMinimumSatellites, 4);
    le::putU16(block, f::kMaximumPdop, 60);
    le::putU8(block, f::kVersionMajor, id.versionMajor);
    le::putU8(block, f::kVersionMinor, id.versionMinor);
    return log::frameBlock(log::idByte(log::BlockId::Identification),
                           std::span(block).subspan(log::kOffsetPayload), check);
}

Block eventBlock(std::uint8_t code, std::uint16_t feature, std::uint16_t antennaHeight,
                 const std::string& name) {
    namespace f = log::event;
    // The code alone decides the form. Only the long form carries the antenna height and the name.
    const bool isLong = f::blockSize(code) == f::kLongBlockSize;
    std::vector<std::uint8_t> payload;
    le::Writer out(payload);
    out.u8(code).u16(feature);
    if (isLong) {
        out.u16(antennaHeight).text(name, f::kNameWidth);
    }
    // Event and attribute blocks pass CheckWord::Zero explicitly, while the measurement-type
    // encoders below use frameBlock's default.
    return log::frameBlock(log::idByte(log::BlockId::Event), payload, log::CheckWord::Zero);
}

Block attributeBlock(std::uint16_t code, const std::string& name, const std::string& value) {
    namespace f = log::attribute;
    std::vector<std::uint8_t> payload;
    le::Writer out(payload);
    // The layout is a zero byte, the code, a zero word, then the name and value, each padded with
    // spaces to its width.
    out.u8(0).u16(code).u16(0).text(name, f::kNameWidth, ' ').text(value, f::kValueWidth, ' ');
    return log::frameBlock(log::idByte(log::BlockId::Attribute), payload, log::CheckWord::Zero);
}

Block positionBlock(const PositionFix& fix) {
    namespace f = log::position;
    std::vector<std::uint8_t> payload;
    le::Writer out(payload);
    out.f64(fix.timeOfWeek).u16(static_cast<std::uint16_t>(fix.week));
    out.f64(fix.position[0]).f64(fix.position[1]).f64(fix.position[2]);
    // Pads from the end of the 8-byte Z coordinate up to the horizontal precision field, so the
    // floats land at their layout offsets.
    out.zeros(f::kHorizontalPrecision - f::kZ - 8);
    out.f32(fix.horizontalPrecision).f32(fix.verticalPrecision);
    // Precision is also stored in tenths, rounded: 1.26 m gives lround(12.6) = 13.
    out.u16(static_cast<std::uint16_t>(std::lround(fix.horizontalPrecision * 10.0f)));
    out.u16(static_cast<std::uint16_t>(std::lround(fix.verticalPrecision * 10.0f)));
    out.u8(fix.solutionMode & f::kSolutionModeMask);
    // Fills with zeros after the solution-mode byte so the payload reaches exactly kPayloadSize.
    out.zeros(f::kPayloadSize - (f::kSolutionMode + 1 - log::kOffsetPayload));
    return log::frameBlock(log::idByte(log::BlockId::Position), payload);
}

Block ephemerisBlock(int prn, const nav::Words& words) {
    std::vector<std::uint8_t> payload;
    le::Writer out(payload);
    out.u8(prnField(prn)).bytes(nav::groupsFromWords(words));
    return log::frameBlock(log::idByte(log::BlockId::Ephemeris), payload);
}

Block measurementBlock(double receiveTime, std::span<const MeasurementRecord> records) {
    namespace f = log::measurements;
    // Checked before anything is written, so no partial block is returned.
    if (records.size() > f::kMaxRecords) {
        throw std::invalid_argument("a measurement block holds at most 22 satellites");
    }
    std::vector<std::uint8_t> payload;
    le::Writer out(payload);
    // A zero word, the record count, then the receive time. Each record that follows is 11 bytes.
    out.u16(0).u8(static_cast<std::uint8_t>(records.size())).f64(receiveTime);
    for (const MeasurementRecord& r : records) {
        out.u8(prnField(r.prn)).u8(0).u32(r.codePhase).u32(r.carrier).u8(0);
    }
    return log::frameBlock(log::idByte(log::BlockId::Measurements), payload);
}

Block channelStatusBlock(std::span<const TrackedChannel> channels) {
    namespace f = log::channels;
    // Channels beyond kMaxEntries are dropped without error.
    const std::size_t count = std::min(channels.size(), f::kMaxEntries);
    std::vector<std::uint8_t> payload;
    le::Writer out(payload);
    out.u8(static_cast<std::uint8_t>(count));
    for (std::size_t k = 0; k < count; ++k) {
        const TrackedChannel& c = channels[k];
        // The used flag is ORed into the same byte as the zero-based PRN.
        out.u8(static_cast<std::uint8_t>(prnField(c.prn) | (c.used ? f::kUsedMask : 0)))
            .zeros(f::kEntrySize - 1);
    }
    // Unused entries are zero-filled so the table always holds kMaxEntries entries. Five channels,
    // for example, leave kMaxEntries - 5 empty ones.
    out.zeros(f::kEntrySize * (f::kMaxEntries - count));
    return log::frameBlock(log::idByte(log::BlockId::ChannelStatus), payload);
}

}  // namespace zev::sim
