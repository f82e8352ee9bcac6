// The receiver's parameter record as typed fields: read from the 528 bytes, written back into
// the same bytes in place (what the fields do not cover, and every field left as read, stays
// as it came), with the rules that
// the parameters window and `zev params` share: recording intervals, durations kept as epochs
// of the interval, display rules by firmware version and the engine command area composed
// from the differential settings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/parameter_layout.h"

namespace zev::util::parameters {

using RecordBytes = std::span<const std::uint8_t, parameter_layout::kRecordSize>;
using MutableRecordBytes = std::span<std::uint8_t, parameter_layout::kRecordSize>;

// Recording intervals offered, in seconds; a record holding another value selects none.
inline constexpr std::array<std::uint8_t, 12> kIntervals{1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30, 60};
// Interval written when none is selected.
inline constexpr std::uint8_t kIntervalWithoutChoice = 1;
// Correction output speeds in bit/s, by the index the record stores.
inline constexpr std::array<unsigned, 4> kCorrectionSpeeds{2400, 4800, 9600, 19200};

std::optional<std::size_t> intervalIndex(std::uint8_t seconds);
std::uint8_t intervalForChoice(std::optional<std::size_t> index);

// Point kinds as the feature flags code them (two bits each).
enum class PointKind : std::uint8_t { None = 0, Ponto = 1, Marco = 3 };

// A duration as the window shows it.
struct Duration {
    unsigned hours = 0;
    unsigned minutes = 0;
    unsigned seconds = 0;

    std::uint32_t totalSeconds() const { return (hours * 60 + minutes) * 60 + seconds; }
    bool operator==(const Duration&) const = default;
};

inline constexpr std::uint16_t kMaximumEpochs = 65535;
// Epochs for `seconds` at `interval` seconds: integer division, 0 becomes 1, at most 65 535.
std::uint16_t epochsFor(std::uint32_t seconds, std::uint8_t interval);
// `epochs` counted at `from` seconds as epochs of `to` seconds, keeping their length; the same
// epochs when the interval stays.
std::uint16_t epochsAtInterval(std::uint16_t epochs, std::uint8_t from, std::uint8_t to);
// `epochs` x `interval` as hours, minutes, seconds; 99:00:00 once the hours reach 100.
Duration shownDuration(std::uint16_t epochs, std::uint8_t interval);
// "hhmmss", as the duration fields hold it.
std::string durationDigits(const Duration& duration);
// Hours, minutes and seconds from the digits of "hhmmss" (separators ignored); nothing when
// the text does not hold six digits.
std::optional<Duration> parseDuration(std::string_view text);

// `value` rounded to a whole number with `digits` digits, zeros in front ("%.Nd"); all zeros
// when it cannot be shown that way (not finite, negative, or wider than `digits`).
std::string wholeDigits(double value, int digits);

struct Fields {
    std::string serialNumber;  // all 8 characters, as read
    std::uint8_t interval = 5;
    std::string antennaType;
    std::uint16_t antennaHeight = 0;     // mm
    std::uint8_t heightMeasurement = 2;  // 2 vertical, 1 slant, 0 neither
    std::uint8_t recordingType = 1;      // 1 raw data, 2 positions, 3 both
    std::uint8_t recordingMode = 1;      // 1 continuous, 0 while collecting features
    bool dateInNames = true;
    std::string fileId;  // shown and written whole, space padded
    std::string project;
    std::string operatorName;
    int elevationCutoff = 10;  // degrees
    unsigned minimumSatellites = 5;
    unsigned maximumPdop = 10;  // whole PDOP (the record keeps tenths)
    std::uint16_t shortPressEpochs = 4;
    std::uint16_t longPressEpochs = 360;
    std::string shortPressPrefix;
    std::string longPressPrefix;
    std::string linePrefix;
    std::string areaPrefix;
    bool recordingSound = true;
    bool generalSound = true;
    PointKind shortPressKind = PointKind::Ponto;
    PointKind longPressKind = PointKind::Marco;
    bool collectLines = true;
    bool collectAreas = true;
    std::uint8_t alarm = 0;  // 1 cycle slips, 0 minimum satellites, 2 none
    bool automaticCollection = false;
    bool resetCounters = false;
    std::uint8_t correctionSpeed = 2;  // index into kCorrectionSpeeds
    std::uint8_t correctionRate = 1;   // seconds
    std::uint16_t baseStationId = 1;
    double baseLatitude = 0;   // micro-degrees, south negative
    double baseLongitude = 0;  // micro-degrees, west negative
    double baseAltitude = 0;   // mm
    // As written before the two flags took its bytes 189 and 190 (read with zeros there).
    double averagingMinutes = 15;
    bool generateRtcm = true;
    bool baseAutomatic = true;

    bool operator==(const Fields&) const = default;
};

Fields readFields(RecordBytes record);
// Writes into `record` each field that differs from what `record` holds, clears the bytes the
// utility clears and composes the engine command area; other bytes are left as they are, so
// a field kept as read goes back byte for byte even when no entry could have produced it (a
// flag of 2, a PDOP in tenths, a text padded with zeros).
void writeFields(const Fields& fields, MutableRecordBytes record);
// The engine command records that follow offset 200 for these settings.
std::vector<std::uint8_t> engineCommands(const Fields& fields);

// The values "Restaurar padrão" offers, tab by tab, applied over `fields`.
void restoreRecordingDefaults(Fields& fields);
// `serialNumber` is this receiver's; the antenna type default follows the firmware version.
void restoreInformationDefaults(Fields& fields, std::string_view serialNumber,
                                std::uint8_t firmwareVersion);
void restoreDictionaryDefaults(Fields& fields);
void restoreDifferentialDefaults(Fields& fields);

// What the firmware version decides about the record.
struct VersionRules {
    bool writable;           // version 110 to 249: a known model
    bool differentialTab;    // 110 to 129
    bool differentialShown;  // below 150: the differential fields are displayed
    bool featureGroups;      // below 200: short-press, line and area groups
};
VersionRules versionRules(std::uint8_t firmwareVersion);
// From version 200 on the long-press point is always a "Marco" and the antenna a "ZEV-A".
void applyVersionRules(Fields& fields, std::uint8_t firmwareVersion);

inline constexpr std::string_view kZevAAntenna = "ZEV-A";

}  // namespace zev::util::parameters
