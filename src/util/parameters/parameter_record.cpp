/*
 * Converts the receiver's parameter record between its raw bytes and the editable Fields, and
 * derives the values the windows show from those fields. readFields decodes each field at its
 * layout offset. writeFields decodes the record again first and rewrites only the fields whose
 * values differ, so a field the user left alone keeps its bytes as received, apart from the
 * layout's cleared ranges; it then rebuilds the engine command area through engineCommands. The
 * interval and epoch helpers turn durations into epoch counts clamped to the record's range, and
 * epoch counts back into hours, minutes and seconds. The restore functions reset groups of fields,
 * and versionRules and applyVersionRules decide what a firmware version allows.
 */
#include "util/parameters/parameter_record.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <numbers>

#include "format/le.h"
#include "format/link_protocol.h"
#include "format/log_format.h"

namespace zev::util::parameters {

namespace {

namespace layout = parameter_layout;

constexpr unsigned kSecondsPerMinute = 60;
constexpr unsigned kSecondsPerHour = 3600;
constexpr unsigned kHoursShown = 100;  // from here on a duration shows as 99:00:00
constexpr unsigned kHoursShownInstead = 99;
// Factor between the record's PDOP value and the shown one; readFields divides by it and
// writeFields multiplies by it.
constexpr unsigned kPdopScale = 10;
// Base latitude and longitude are held in millionths of a degree, and radiansOfMicroDegrees
// divides by this before converting to radians.
constexpr double kMicroDegreesPerDegree = 1e6;
// Base altitude is held in millimetres and sent to the engine in metres.
constexpr double kMillimetresPerMetre = 1000;
// averagingMinutes goes into the survey-base command in hours.
constexpr double kMinutesPerHour = 60;

// Engine setting records that follow a base command: output rate, then the fixed setting 3=10.
constexpr std::uint8_t kRateSetting = 1;
constexpr std::uint8_t kFixedSetting = 3;
constexpr std::uint8_t kFixedSettingValue = 10;

// A text field up to its first zero byte, every other character kept (padding blanks too).
std::string fieldText(RecordBytes record, std::size_t offset, std::size_t width) {
    // rawText yields the field's full width. Cutting at the first zero drops zero padding, and a
    // field with no zero byte keeps all of its width characters.
    const std::string_view raw = le::rawText(record, offset, width);
    return std::string(raw.substr(0, raw.find('\0')));
}

// Only the byte value 1 counts as on; 0, 2 or any other value reads as off.
bool flag(RecordBytes record, std::size_t offset) {
    return le::u8(record, offset) == 1;
}

// Writes 1 or 0, the two values that flag tells apart.
void putFlag(MutableRecordBytes record, std::size_t offset, bool on) {
    le::putU8(record, offset, on ? 1 : 0);
}

// Extracts the two kind bits at shift. A pattern matching neither Marco nor Ponto reads as None,
// so Fields never holds a kind outside the enum.
PointKind pointKind(std::uint8_t flags, unsigned shift) {
    switch ((flags >> shift) & layout::kPointKindMask) {
        case static_cast<std::uint8_t>(PointKind::Marco):
            return PointKind::Marco;
        case static_cast<std::uint8_t>(PointKind::Ponto):
            return PointKind::Ponto;
        default:
            return PointKind::None;
    }
}

// Whether a field holds another value than the record; doubles by their bits, so that a NaN
// read is the same NaN written.
template <typename T>
bool differs(const T& value, const T& held) {
    return value != held;
}
bool differs(double value, double held) {
    // A NaN never equals itself under !=, so the plain template would treat a stored NaN as
    // changed and rewrite it on every save; comparing bits leaves it untouched.
    return std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(held);
}

// Overloads chosen by the field's type in writeFields' putNumber: one byte, two little-endian
// bytes, or an eight-byte double.
void putValue(MutableRecordBytes record, std::size_t offset, std::uint8_t value) {
    le::putU8(record, offset, value);
}
void putValue(MutableRecordBytes record, std::size_t offset, std::uint16_t value) {
    le::putU16(record, offset, value);
}
void putValue(MutableRecordBytes record, std::size_t offset, double value) {
    le::putF64(record, offset, value);
}

// The averaging time as the utility wrote it: the flags written over its bytes 189 and 190
// taken as the zeros a whole number of minutes has there.
double averagingMinutes(RecordBytes record) {
    // Works on a copy, so the record itself is untouched. Each flag offset lies inside the
    // double's eight bytes, so its index in the copy is the offset minus kAveragingTime.
    std::array<std::uint8_t, sizeof(double)> bytes{};
    std::copy_n(record.begin() + layout::kAveragingTime, bytes.size(), bytes.begin());
    for (const std::size_t flagOffset : {layout::kGenerateRtcm, layout::kBaseAutomatic}) {
        bytes[flagOffset - layout::kAveragingTime] = 0;
    }
    return le::f64(bytes, 0);
}

// Packs both point kinds at their shifts, plus the line and area bits, into one byte, reversing
// the decoding in readFields.
std::uint8_t featureFlags(const Fields& f) {
    const auto kindBits = [](PointKind kind, unsigned shift) {
        return static_cast<std::uint8_t>(static_cast<std::uint8_t>(kind) << shift);
    };
    return static_cast<std::uint8_t>(kindBits(f.shortPressKind, layout::kShortPressKindShift) |
                                     kindBits(f.longPressKind, layout::kLongPressKindShift) |
                                     (f.collectLines ? layout::kCollectLines : 0) |
                                     (f.collectAreas ? layout::kCollectAreas : 0));
}

// Example: 1,000,000 micro-degrees is 1 degree, about 0.01745 radians.
double radiansOfMicroDegrees(double microDegrees) {
    return microDegrees / kMicroDegreesPerDegree * std::numbers::pi / 180.0;
}

// Low byte of the station identification, then its high byte with the command flags.
void putBaseStation(le::Writer& out, std::uint16_t id) {
    // Example: identification 0x0123 goes out as 0x23, then 0x01 OR kBaseIdFlags.
    out.u8(static_cast<std::uint8_t>(id & 0xFF))
        .u8(static_cast<std::uint8_t>((id >> 8) | layout::kBaseIdFlags));
}

void append(std::vector<std::uint8_t>& area, std::uint8_t type,
            const std::vector<std::uint8_t>& data) {
    // Each record is framed with its type by log::frameBlock, and records follow each other in the
    // area with nothing added between them.
    const auto record = log::frameBlock(type, data);
    area.insert(area.end(), record.begin(), record.end());
}

}  // namespace

// Position of seconds in kIntervals, or nothing when the value is not one of the listed choices,
// so a caller can tell that a record holds an interval outside the list.
std::optional<std::size_t> intervalIndex(std::uint8_t seconds) {
    const auto found = std::find(kIntervals.begin(), kIntervals.end(), seconds);
    if (found == kIntervals.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - kIntervals.begin());
}

std::uint8_t intervalForChoice(std::optional<std::size_t> index) {
    // Reverses intervalIndex. No index, or an index beyond the list, gives kIntervalWithoutChoice.
    return index && *index < kIntervals.size() ? kIntervals[*index] : kIntervalWithoutChoice;
}

std::uint16_t epochsFor(std::uint32_t seconds, std::uint8_t interval) {
    // Integer division rounds down, interval 0 counts as 1, and the count is clamped to
    // 1..kMaximumEpochs. Example: 20 s at interval 5 gives 4 epochs; 3 s at interval 5 gives 0,
    // which is raised to 1.
    const std::uint32_t epochs = seconds / std::max<std::uint8_t>(interval, 1);
    return static_cast<std::uint16_t>(std::clamp<std::uint32_t>(epochs, 1, kMaximumEpochs));
}

std::uint16_t epochsAtInterval(std::uint16_t epochs, std::uint8_t from, std::uint8_t to) {
    // Keeps the same recording time across an interval change. Example: 4 epochs at 5 s are 20 s,
    // which at 2 s gives 10 epochs. Equal intervals return epochs unchanged, with no rounding or
    // clamping.
    return from == to ? epochs : epochsFor(std::uint32_t{epochs} * from, to);
}

Duration shownDuration(std::uint16_t epochs, std::uint8_t interval) {
    // The product fits in 32 bits even for 65535 epochs at interval 255. Example: 500 epochs at 15
    // s are 7500 s, shown as 2:05:00; 360000 s or more reaches 100 hours and shows as 99:00:00
    // with minutes and seconds at 0.
    const std::uint32_t seconds = std::uint32_t{epochs} * interval;
    if (seconds / kSecondsPerHour >= kHoursShown) {
        return {.hours = kHoursShownInstead};
    }
    return {.hours = seconds / kSecondsPerHour,
            .minutes = seconds / kSecondsPerMinute % 60,
            .seconds = seconds % kSecondsPerMinute};
}

std::string durationDigits(const Duration& d) {
    // Two digits per part: hours, then minutes, then seconds. A part of 100 or more keeps only its
    // last two digits. Example: {1, 5, 30} gives 010530.
    std::string digits(6, '0');
    const unsigned parts[] = {d.hours, d.minutes, d.seconds};
    for (std::size_t i = 0; i < 3; ++i) {
        digits[2 * i] = static_cast<char>('0' + parts[i] / 10 % 10);
        digits[2 * i + 1] = static_cast<char>('0' + parts[i] % 10);
    }
    return digits;
}

std::optional<Duration> parseDuration(std::string_view text) {
    std::string digits;
    // Keeps only the digits, so colons, blanks or other separators are ignored, and exactly six
    // must remain. Example: 01:05:30 gives 1 h 5 min 30 s. Values are not range-checked, so
    // 00:75:99 yields 75 minutes and 99 seconds.
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            digits += c;
        }
    }
    if (digits.size() != 6) {
        return std::nullopt;
    }
    const auto pair = [&](std::size_t at) {
        return static_cast<unsigned>((digits[at] - '0') * 10 + (digits[at + 1] - '0'));
    };
    return Duration{.hours = pair(0), .minutes = pair(2), .seconds = pair(4)};
}

std::string wholeDigits(double value, int digits) {
    // Rounds to the nearest whole number and pads with zeros to digits characters. A value that is
    // negative, infinite, NaN or too wide gives all zeros instead. Example: 42.6 with 4 digits
    // gives 0043, and 12345 with 4 digits gives 0000.
    const double limit = std::pow(10.0, digits);
    const double rounded = std::round(value);
    if (!std::isfinite(rounded) || rounded < 0 || rounded >= limit) {
        return std::string(static_cast<std::size_t>(digits), '0');
    }
    std::string text = std::to_string(static_cast<long long>(rounded));
    return std::string(static_cast<std::size_t>(digits) - text.size(), '0') + text;
}

Fields readFields(RecordBytes r) {
    Fields f;
    // The serial number keeps its full width, zero bytes included, unlike the other text fields,
    // which fieldText cuts.
    f.serialNumber = std::string(le::rawText(r, layout::kSerialNumber, layout::kSerialNumberWidth));
    f.interval = le::u8(r, layout::kInterval);
    f.antennaType = fieldText(r, layout::kAntennaType, layout::kAntennaTypeWidth);
    f.antennaHeight = le::u16(r, layout::kAntennaHeight);
    f.heightMeasurement = le::u8(r, layout::kHeightMeasurement);
    f.recordingType = le::u8(r, layout::kRecordingType);
    f.recordingMode = le::u8(r, layout::kRecordingMode);
    f.dateInNames = flag(r, layout::kDateInNames);
    f.fileId = fieldText(r, layout::kFileId, layout::kFileIdWidth);
    f.project = fieldText(r, layout::kProject, layout::kProjectWidth);
    f.operatorName = fieldText(r, layout::kOperator, layout::kOperatorWidth);
    // The record stores the cutoff plus one, so a stored 0 reads as -1; writeFields adds the one
    // back.
    f.elevationCutoff = int{le::u8(r, layout::kElevationCutoff)} - 1;
    f.minimumSatellites = le::u8(r, layout::kMinimumSatellites);
    // Integer division: a stored 25 reads as 2, and the 25 stays in the record unless the user
    // changes the value.
    f.maximumPdop = le::u16(r, layout::kMaximumPdop) / kPdopScale;
    f.shortPressEpochs = le::u16(r, layout::kShortPressEpochs);
    f.longPressEpochs = le::u16(r, layout::kLongPressEpochs);
    f.shortPressPrefix = fieldText(r, layout::kShortPressPrefix, layout::kPrefixWidth);
    f.longPressPrefix = fieldText(r, layout::kLongPressPrefix, layout::kPrefixWidth);
    f.linePrefix = fieldText(r, layout::kLinePrefix, layout::kPrefixWidth);
    f.areaPrefix = fieldText(r, layout::kAreaPrefix, layout::kPrefixWidth);
    f.recordingSound = flag(r, layout::kRecordingSound);
    f.generalSound = flag(r, layout::kGeneralSound);
    // One byte holds both point kinds and the line and area bits; featureFlags composes it in
    // reverse.
    const std::uint8_t features = le::u8(r, layout::kFeatureFlags);
    f.shortPressKind = pointKind(features, layout::kShortPressKindShift);
    f.longPressKind = pointKind(features, layout::kLongPressKindShift);
    f.collectLines = (features & layout::kCollectLines) != 0;
    f.collectAreas = (features & layout::kCollectAreas) != 0;
    f.alarm = le::u8(r, layout::kAlarm);
    f.automaticCollection = flag(r, layout::kAutomaticCollection);
    f.resetCounters = flag(r, layout::kResetCounters);
    f.correctionSpeed = le::u8(r, layout::kCorrectionSpeed);
    f.correctionRate = le::u8(r, layout::kCorrectionRate);
    f.baseStationId = le::u16(r, layout::kBaseStationId);
    f.baseLatitude = le::f64(r, layout::kBaseLatitude);
    f.baseLongitude = le::f64(r, layout::kBaseLongitude);
    f.baseAltitude = le::f64(r, layout::kBaseAltitude);
    // Read through the copy that masks the two flags, because those flags share bytes with the
    // double.
    f.averagingMinutes = averagingMinutes(r);
    f.generateRtcm = flag(r, layout::kGenerateRtcm);
    f.baseAutomatic = flag(r, layout::kBaseAutomatic);
    return f;
}

void writeFields(const Fields& f, MutableRecordBytes r) {
    // The record as it stands now, decoded, so each field is written only when its new value
    // differs. Unchanged fields keep their exact bytes, including what decoding drops, such as
    // text after a zero byte or a PDOP's last digit.
    const Fields held = readFields(r);
    const auto changed = [&](auto member) { return differs(f.*member, held.*member); };
    // These ranges are zeroed on every write, whatever the fields hold.
    for (const auto& range : layout::kClearedRanges) {
        std::fill_n(r.begin() + static_cast<std::ptrdiff_t>(range.offset), range.count, 0);
    }
    const auto putNumber = [&](auto member, std::size_t offset) {
        if (changed(member)) {
            putValue(r, offset, f.*member);
        }
    };
    // Texts padded with a blank fill their width with blanks; texts padded with zero fill it with
    // zero bytes.
    const auto putText = [&](std::string Fields::*member, std::size_t offset, std::size_t width,
                             char pad) {
        if (changed(member)) {
            le::putText(r, offset, width, f.*member, pad);
        }
    };
    const auto putOnOff = [&](bool Fields::*member, std::size_t offset) {
        if (changed(member)) {
            putFlag(r, offset, f.*member);
        }
    };
    putText(&Fields::serialNumber, layout::kSerialNumber, layout::kSerialNumberWidth, ' ');
    putNumber(&Fields::interval, layout::kInterval);
    putText(&Fields::antennaType, layout::kAntennaType, layout::kAntennaTypeWidth, '\0');
    putNumber(&Fields::antennaHeight, layout::kAntennaHeight);
    putNumber(&Fields::heightMeasurement, layout::kHeightMeasurement);
    putNumber(&Fields::recordingType, layout::kRecordingType);
    putNumber(&Fields::recordingMode, layout::kRecordingMode);
    putOnOff(&Fields::dateInNames, layout::kDateInNames);
    putText(&Fields::fileId, layout::kFileId, layout::kFileIdWidth, ' ');
    putText(&Fields::project, layout::kProject, layout::kProjectWidth, ' ');
    putText(&Fields::operatorName, layout::kOperator, layout::kOperatorWidth, ' ');
    if (changed(&Fields::elevationCutoff)) {
        // Stored plus one, reversing readFields.
        le::putU8(r, layout::kElevationCutoff, static_cast<std::uint8_t>(f.elevationCutoff + 1));
    }
    if (changed(&Fields::minimumSatellites)) {
        le::putU8(r, layout::kMinimumSatellites, static_cast<std::uint8_t>(f.minimumSatellites));
    }
    if (changed(&Fields::maximumPdop)) {
        // Multiplied back to the record's scale: a PDOP of 3 is stored as 30.
        le::putU16(r, layout::kMaximumPdop, static_cast<std::uint16_t>(f.maximumPdop * kPdopScale));
    }
    putNumber(&Fields::shortPressEpochs, layout::kShortPressEpochs);
    putNumber(&Fields::longPressEpochs, layout::kLongPressEpochs);
    putText(&Fields::shortPressPrefix, layout::kShortPressPrefix, layout::kPrefixWidth, '\0');
    putText(&Fields::longPressPrefix, layout::kLongPressPrefix, layout::kPrefixWidth, '\0');
    putText(&Fields::linePrefix, layout::kLinePrefix, layout::kPrefixWidth, '\0');
    putText(&Fields::areaPrefix, layout::kAreaPrefix, layout::kPrefixWidth, '\0');
    putOnOff(&Fields::recordingSound, layout::kRecordingSound);
    putOnOff(&Fields::generalSound, layout::kGeneralSound);
    // One byte for four settings: composed whole once any of them changed.
    if (changed(&Fields::shortPressKind) || changed(&Fields::longPressKind) ||
        changed(&Fields::collectLines) || changed(&Fields::collectAreas)) {
        // Composed from the four Fields values alone, so any bits of this byte that readFields
        // does not decode are dropped once the byte is rewritten.
        le::putU8(r, layout::kFeatureFlags, featureFlags(f));
    }
    putNumber(&Fields::alarm, layout::kAlarm);
    putOnOff(&Fields::automaticCollection, layout::kAutomaticCollection);
    putOnOff(&Fields::resetCounters, layout::kResetCounters);
    putNumber(&Fields::correctionSpeed, layout::kCorrectionSpeed);
    putNumber(&Fields::correctionRate, layout::kCorrectionRate);
    putNumber(&Fields::baseStationId, layout::kBaseStationId);
    putNumber(&Fields::baseLatitude, layout::kBaseLatitude);
    putNumber(&Fields::baseLongitude, layout::kBaseLongitude);
    putNumber(&Fields::baseAltitude, layout::kBaseAltitude);
    // The double first: the two flags take its bytes 189 and 190, so they follow a new double.
    if (changed(&Fields::averagingMinutes)) {
        le::putF64(r, layout::kAveragingTime, f.averagingMinutes);
        putFlag(r, layout::kGenerateRtcm, f.generateRtcm);
        putFlag(r, layout::kBaseAutomatic, f.baseAutomatic);
    }
    // When only a flag changed, the double keeps its bytes and just that flag byte is replaced;
    // averagingMinutes masks it on the next read.
    putOnOff(&Fields::generateRtcm, layout::kGenerateRtcm);
    putOnOff(&Fields::baseAutomatic, layout::kBaseAutomatic);

    const auto commands = engineCommands(f);
    // Unlike the fields above, the command area is rebuilt on every write. Zeroing from the length
    // byte to kCommandsEnd clears any longer area left by an earlier write before the new records
    // are copied in.
    std::fill(r.begin() + layout::kCommandAreaLength, r.begin() + layout::kCommandsEnd, 0);
    std::copy(commands.begin(), commands.end(), r.begin() + layout::kCommands);
    le::putU8(r, layout::kCommandAreaLength, static_cast<std::uint8_t>(commands.size() + 1));
}

std::vector<std::uint8_t> engineCommands(const Fields& f) {
    std::vector<std::uint8_t> area;
    std::vector<std::uint8_t> command;
    le::Writer out(command);
    // With RTCM off, the area holds a single engine command record carrying the off text at
    // kEngineCommandSize. Otherwise it holds a survey-base or fixed-base command, then the rate
    // setting record and the fixed setting record.
    if (!f.generateRtcm) {
        out.text(layout::kRtcmOffCommand, layout::kEngineCommandSize);
        append(area, layout::kEngineCommandType, command);
        return area;
    }
    if (f.baseAutomatic) {
        // Survey base: the station, then the averaging time converted from minutes to hours, so 15
        // minutes goes out as 0.25.
        out.text(layout::kSurveyBaseCommand, layout::kSurveyBaseCommand.size());
        putBaseStation(out, f.baseStationId);
        out.f64(f.averagingMinutes / kMinutesPerHour);
    } else {
        // The full signed position: a base south or west of the equator and Greenwich, or off
        // a whole degree, is where the record's fields say it is.
        out.text(layout::kFixedBaseCommand, layout::kFixedBaseCommand.size());
        putBaseStation(out, f.baseStationId);
        // Altitude goes from millimetres to metres and the position from micro-degrees to radians;
        // an altitude of 850000 goes out as 850.0.
        out.f64(f.baseAltitude / kMillimetresPerMetre)
            .f64(radiansOfMicroDegrees(f.baseLatitude))
            .f64(radiansOfMicroDegrees(f.baseLongitude));
    }
    // Pads with zeros up to kEngineCommandSize, so both base commands have one length; the text,
    // station and doubles above must fit within that size.
    out.zeros(layout::kEngineCommandSize - command.size());
    append(area, layout::kEngineCommandType, command);
    append(area, layout::kEngineSettingType, {kRateSetting, f.correctionRate});
    append(area, layout::kEngineSettingType, {kFixedSetting, kFixedSettingValue});
    return area;
}

// restoreDictionaryDefaults derives epoch counts from interval, so calling it after this makes
// those counts match interval 5.
void restoreRecordingDefaults(Fields& f) {
    f.recordingType = 1;
    f.recordingMode = 1;
    f.minimumSatellites = 5;
    f.maximumPdop = 10;
    f.elevationCutoff = 10;
    f.interval = 5;
    f.alarm = 0;
}

void restoreInformationDefaults(Fields& f, std::string_view serialNumber,
                                std::uint8_t firmwareVersion) {
    // The file identification takes the serial number given by the caller.
    f.fileId = serialNumber;
    f.dateInNames = true;
    f.antennaHeight = 0;
    f.heightMeasurement = 2;
    f.project.clear();
    f.operatorName.clear();
    f.recordingSound = true;
    f.generalSound = true;
    // Chosen by featureGroups, the same rule under which applyVersionRules forces kZevAAntenna for
    // versions 200 and above.
    f.antennaType = versionRules(firmwareVersion).featureGroups ? "MVK-GEO1" : kZevAAntenna;
}

void restoreDictionaryDefaults(Fields& f) {
    f.shortPressPrefix = "Ponto";
    f.longPressPrefix = "Estatico";
    f.linePrefix = "Linha";
    f.areaPrefix = "Area";
    // Epochs come from the current interval: 20 s and 30 min at interval 5 give 4 and 360 epochs.
    f.shortPressEpochs = epochsFor(Duration{.seconds = 20}.totalSeconds(), f.interval);
    f.longPressEpochs = epochsFor(Duration{.minutes = 30}.totalSeconds(), f.interval);
    f.shortPressKind = PointKind::Ponto;
    f.longPressKind = PointKind::Marco;
    f.collectLines = true;
    f.collectAreas = true;
    f.automaticCollection = false;
}

void restoreDifferentialDefaults(Fields& f) {
    f.baseLatitude = 0;
    f.baseLongitude = 0;
    f.baseAltitude = 0;
    f.correctionRate = 1;
    f.baseStationId = 1;
    f.correctionSpeed = 2;  // 9600 bit/s
    f.baseAutomatic = true;
    // A whole number of minutes, the case that the flag masking in averagingMinutes relies on.
    f.averagingMinutes = 15;
    f.generateRtcm = true;
}

VersionRules versionRules(std::uint8_t v) {
    // writable only when link::receiverModel returns a non-empty result. Example: version 120 has
    // the differential tab, shows differential settings and has feature groups; 160 keeps only
    // feature groups; 200 and above lose feature groups too.
    return {.writable = !link::receiverModel(v).empty(),
            .differentialTab = v >= 110 && v <= 129,
            .differentialShown = v < 150,
            .featureGroups = v < 200};
}

void applyVersionRules(Fields& f, std::uint8_t firmwareVersion) {
    // For versions without feature groups, the long-press kind and the antenna are overwritten
    // with fixed values, so a later writeFields stores them whenever the record held something
    // else.
    if (versionRules(firmwareVersion).featureGroups) {
        return;
    }
    f.longPressKind = PointKind::Marco;
    f.antennaType = kZevAAntenna;
}

}  // namespace zev::util::parameters
