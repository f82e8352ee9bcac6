// The receiver's parameter record: 528 bytes moved whole over the link (read with M then C 0,
// written with F, D and L). Offsets from 0; multi-byte numbers little-endian, doubles IEEE 754;
// texts are 8-bit characters without terminator. Bytes not named here belong to the receiver
// and go back as they came. The log's identification block carries bytes 5 to 150 of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zev::parameter_layout {

inline constexpr std::size_t kRecordSize = 528;

// Bytes the utility sets to 0 on every write: {offset, count}.
struct ClearedRange {
    std::size_t offset;
    std::size_t count;
};
inline constexpr ClearedRange kClearedRanges[] = {{5, 2}, {76, 5}, {157, 3}};

inline constexpr std::size_t kSerialNumber = 7, kSerialNumberWidth = 8;  // text
inline constexpr std::size_t kInterval = 17;                             // u8, seconds
inline constexpr std::size_t kAntennaType = 18, kAntennaTypeWidth = 8;   // text, zero padded
inline constexpr std::size_t kAntennaHeight = 26;                        // u16, mm, 0 to 9999
inline constexpr std::size_t kHeightMeasurement = 28;  // u8: 2 vertical, 1 slant, 0 neither
inline constexpr std::size_t kRecordingType = 29;      // u8: 1 raw data, 2 positions, 3 both
inline constexpr std::size_t kRecordingMode = 30;      // u8: 1 continuous, 0 while collecting
inline constexpr std::size_t kDateInNames = 31;        // u8: 1 when file names carry the date
inline constexpr std::size_t kFileId = 32, kFileIdWidth = 8;       // text, space padded
inline constexpr std::size_t kProject = 40, kProjectWidth = 16;    // text, space padded
inline constexpr std::size_t kOperator = 56, kOperatorWidth = 16;  // text, space padded
inline constexpr std::size_t kElevationCutoff = 72;                // u8, degrees + 1
inline constexpr std::size_t kMinimumSatellites = 73;              // u8
inline constexpr std::size_t kMaximumPdop = 74;                    // u16, PDOP x 10
inline constexpr std::size_t kShortPressEpochs = 81;               // u16, epochs
inline constexpr std::size_t kLongPressEpochs = 83;                // u16, epochs
inline constexpr std::size_t kPrefixWidth = 16;                    // texts, zero padded
inline constexpr std::size_t kShortPressPrefix = 85;
inline constexpr std::size_t kLongPressPrefix = 101;
inline constexpr std::size_t kLinePrefix = 117;
inline constexpr std::size_t kAreaPrefix = 133;
inline constexpr std::size_t kRecordingSound = 151;       // u8: 1 on
inline constexpr std::size_t kGeneralSound = 152;         // u8: 1 on
inline constexpr std::size_t kFeatureFlags = 153;         // u8, bits below
inline constexpr std::size_t kAlarm = 154;                // u8: 1 cycle slips, 0 satellites, 2 none
inline constexpr std::size_t kAutomaticCollection = 155;  // u8: 1 on
inline constexpr std::size_t kResetCounters = 156;        // u8: 1 on
inline constexpr std::size_t kCorrectionSpeed = 160;      // u8: 0 2400, 1 4800, 2 9600, 3 19200
inline constexpr std::size_t kCorrectionRate = 161;       // u8, seconds, 1 to 99
inline constexpr std::size_t kBaseStationId = 162;        // u16, 0 to 1023
inline constexpr std::size_t kBaseLatitude = 164;         // f64, micro-degrees, south negative
inline constexpr std::size_t kBaseLongitude = 172;        // f64, micro-degrees, west negative
inline constexpr std::size_t kBaseAltitude = 180;         // f64, mm above mean sea level
// f64, minutes. Its bytes 189 and 190 are overwritten by the two flags that follow: the
// double is written first, the flags after it. Whole minutes 0 to 999 have zeros there.
inline constexpr std::size_t kAveragingTime = 188;
inline constexpr std::size_t kGenerateRtcm = 189;   // u8: 1 on
inline constexpr std::size_t kBaseAutomatic = 190;  // u8: 1 automatic, 0 manual
// u8: bytes from offset 200 up to and including the last command byte.
inline constexpr std::size_t kCommandAreaLength = 200;
inline constexpr std::size_t kCommands = 201;     // engine command records, the rest zero
inline constexpr std::size_t kCommandsEnd = 513;  // first byte after the command area

// Feature flags: the point kinds take two bits each.
inline constexpr unsigned kShortPressKindShift = 6;
inline constexpr unsigned kLongPressKindShift = 4;
inline constexpr std::uint8_t kPointKindMask = 0x3;
inline constexpr std::uint8_t kCollectLines = 0x04;
inline constexpr std::uint8_t kCollectAreas = 0x01;

// Engine commands: records in the log's block framing (sync, type, complement, length, data,
// byte sum). A type 80 record carries a 32-byte command text with its binary arguments.
inline constexpr std::uint8_t kEngineCommandType = 80;
inline constexpr std::size_t kEngineCommandSize = 32;
inline constexpr std::uint8_t kEngineSettingType = 91;  // 2 data bytes: setting, value
inline constexpr std::string_view kRtcmOffCommand = "UGPS-R00";
inline constexpr std::string_view kSurveyBaseCommand = "UGPS-S";  // averaged base position
inline constexpr std::string_view kFixedBaseCommand = "UGPS-B";   // typed base position
// OR-ed into the high byte of the base station identification in both base commands.
inline constexpr std::uint8_t kBaseIdFlags = 0x18;

}  // namespace zev::parameter_layout
