// The parameter record's fields against hand-built bytes: what each field writes, what it
// leaves alone, the averaging time that shares its bytes with two flags, the engine command
// area byte for byte, and the duration and interval rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "format/le.h"
#include "format/log_format.h"
#include "util/parameters/parameter_record.h"

namespace zev::util::parameters {
namespace {

namespace layout = parameter_layout;
using Record = std::array<std::uint8_t, layout::kRecordSize>;
using Bytes = std::vector<std::uint8_t>;

// Every byte differs from its neighbours, so a field written one byte off shows.
Record patternRecord() {
    // Byte i holds i × 37 + 11 modulo 256, giving 11, 48, 85, and so on. Neighbours always differ
    // by 37, so no byte is zero and a write shifted by one byte changes the values seen.
    Record record{};
    for (std::size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    return record;
}

// Copies `count` bytes starting at `offset`; the caller keeps offset + count within the record.
Bytes slice(const Record& record, std::size_t offset, std::size_t count) {
    return {record.begin() + static_cast<std::ptrdiff_t>(offset),
            record.begin() + static_cast<std::ptrdiff_t>(offset + count)};
}

// Writes over the pattern by default, so any byte writeFields leaves alone still shows its pattern
// value.
Record written(const Fields& fields, Record record = patternRecord()) {
    writeFields(fields, record);
    return record;
}

TEST(ParameterRecord, RewritingWhatWasReadChangesOnlyTheClearedBytesAndTheCommands) {
    // The pattern holds what no entry produces: flags of other values than 0 and 1, a PDOP in
    // tenths, texts ending in zeros, point kinds of bits 10, an averaging time under its flags.
    const Record original = patternRecord();
    // Reads the fields back from the pattern and writes them over the same bytes, so only what the
    // write deliberately changes can differ.
    const Record rewritten = written(readFields(original), original);

    std::vector<bool> cleared(original.size(), false);
    for (const auto& range : layout::kClearedRanges) {
        std::fill_n(cleared.begin() + static_cast<std::ptrdiff_t>(range.offset), range.count, true);
        EXPECT_EQ(slice(rewritten, range.offset, range.count), Bytes(range.count, 0));
    }
    // Every byte before kCommandAreaLength that no cleared range covers must come back unchanged.
    for (std::size_t i = 0; i < layout::kCommandAreaLength; ++i) {
        if (!cleared[i]) {
            EXPECT_EQ(rewritten[i], original[i]) << "offset " << i;
        }
    }
    // The 15 bytes from offset 513 to the end of the record are also left untouched.
    EXPECT_EQ(slice(rewritten, 513, 15), slice(original, 513, 15));
}

TEST(ParameterRecord, FieldsLandAtTheirOffsets) {
    Fields f = readFields(patternRecord());
    f.serialNumber = "SN1     ";
    f.interval = 15;
    f.antennaType = "OUTRA";
    f.antennaHeight = 1234;
    f.heightMeasurement = 1;
    f.recordingType = 3;
    f.recordingMode = 0;
    f.dateInNames = true;
    f.fileId = "NORVATH1";
    f.project = "Obra            ";
    f.operatorName = "Ana             ";
    f.elevationCutoff = 15;
    f.minimumSatellites = 4;
    f.maximumPdop = 6;
    f.shortPressEpochs = 0x0102;
    f.longPressEpochs = 0x0304;
    f.shortPressPrefix = "Ponto";
    f.alarm = 2;
    f.shortPressKind = PointKind::Marco;
    f.longPressKind = PointKind::Ponto;
    f.collectLines = false;
    f.collectAreas = true;
    f.correctionSpeed = 3;
    f.correctionRate = 7;
    f.baseStationId = 1023;
    f.baseLatitude = -12345678;
    f.baseLongitude = 45123456;
    f.baseAltitude = 1500;
    f.averagingMinutes = 30;
    const Record r = written(f);

    EXPECT_EQ(slice(r, 7, 8), Bytes({'S', 'N', '1', ' ', ' ', ' ', ' ', ' '}));
    // The flags follow the new averaging time, written as 0 and 1.
    EXPECT_EQ(slice(r, 189, 2), Bytes({0, 0}));
    EXPECT_EQ(r[17], 15);
    EXPECT_EQ(slice(r, 18, 8), Bytes({'O', 'U', 'T', 'R', 'A', 0, 0, 0}));
    // Antenna height 1234 is 0x04D2 stored low byte first. It is followed by height measurement 1,
    // recording type 3, recording mode 0 and date-in-names 1.
    EXPECT_EQ(slice(r, 26, 6), Bytes({0xD2, 0x04, 1, 3, 0, 1}));
    EXPECT_EQ(slice(r, 32, 8), Bytes({'N', 'O', 'R', 'V', 'A', 'T', 'H', '1'}));
    EXPECT_EQ(le::rawText(r, 40, 16), "Obra            ");
    EXPECT_EQ(le::rawText(r, 56, 16), "Ana             ");
    // A PDOP of 6 is stored in tenths, as 60.
    EXPECT_EQ(slice(r, 72, 4), Bytes({16, 4, 60, 0}));
    // Both epoch counts are 16-bit little-endian, so 0x0102 becomes 0x02, 0x01.
    EXPECT_EQ(slice(r, 81, 4), Bytes({0x02, 0x01, 0x04, 0x03}));
    EXPECT_EQ(le::rawText(r, 85, 16), std::string_view("Ponto\0\0\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(r[153], 0xC0 | 0x10 | 0x01);
    EXPECT_EQ(r[154], 2);
    // Station 1023 is 0x03FF and follows the speed 3 and rate 7 as 0xFF, 0x03.
    EXPECT_EQ(slice(r, 160, 4), Bytes({3, 7, 0xFF, 0x03}));
    // Positions are stored as doubles of the raw field numbers, not converted to degrees.
    EXPECT_EQ(le::f64(r, 164), -12345678.0);
    EXPECT_EQ(readFields(r), f);
}

TEST(ParameterRecord, PointKindsAndCollectionFlagsComposeTheFeatureByte) {
    struct Case {
        PointKind shortPress, longPress;
        bool lines, areas;
        std::uint8_t byte;
    };
    // The short-press kind sits in the top two bits and the long-press kind in the next two, with
    // Ponto 01 and Marco 11. Lines add 0x04 and areas 0x01. Ponto, Marco, lines and areas give
    // 0x40 + 0x30 + 0x04 + 0x01 = 0x75.
    for (const Case& c : {Case{PointKind::Ponto, PointKind::Marco, true, true, 0x75},
                          Case{PointKind::Marco, PointKind::None, false, false, 0xC0},
                          Case{PointKind::None, PointKind::Ponto, true, false, 0x14}}) {
        Fields f;
        f.shortPressKind = c.shortPress;
        f.longPressKind = c.longPress;
        f.collectLines = c.lines;
        f.collectAreas = c.areas;
        const Record r = written(f);
        EXPECT_EQ(r[153], c.byte);
        const Fields back = readFields(r);
        EXPECT_EQ(back.shortPressKind, c.shortPress);
        EXPECT_EQ(back.longPressKind, c.longPress);
        EXPECT_EQ(back.collectLines, c.lines);
        EXPECT_EQ(back.collectAreas, c.areas);
    }
    // Bit pattern 10 names no kind.
    Record r{};
    // Sets bit pattern 10 in both kind positions.
    r[153] = 0x80 | 0x20;
    EXPECT_EQ(readFields(r).shortPressKind, PointKind::None);
    EXPECT_EQ(readFields(r).longPressKind, PointKind::None);
}

TEST(ParameterRecord, AveragingTimeSurvivesTheFlagsWrittenOverIt) {
    for (const double minutes : {0.0, 15.0, 60.0, 999.0}) {
        Fields f;
        f.averagingMinutes = minutes;
        f.generateRtcm = true;
        f.baseAutomatic = true;
        const Record r = written(f);
        // Both flags are written as 1 over the averaging time's bytes. The time must still read
        // back within 1e-6 and show the same three whole digits.
        EXPECT_EQ(r[189], 1);
        EXPECT_EQ(r[190], 1);
        const Fields back = readFields(r);
        EXPECT_NEAR(back.averagingMinutes, minutes, 1e-6);
        EXPECT_EQ(wholeDigits(back.averagingMinutes, 3), wholeDigits(minutes, 3));
        EXPECT_TRUE(back.generateRtcm);
        EXPECT_TRUE(back.baseAutomatic);
    }
    // A tiny excess over a whole number does not change the digits shown.
    EXPECT_EQ(wholeDigits(60.0000001, 3), "060");
}

TEST(ParameterRecord, CommandAreaHoldsTheCommandsOfTheDifferentialSettings) {
    // Builds a command block: the four header bytes, then the text zero-padded to 32 bytes, 36
    // bytes in all.
    const auto command = [](Bytes text) {
        Bytes record(4 + 32, 0);
        const std::uint8_t header[] = {0x01, 0x50, 0xAF, 0x20};
        std::copy(std::begin(header), std::end(header), record.begin());
        std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 32), record.begin() + 4);
        return record;
    };
    Bytes rtcmOff = command({'U', 'G', 'P', 'S', '-', 'R', '0', '0'});
    rtcmOff.insert(rtcmOff.end(), {0x3E, 0x03});
    // Station 1 averaged over 15 min, a quarter of an hour; output every second.
    Bytes averagedBase = command(
        {'U', 'G', 'P', 'S', '-', 'S', 0x01, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD0, 0x3F});
    averagedBase.insert(averagedBase.end(), {0x07, 0x04,                                      //
                                             0x01, 0x5B, 0xA4, 0x02, 0x01, 0x01, 0x04, 0x01,  //
                                             0x01, 0x5B, 0xA4, 0x02, 0x03, 0x0A, 0x0F, 0x01});
    struct Case {
        bool rtcm;
        Bytes commands;
        std::uint8_t areaLength;
    };
    // The area length byte is one more than the command bytes: 36 + 2 = 38 gives 39, and 36 + 2 +
    // 16 = 54 gives 55.
    for (const Case& c : {Case{false, rtcmOff, 39}, Case{true, averagedBase, 55}}) {
        Fields f;
        f.generateRtcm = c.rtcm;
        f.baseAutomatic = true;
        f.baseStationId = 1;
        f.averagingMinutes = 15;
        f.correctionRate = 1;
        const Record r = written(f);
        const std::size_t end = 201 + c.commands.size();
        EXPECT_EQ(r[200], c.areaLength);
        EXPECT_EQ(slice(r, 201, c.commands.size()), c.commands);
        // Everything after the commands, up to offset 513, must be zero.
        EXPECT_EQ(slice(r, end, 513 - end), Bytes(513 - end, 0));
    }
}

TEST(ParameterRecord, TypedBaseCommandCarriesTheFullSignedPosition) {
    Fields f;
    f.generateRtcm = true;
    f.baseAutomatic = false;
    f.baseStationId = 0x0203;
    f.baseLatitude = -12345678;   // 12.345678 S
    f.baseLongitude = -45123456;  // 45.123456 W
    f.baseAltitude = 812345;      // 812.345 m
    const Record r = written(f);
    const std::size_t data = 201 + 4;
    EXPECT_EQ(le::rawText(r, data, 6), "UGPS-B");
    // The station id goes low byte first, with 0x18 set in its high byte.
    EXPECT_EQ(slice(r, data + 6, 2), Bytes({0x03, 0x02 | 0x18}));
    const double degree = std::numbers::pi / 180;
    // The command converts the record's units: altitude thousandths become metres, and millionths
    // of a degree become radians.
    EXPECT_DOUBLE_EQ(le::f64(r, data + 8), 812.345);
    EXPECT_DOUBLE_EQ(le::f64(r, data + 16), -12.345678 * degree);
    EXPECT_DOUBLE_EQ(le::f64(r, data + 24), -45.123456 * degree);
    // The two bytes after the 36-byte command hold the byte sum of those 36 bytes.
    EXPECT_EQ(le::u16(r, data + 32), log::byteSum(slice(r, 201, 36)));
    EXPECT_EQ(r[200], 55);
    // The record's own fields keep the same values.
    EXPECT_EQ(le::f64(r, 164), -12345678.0);
    EXPECT_EQ(le::f64(r, 172), -45123456.0);
    EXPECT_EQ(le::f64(r, 180), 812345.0);
}

TEST(ParameterRecord, IntervalChoices) {
    struct Case {
        std::uint8_t seconds;
        std::optional<std::size_t> index;
    };
    // Only listed interval values have an index; 7, 0 and 255 have none. With no choice made the
    // interval is 1 second.
    for (const Case& c : {Case{1, 0}, Case{6, 5}, Case{10, 6}, Case{60, 11}, Case{7, std::nullopt},
                          Case{0, std::nullopt}, Case{255, std::nullopt}}) {
        EXPECT_EQ(intervalIndex(c.seconds), c.index) << int{c.seconds};
    }
    EXPECT_EQ(intervalForChoice(std::nullopt), 1);
    EXPECT_EQ(intervalForChoice(11), 60);
}

TEST(ParameterRecord, DurationsBecomeEpochsOfTheIntervalAndBack) {
    struct Case {
        Duration typed;
        std::uint8_t interval;
        std::uint16_t epochs;
        std::string shown;
    };
    for (const Case& c : {
             Case{{.seconds = 20}, 5, 4, "000020"},
             Case{{.seconds = 20}, 30, 1, "000030"},  // 0 epochs becomes 1
             Case{{.seconds = 0}, 1, 1, "000001"},
             Case{{.minutes = 30}, 5, 360, "003000"},
             Case{{.seconds = 22}, 5, 4, "000020"},  // whole epochs only
             Case{{.hours = 99, .minutes = 59, .seconds = 59}, 1, 65535, "181215"},
             Case{{.hours = 99}, 60, 5940, "990000"},
         }) {
        // Epochs are whole epochs of the interval, rounded down, at least 1 and at most 65535. For
        // example, 20 s at 30 gives 1, shown as 30 s, and 99:59:59 at 1 s caps at 65535, shown as
        // 18:12:15.
        const std::uint16_t epochs = epochsFor(c.typed.totalSeconds(), c.interval);
        EXPECT_EQ(epochs, c.epochs) << durationDigits(c.typed) << " at " << int{c.interval};
        EXPECT_EQ(durationDigits(shownDuration(epochs, c.interval)), c.shown);
    }
    // 60 000 epochs of a minute are 1000 hours: the field shows its largest value, while the
    // epochs keep their length at another interval and stay as they are at the same one.
    EXPECT_EQ(durationDigits(shownDuration(60000, 60)), "990000");
    EXPECT_EQ(epochsAtInterval(60000, 60, 60), 60000);
    EXPECT_EQ(epochsAtInterval(0, 5, 5), 0);
    // Conversion keeps the epochs' duration. 4 epochs of 5 s are 20 s, or 2 epochs at 10 s; 60000
    // minutes at 30 s would be 120000 and cap at 65535.
    EXPECT_EQ(epochsAtInterval(4, 5, 10), 2);
    EXPECT_EQ(epochsAtInterval(4, 7, 1), 28);
    EXPECT_EQ(epochsAtInterval(60000, 60, 30), 65535);
    EXPECT_EQ(parseDuration("00:30:00"), (Duration{.minutes = 30}));
    // Only the colon-separated form parses.
    EXPECT_EQ(parseDuration("0030"), std::nullopt);
}

TEST(ParameterRecord, NumbersThatCannotBeShownShowAsZeros) {
    struct Case {
        double value;
        int digits;
        std::string text;
    };
    // A value needing more digits than the width, a NaN or a negative shows as all zeros.
    // Fractions are dropped, so 15.0000002 shows as 015.
    for (const Case& c : {Case{12345678, 9, "012345678"}, Case{999999999, 9, "999999999"},
                          Case{1e9, 9, "000000000"}, Case{NAN, 9, "000000000"}, Case{-5, 3, "000"},
                          Case{15.0000002, 3, "015"}}) {
        EXPECT_EQ(wholeDigits(c.value, c.digits), c.text) << c.value;
    }
}

TEST(ParameterRecord, DefaultsAndVersionRules) {
    Fields f;
    f.interval = 30;
    restoreDictionaryDefaults(f);
    EXPECT_EQ(f.shortPressPrefix, "Ponto");
    EXPECT_EQ(f.longPressPrefix, "Estatico");
    EXPECT_EQ(f.linePrefix, "Linha");
    EXPECT_EQ(f.areaPrefix, "Area");
    EXPECT_EQ(f.shortPressEpochs, 1);
    EXPECT_EQ(f.longPressEpochs, 60);

    struct Case {
        std::uint8_t version;
        std::string antenna;
        VersionRules rules;
    };
    // Cases sit on both sides of 110, 200 and 250 to pin the version boundaries. The antenna
    // default switches somewhere between 150 and 200.
    for (const Case& c : {Case{109, "MVK-GEO1", {false, false, true, true}},
                          Case{110, "MVK-GEO1", {true, true, true, true}},
                          Case{130, "MVK-GEO1", {true, false, true, true}},
                          Case{150, "MVK-GEO1", {true, false, false, true}},
                          Case{200, "ZEV-A", {true, false, false, false}},
                          Case{249, "ZEV-A", {true, false, false, false}},
                          Case{250, "ZEV-A", {false, false, false, false}}}) {
        const VersionRules rules = versionRules(c.version);
        EXPECT_EQ(rules.writable, c.rules.writable) << int{c.version};
        EXPECT_EQ(rules.differentialTab, c.rules.differentialTab) << int{c.version};
        EXPECT_EQ(rules.differentialShown, c.rules.differentialShown) << int{c.version};
        EXPECT_EQ(rules.featureGroups, c.rules.featureGroups) << int{c.version};
        Fields info;
        // The file id passed in is used as given for every version.
        restoreInformationDefaults(info, "00001234", c.version);
        EXPECT_EQ(info.antennaType, c.antenna) << int{c.version};
        EXPECT_EQ(info.fileId, "00001234");
    }
}

}  // namespace
}  // namespace zev::util::parameters
