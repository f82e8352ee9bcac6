// The record a receiver carries when it leaves the factory set up for post-processing:
// 5 s interval, "PONTO" files named with their date, the usual prefixes, the correction
// output at its usual settings (9600 bit/s, every second, station 1, base position averaged
// automatically over 15 min) but no RTCM generation.
#include "format/le.h"
#include "format/log_format.h"
#include "format/parameter_layout.h"
#include "sim/receiver/receiver.h"

namespace zev::sim {

namespace {

namespace layout = parameter_layout;

// Short press "Ponto", long press "Marco", lines and areas collected.
constexpr std::uint8_t kDefaultFeatures =
    0x40 | 0x30 | layout::kCollectLines | layout::kCollectAreas;
constexpr std::uint8_t kSpeed9600 = 2;
constexpr std::uint8_t kRawData = 1;

}  // namespace

ParameterRecord plausibleParameterRecord() {
    ParameterRecord record{};
    le::putText(record, layout::kSerialNumber, layout::kSerialNumberWidth, "00001234");
    le::putU8(record, layout::kInterval, 5);
    le::putText(record, layout::kAntennaType, layout::kAntennaTypeWidth, "MVK-GEO1");
    le::putU16(record, layout::kAntennaHeight, 0);
    le::putU8(record, layout::kHeightMeasurement, 2);  // vertical
    le::putU8(record, layout::kRecordingType, kRawData);
    le::putU8(record, layout::kRecordingMode, 1);  // continuous
    le::putU8(record, layout::kDateInNames, 1);
    le::putText(record, layout::kFileId, layout::kFileIdWidth, "PONTO", ' ');
    le::putText(record, layout::kProject, layout::kProjectWidth, "", ' ');
    le::putText(record, layout::kOperator, layout::kOperatorWidth, "", ' ');
    le::putU8(record, layout::kElevationCutoff, 10 + 1);
    le::putU8(record, layout::kMinimumSatellites, 5);
    le::putU16(record, layout::kMaximumPdop, 10 * 10);
    le::putU16(record, layout::kShortPressEpochs, 4);   // 20 s at 5 s
    le::putU16(record, layout::kLongPressEpochs, 360);  // 30 min at 5 s
    le::putText(record, layout::kShortPressPrefix, layout::kPrefixWidth, "Ponto");
    le::putText(record, layout::kLongPressPrefix, layout::kPrefixWidth, "Estatico");
    le::putText(record, layout::kLinePrefix, layout::kPrefixWidth, "Linha");
    le::putText(record, layout::kAreaPrefix, layout::kPrefixWidth, "Area");
    le::putU8(record, layout::kRecordingSound, 1);
    le::putU8(record, layout::kGeneralSound, 1);
    le::putU8(record, layout::kFeatureFlags, kDefaultFeatures);
    le::putU8(record, layout::kCorrectionSpeed, kSpeed9600);
    le::putU8(record, layout::kCorrectionRate, 1);
    le::putU16(record, layout::kBaseStationId, 1);
    // The flags go after the double, whose bytes 189 and 190 they share (zero for 15.0).
    le::putF64(record, layout::kAveragingTime, 15.0);
    le::putU8(record, layout::kGenerateRtcm, 0);
    le::putU8(record, layout::kBaseAutomatic, 1);

    std::vector<std::uint8_t> payload;
    le::Writer(payload).text(layout::kRtcmOffCommand, layout::kEngineCommandSize);
    const auto command = log::frameBlock(layout::kEngineCommandType, payload);
    std::copy(command.begin(), command.end(), record.begin() + layout::kCommands);
    le::putU8(record, layout::kCommandAreaLength, static_cast<std::uint8_t>(command.size() + 1));
    return record;
}

}  // namespace zev::sim
