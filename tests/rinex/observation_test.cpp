// The observation file: epoch and observation lines, dates, header statistics and the records
// of static segments.
#include <gtest/gtest.h>

#include "format/gps.h"
#include "log_fixture.h"
#include "test_support.h"

namespace zev::rinex::test {
namespace {

using zev::test::scratchDir;

constexpr int kWeek = 2400;  // starts Sunday 2026-01-04
// Second of week 259200: three days after the week's Sunday start, so Wednesday 00:00.
constexpr double kWednesday = 3 * 86400.0;

// Keeps dated flag-0 epoch lines. A non-blank column 2 excludes observation lines and dateless
// event lines, and a '0' in column 29 excludes events. Returns the 26 date and time columns.
std::vector<std::string> epochLines(const std::string& observation) {
    std::vector<std::string> result;
    for (const auto& line : bodyLines(observation)) {
        if (line.size() > 29 && line[1] != ' ' && line[28] == '0') {
            result.push_back(line.substr(0, 26));
        }
    }
    return result;
}

TEST(Observation, EpochAndObservationLines) {
    // Code phase for a transmit time 0.43 s into the second, received at .5 s: 0.07 s transit.
    const SatelliteRecord sats[] = {{5, 900894720u, (1000u << 12) | (512u << 2)},
                                    {32, 900894720u, 7u << 12}};
    LogBuilder log;
    // The epoch is Wednesday + 7200.5 s, so 02:00:00.5 on its epoch line.
    log.position(kWeek, kWednesday).measurements(kWednesday + 7200.5, sats);
    const auto body = bodyLines(convertLog(log.bytes(), scratchDir()).observation);
    // One epoch line plus one observation line per satellite.
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(body[0], " 26  1  7  2  0  0.5000000  0  2G 5G32");
    // The expected 1000.5 shows the carrier word's low 12 bits as a cycle fraction: 512 << 2 =
    // 2048, and 2048 / 4096 = 0.5.
    EXPECT_EQ(body[1], "      1000.5000   20985472.060           0.000");
    EXPECT_EQ(body[2], "         7.0000   20985472.060           0.000");
}

TEST(Observation, MoreThanTwelveSatellitesContinueOnFurtherLines) {
    const auto sats = satellites(14);
    LogBuilder log;
    log.position(kWeek, kWednesday).measurements(kWednesday, sats);
    const auto observation = convertLog(log.bytes(), scratchDir()).observation;
    const auto body = bodyLines(observation);
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ(body[0], " 26  1  7  0  0  0.0000000  0 14G 1G 2G 3G 4G 5G 6G 7G 8G 9G10G11G12");
    // The continuation line leaves the first 32 columns blank and lists the 13th and 14th
    // satellites.
    EXPECT_EQ(body[1], std::string(32, ' ') + "G13G14");
    EXPECT_EQ(body.size(), 2u + 14u);
    EXPECT_EQ(bodyStructureFault(body), "");
}

TEST(Observation, EpochTimeIsWrittenWithinATenthOfASecond) {
    const struct {
        double secondOfDay;
        const char* expected;
    } cases[] = {
        {7200.0, " 26  1  7  2  0  0.0000000"},
        {7259.5, " 26  1  7  2  0 59.5000000"},  // not the next minute
        {7259.89, " 26  1  7  2  0 59.8900000"},
        {7259.95, " 26  1  7  2  1  0.0000000"},   // from 59.9 s on: the next whole minute
        {86399.95, " 26  1  8  0  0  0.0000000"},  // ... which may be the next day
    };
    const auto sats = satellites(1);
    LogBuilder log;
    log.position(kWeek, kWednesday);
    for (const auto& c : cases) {
        log.measurements(kWednesday + c.secondOfDay, sats);
    }
    const auto epochs = epochLines(convertLog(log.bytes(), scratchDir()).observation);
    // All five epochs come out in order, even when rounding moves one into the next minute or day.
    ASSERT_EQ(epochs.size(), std::size(cases));
    for (std::size_t i = 0; i < epochs.size(); ++i) {
        EXPECT_EQ(epochs[i], cases[i].expected) << cases[i].secondOfDay;
    }
}

TEST(Observation, DatesFollowMidnightAndTheWeekWhateverTheBlockOrder) {
    const auto sats = satellites(1);
    constexpr double kSaturdayLate = 604799.0;
    LogBuilder log;
    log.measurements(kSaturdayLate - 10.0, sats)  // before any position: dated by the first one
        .position(kWeek, kSaturdayLate - 20.0)
        .measurements(kSaturdayLate, sats)
        .measurements(0.5, sats)  // next week, its position block still to come
        .position(kWeek + 1, 1.0)
        .measurements(kSaturdayLate + 0.3, sats)  // a late epoch of the old week
        .measurements(86400.0 + 1.0, sats);
    const auto epochs = epochLines(convertLog(log.bytes(), scratchDir()).observation);
    // The first measurement has no position before it and takes week 2400 from the next one:
    // Saturday 23:59:49. The drop from 604799 to 0.5 starts a new week before the week-2401 block
    // arrives. 604799.3 after that block still belongs to week 2400, and 86401 is Monday 00:00:01
    // of week 2401.
    const std::vector<std::string> expected = {
        " 26  1 10 23 59 49.0000000", " 26  1 10 23 59 59.0000000", " 26  1 11  0  0  0.5000000",
        " 26  1 10 23 59 59.3000000", " 26  1 12  0  0  1.0000000"};
    EXPECT_EQ(epochs, expected);
}

// A raw-only log dates its epochs from the ephemerides' week, resolved in the 1024 weeks that end
// at the conversion's week, across midnight and the week's end as with position blocks.
TEST(Observation, WithoutPositionsTheEphemerisWeekDatesTheEpochs) {
    const auto sats = satellites(1);
    constexpr double kSaturdayLate = 604799.0;
    nav::Ephemeris eph;
    eph.week10 = kWeek % 1024;
    eph.toe = eph.toc = 0;  // Sunday's set, broadcast on Saturday with the old week
    LogBuilder log;
    log.measurements(kSaturdayLate - 10.0, sats)
        .ephemeris(5, nav::encode(eph))
        .measurements(kSaturdayLate, sats)
        .measurements(0.5, sats)
        .measurements(86400.0 + 1.0, sats);
    const Converted converted = convertLog(log.bytes(), scratchDir());
    const std::vector<std::string> expected = {
        " 26  1 10 23 59 49.0000000", " 26  1 10 23 59 59.0000000", " 26  1 11  0  0  0.5000000",
        " 26  1 12  0  0  1.0000000"};
    // Same dates as with position blocks: the set's week 2400 dates the epochs until time of week
    // falls back to 0.5, which starts week 2401.
    EXPECT_EQ(epochLines(converted.observation), expected);
    EXPECT_EQ(converted.summary.dateSource, rawlog::DateSource::Ephemerides);
    const auto navigation = lines(converted.navigation);
    ASSERT_EQ(navigation.size(), 3u + 8u);
    // A toc of 0 broadcast beside Saturday epochs dates the record at the start of the next week,
    // so its week field reads 2401, not the broadcast 2400.
    EXPECT_EQ(navigation[3].substr(0, 22), " 5 26  1 11  0  0  0.0");
    EXPECT_EQ(navigation[8].substr(41, 19), "  .240100000000D+04");
}

TEST(Observation, WithoutAnyPositionTheFirstEpochIsDatedFirstOfJanuary2000) {
    const auto sats = satellites(1);
    LogBuilder log;
    log.measurements(kWednesday + 3600.0, sats).measurements(kWednesday + 86400.0, sats);
    const auto epochs = epochLines(convertLog(log.bytes(), scratchDir()).observation);
    // With neither a position nor an ephemeris, Wednesday + 3600 s becomes 01:00 on the fallback
    // day. The second epoch keeps its 23-hour offset and lands at 00:00 the next day.
    const std::vector<std::string> expected = {" 00  1  1  1  0  0.0000000",
                                               " 00  1  2  0  0  0.0000000"};
    EXPECT_EQ(epochs, expected);
    // dateSource stays empty when no block supplied a week.
    EXPECT_EQ(convertLog(log.bytes(), scratchDir()).summary.dateSource, std::nullopt);
}

TEST(Observation, CarrierCounterWrapsAreUndone) {
    LogBuilder log;
    log.position(kWeek, kWednesday);
    // The low 12 bits of the carrier word are the fraction, which leaves 20 bits of whole cycles
    // that wrap at 2^20 = 1048576.
    for (const std::uint32_t cycles : {1048000u, 100u, 1048500u}) {
        const SatelliteRecord sat{3, 0, cycles << 12};
        log.measurements(kWednesday, std::span(&sat, 1));
    }
    const auto body = bodyLines(convertLog(log.bytes(), scratchDir()).observation);
    // Three epochs of one satellite, two lines each.
    ASSERT_EQ(body.size(), 6u);
    EXPECT_EQ(body[1].substr(0, 14), "   1048000.000");
    // Going from 1048000 to 100 is a forward wrap, so 100 + 1048576 = 1048676.
    EXPECT_EQ(body[3].substr(0, 14), "   1048676.000");
    // The jump from raw 100 back up to 1048500 undoes that wrap, giving 1048500, 176 below the
    // previous value.
    EXPECT_EQ(body[5].substr(0, 14), "   1048500.000");
}

TEST(Observation, HeaderCountsEachObservationTypeAndListsWavelengthFactors) {
    LogBuilder log;
    log.identification().position(kWeek, kWednesday, 1.0, -2.0, 3.5);
    // Satellites 1 and 2 appear in both epochs, so each of their three observation types counts 2,
    // while satellites 3-8 count 1; eight satellites in all.
    log.measurements(kWednesday, satellites(8)).measurements(kWednesday + 1, satellites(2));
    const auto converted = convertLog(log.bytes(), scratchDir());
    const auto& obs = converted.observation;
    const auto label = [](std::string content, const char* name) {
        // Blank-pads the content to 60 columns so the label starts in column 61.
        content.resize(60, ' ');
        return content + name;
    };
    EXPECT_EQ(headerLine(obs, "PRN / # OF OBS"),
              label("   G 1     2     2     2", "PRN / # OF OBS"));
    EXPECT_EQ(headerLine(obs, "# OF SATELLITES"), label("     8", "# OF SATELLITES"));
    EXPECT_EQ(headerLine(obs, "TIME OF FIRST OBS"),
              label("  2026     1     7     0     0    0.000000", "TIME OF FIRST OBS"));
    EXPECT_EQ(headerLine(obs, "TIME OF LAST OBS"),
              label("  2026     1     7     0     0    1.000000", "TIME OF LAST OBS"));
    EXPECT_EQ(headerLine(obs, "APPROX POSITION XYZ"),
              label("        1.0000       -2.0000        3.5000", "APPROX POSITION XYZ"));
    EXPECT_EQ(headerLine(obs, "REC # / TYPE / VERS"),
              label("SN000042            ZEV-1               40", "REC # / TYPE / VERS"));
    EXPECT_EQ(headerLine(obs, "OBSERVER / AGENCY"),
              label("OPERATOR            PROJECT", "OBSERVER / AGENCY"));

    const auto all = lines(obs);
    // L1 factor 1, L2 factor 0, then seven satellites, the most one line holds; G 8 goes on a
    // second line with a count of 1.
    const auto wavelength =
        std::find(all.begin(), all.end(),
                  label("     1     0     7   G 1   G 2   G 3   G 4   G 5   G 6   G 7",
                        "WAVELENGTH FACT L1/2"));
    ASSERT_NE(wavelength, all.end());
    EXPECT_EQ(*(wavelength + 1), label("     1     0     1   G 8", "WAVELENGTH FACT L1/2"));
    EXPECT_EQ(converted.summary.satellites, 8);
    EXPECT_EQ(converted.summary.epochs, 2u);
}

TEST(Observation, ALogWithoutMeasurementsStillHasACompleteHeader) {
    LogBuilder log;
    log.position(kWeek, kWednesday);
    const auto obs = convertLog(log.bytes(), scratchDir()).observation;
    const auto all = lines(obs);
    // A fourteen-line header and nothing after it.
    ASSERT_EQ(all.size(), 14u);
    EXPECT_EQ(all[10], "");  // no first observation
    EXPECT_EQ(all[11], "  2026     1     7     0     0    0.000000" + std::string(18, ' ') +
                           "TIME OF LAST OBS");  // the position's date
    EXPECT_EQ(all[13].substr(60), "END OF HEADER");
}

// Event blocks: code 129 starts a static segment (site), 130 ends it.
constexpr std::uint8_t kSiteStart = 129;
constexpr std::uint8_t kSiteEnd = 130;

TEST(Observation, ASiteStartAnnouncesTheRecordsThatFollowIt) {
    const auto sats = satellites(2);
    LogBuilder log;
    // A site start with feature 5, height 1500 and the padded name "  P1  ".
    log.position(kWeek, kWednesday)
        .event(kSiteStart, 5, 1500, "  P1  ")
        .measurements(kWednesday, sats)
        .measurements(kWednesday + 1, sats)
        .event(kSiteEnd, 5)
        .measurements(kWednesday + 2, sats);
    const auto body = bodyLines(convertLog(log.bytes(), scratchDir()).observation);
    EXPECT_EQ(bodyStructureFault(body), "");
    ASSERT_GE(body.size(), 3u);
    const std::string blanks28(28, ' ');
    // Flag 3 followed by two header records, with the epoch fields blank.
    EXPECT_EQ(body[0], blanks28 + "3  2");
    // The name is trimmed to "P1".
    EXPECT_EQ(body[1], "P1" + std::string(58, ' ') + "MARKER NAME");
    // Height 1500 is written as 1.5000 m, with east and north zero.
    EXPECT_EQ(body[2], "        1.5000        0.0000        0.0000" + std::string(18, ' ') +
                           "ANTENNA: DELTA H/E/N");
    // Three lines for the start, two epochs of three lines, three lines for the end, then the last
    // epoch's three.
    ASSERT_EQ(body.size(), 3u + 3u + 3u + 3u + 3u);
    // The site end gives a flag-2 line with no records, then a flag-4 line whose single record is
    // the comment below it.
    EXPECT_EQ(body[9], blanks28 + "2  0");
    EXPECT_EQ(body[10], blanks28 + "4  1");
    EXPECT_EQ(body[11].substr(0, 43), "--> THIS IS THE END OF A STATIC SEGMENT <--");
}

TEST(Observation, SiteStartValidity) {
    const auto sats = satellites(1);
    const auto eventLines = [&](const LogBuilder& log) {
        std::vector<std::string> events;
        for (const auto& line : bodyLines(convertLog(log.bytes(), scratchDir()).observation)) {
            // Event lines are exactly 32 columns long, with blank epoch fields and a flag in
            // column 29.
            if (line.size() == 32 && line[0] == ' ' && line[28] != ' ') {
                events.push_back(line.substr(28));
            }
        }
        return events;
    };
    using Events = std::vector<std::string>;

    LogBuilder onlyStart;  // the log's first site event, open to the end of the log
    onlyStart.event(kSiteStart, 1).measurements(kWednesday, sats);
    // A lone start is written as a flag-3 event with no end after it.
    EXPECT_EQ(eventLines(onlyStart), (Events{"3  2"}));

    LogBuilder eventBeforeMeasurement;  // another event comes before any measurement
    eventBeforeMeasurement.event(kSiteStart, 1)
        .event(64, 2)
        .measurements(kWednesday, sats)
        .event(kSiteEnd, 1);
    // Event 64 between the start and the first measurement voids the segment, and its end block
    // then writes nothing either.
    EXPECT_EQ(eventLines(eventBeforeMeasurement), Events{});

    LogBuilder laterStartWithoutEnd;  // only the first site event may run to the end
    laterStartWithoutEnd.event(kSiteStart, 1)
        .measurements(kWednesday, sats)
        .event(kSiteEnd, 1)
        .event(kSiteStart, 2)
        .measurements(kWednesday + 1, sats);
    // The second start has no end after it, so only the first segment is written.
    EXPECT_EQ(eventLines(laterStartWithoutEnd), (Events{"3  2", "2  0", "4  1"}));

    LogBuilder badChecksum;  // event blocks count whatever their check word
    badChecksum.event(kSiteStart, 1, 0, "", true)
        .measurements(kWednesday, sats)
        .event(kSiteEnd, 1, 0, "", true);
    EXPECT_EQ(eventLines(badChecksum), (Events{"3  2", "2  0", "4  1"}));

    // Event blocks are as long as their length byte says: a site start cut short to its code and
    // feature number still opens its segment.
    LogBuilder cutShortStart;
    // A three-byte payload: the code, feature 1 and one zero byte.
    const std::vector<std::uint8_t> codeAndFeature{kSiteStart, 1, 0};
    cutShortStart.raw(log::frameBlock(log::idByte(log::BlockId::Event), codeAndFeature))
        .measurements(kWednesday, sats)
        .event(kSiteEnd, 1);
    EXPECT_EQ(eventLines(cutShortStart), (Events{"3  2", "2  0", "4  1"}));

    Options raw = testOptions();  // raw data only: events ignored
    raw.rawOnly = true;
    const auto rawBody = bodyLines(convertLog(badChecksum.bytes(), scratchDir(), raw).observation);
    // Just the epoch line and its one observation line; neither event appears.
    EXPECT_EQ(rawBody.size(), 2u);
}

TEST(Observation, BaseStationSegmentCoversTheWholeLog) {
    Options options = testOptions();
    // Geodetic 0,0,0 lies on the equator at the prime meridian, so the position appears as X =
    // 6378137 m, the WGS 84 equatorial radius.
    options.baseStation = GeodeticPosition{0.0, 0.0, 0.0};
    const auto sats = satellites(1);
    LogBuilder log;
    log.measurements(kWednesday, sats)
        .position(kWeek, kWednesday)
        .measurements(kWednesday + 1, sats);
    const auto obs = convertLog(log.bytes(), scratchDir(), options).observation;
    const auto body = bodyLines(obs);
    EXPECT_EQ(bodyStructureFault(body), "");
    // Five lines for the start (the flag line and four records), two epochs of two lines, and
    // three lines for the end.
    ASSERT_EQ(body.size(), 5u + 4u + 3u);
    // The segment opens before the first measurement, even though no position block comes before
    // it.
    EXPECT_EQ(body[0], std::string(28, ' ') + "3  4");
    EXPECT_EQ(body[1].substr(0, 7), "Norvath");
    EXPECT_EQ(body[3], "  6378137.0000        0.0000        0.0000" + std::string(18, ' ') +
                           "APPROX POSITION XYZ");
    EXPECT_EQ(body[4].substr(0, 45), "--> THIS IS THE START OF A STATIC SEGMENT <--");
    EXPECT_EQ(body[11].substr(0, 43), "--> THIS IS THE END OF A STATIC SEGMENT <--");
    EXPECT_EQ(headerLine(obs, "APPROX POSITION XYZ"), body[3]);
}

}  // namespace
}  // namespace zev::rinex::test
