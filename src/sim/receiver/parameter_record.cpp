// The record a receiver carries when it leaves the factory set up for post-processing:
// 5 s interval, "PONTO" files named with their date, the usual prefixes, the correction
// output at its usual settings (9600 bit/s, every second, station 1, base position averaged
// automatically over 15 min) but no RTCM generation.
// Fields shared with the log's identification block are placed through that block's layout
// (block offset k holds record byte k + 1).
#include <string_view>

#include "format/le.h"
#include "format/log_format.h"
#include "sim/receiver/receiver.h"

namespace zev::sim {

namespace {

namespace id = log::identification;

constexpr std::size_t recordOffset(std::size_t identificationOffset) {
    return identificationOffset + 1;
}

// Record fields that the identification block does not carry.
constexpr std::size_t kShortPressEpochs = 81;  // u16
constexpr std::size_t kLongPressEpochs = 83;   // u16
constexpr std::size_t kPrefixWidth = 16;
constexpr std::size_t kShortPressPrefix = 85;  // text, zero padded
constexpr std::size_t kLongPressPrefix = 101;
constexpr std::size_t kLinePrefix = 117;
constexpr std::size_t kAreaPrefix = 133;
constexpr std::size_t kRecordingSound = 151;     // u8
constexpr std::size_t kGeneralSound = 152;       // u8
constexpr std::size_t kFeatureFlags = 153;       // u8
constexpr std::size_t kCorrectionSpeed = 160;    // u8: 0 2400, 1 4800, 2 9600, 3 19200 bit/s
constexpr std::size_t kCorrectionRate = 161;     // u8, seconds, 1 to 99
constexpr std::size_t kBaseStationId = 162;      // u16, 0 to 1023
constexpr std::size_t kAveragingTime = 188;      // f64, minutes; bytes 189 and 190 hold the flags
constexpr std::size_t kGenerateRtcm = 189;       // u8
constexpr std::size_t kBaseAutomatic = 190;      // u8
constexpr std::size_t kCommandAreaLength = 200;  // u8, bytes from 200 to the last command byte
constexpr std::size_t kCommands = 201;           // engine command records

constexpr std::uint8_t kEngineCommandType = 80;
constexpr std::size_t kEngineCommandSize = 32;
constexpr std::string_view kRtcmOff = "UGPS-R00";

// Short press "Ponto" (bits 7-6 = 01), long press "Marco" (bits 5-4 = 11), lines and areas.
constexpr std::uint8_t kDefaultFeatures = 0x40 | 0x30 | 0x04 | 0x01;
constexpr std::uint8_t kSpeed9600 = 2;

}  // namespace

ParameterRecord plausibleParameterRecord() {
    ParameterRecord record{};
    le::putText(record, recordOffset(id::kSerialNumber), id::kSerialNumberWidth, "00001234");
    le::putU8(record, recordOffset(id::kInterval), 5);
    le::putText(record, recordOffset(id::kAntennaType), id::kAntennaTypeWidth, "MVK-GEO1");
    le::putU16(record, recordOffset(id::kAntennaHeight), 0);
    le::putU8(record, recordOffset(id::kHeightMeasurement), 2);  // vertical
    le::putU8(record, recordOffset(id::kContentFlags), id::kContentRaw);
    le::putU8(record, recordOffset(id::kRecordingMode), 1);  // continuous
    le::putU8(record, recordOffset(id::kDateInNames), 1);
    le::putText(record, recordOffset(id::kFileId), id::kFileIdWidth, "PONTO", ' ');
    le::putText(record, recordOffset(id::kProject), id::kProjectWidth, "", ' ');
    le::putText(record, recordOffset(id::kOperator), id::kOperatorWidth, "", ' ');
    le::putU8(record, recordOffset(id::kElevationCutoff), 10 + 1);
    le::putU8(record, recordOffset(id::kMinimumSatellites), 5);
    le::putU16(record, recordOffset(id::kMaximumPdop), 10 * 10);
    le::putU16(record, kShortPressEpochs, 4);   // 20 s at 5 s
    le::putU16(record, kLongPressEpochs, 360);  // 30 min at 5 s
    le::putText(record, kShortPressPrefix, kPrefixWidth, "Ponto");
    le::putText(record, kLongPressPrefix, kPrefixWidth, "Estatico");
    le::putText(record, kLinePrefix, kPrefixWidth, "Linha");
    le::putText(record, kAreaPrefix, kPrefixWidth, "Area");
    le::putU8(record, kRecordingSound, 1);
    le::putU8(record, kGeneralSound, 1);
    le::putU8(record, kFeatureFlags, kDefaultFeatures);
    le::putU8(record, kCorrectionSpeed, kSpeed9600);
    le::putU8(record, kCorrectionRate, 1);
    le::putU16(record, kBaseStationId, 1);
    // The flags go after the double, whose bytes 189 and 190 they share (zero for 15.0).
    le::putF64(record, kAveragingTime, 15.0);
    le::putU8(record, kGenerateRtcm, 0);
    le::putU8(record, kBaseAutomatic, 1);

    std::vector<std::uint8_t> payload;
    le::Writer(payload).text(kRtcmOff, kEngineCommandSize);
    const auto command = log::frameBlock(kEngineCommandType, payload);
    std::copy(command.begin(), command.end(), record.begin() + kCommands);
    le::putU8(record, kCommandAreaLength, static_cast<std::uint8_t>(command.size() + 1));
    return record;
}

}  // namespace zev::sim
