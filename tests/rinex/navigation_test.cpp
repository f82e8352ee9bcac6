// The navigation file: header, record layout, full week and record date.
#include <gtest/gtest.h>

#include <cmath>

#include "log_fixture.h"
#include "test_support.h"

namespace zev::rinex::test {
namespace {

using zev::test::scratchDir;

constexpr int kWeek = 2400;  // starts Sunday 2026-01-04; 10-bit broadcast week 352

// Defaults to the 10-bit form of kWeek, 2400 − 2048 = 352, so the converter must restore the full
// week from context; passing 351 makes a set one week older.
nav::Ephemeris sampleEphemeris(int week10 = kWeek % 1024) {
    nav::Ephemeris eph;
    eph.week10 = week10;
    eph.uraIndex = 2;
    eph.iodc = 45;
    eph.iode = 45;
    eph.toc = 2 * 86400.0 + 7200.0;  // Tuesday 02:00
    eph.toe = eph.toc;
    // Powers of two print exactly in the clock line checked below: 2^-20 appears as
    // .953674316406D-06 and 2^-40 as .909494701773D-12.
    eph.af0 = std::ldexp(1.0, -20);
    eph.af1 = std::ldexp(1.0, -40);
    eph.crs = 12.5;
    eph.sqrtA = 5153.5;
    eph.e = 0.01;
    eph.i0 = 0.3 * 3.1415926535898;
    return eph;
}

std::vector<std::string> navRecords(const std::string& navigation) {
    auto all = lines(navigation);
    // Strips the three header lines, so index 0 is the clock line of the first record and every
    // record spans eight lines; index 5 is a record's sixth line, which holds the week.
    all.erase(all.begin(), all.begin() + 3);
    return all;
}

TEST(Navigation, HeaderAndRecordLayout) {
    LogBuilder log;
    log.position(kWeek, 86400.0).ephemeris(12, nav::encode(sampleEphemeris()));
    const auto converted = convertLog(log.bytes(), scratchDir());
    const auto all = lines(converted.navigation);
    // Three header lines plus one eight-line record for the single ephemeris.
    ASSERT_EQ(all.size(), 3u + 8u);
    EXPECT_EQ(all[0],
              "     2              NAVIGATION DATA                         RINEX VERSION / TYPE");
    EXPECT_EQ(all[1],
              "Util Norvath ZEV    Norvath             04/03/2026 05:06:07 PGM / RUN BY / DATE");
    EXPECT_EQ(all[2], std::string(60, ' ') + "END OF HEADER");
    // The epoch is toc's own day (Tuesday), not the day of the last position (Monday).
    EXPECT_EQ(all[3],
              "12 26  1  6  2  0  0.0  .953674316406D-06  .909494701773D-12  .000000000000D+00");
    EXPECT_EQ(all[4].substr(0, 41), "     .450000000000D+02  .125000000000D+02");
    // all[8] is the record's sixth line; its columns 42-60 carry 2400, not the broadcast 352.
    EXPECT_EQ(all[8].substr(41, 19), "  .240000000000D+04");    // full week
    EXPECT_EQ(all[9].substr(0, 22), "     .400000000000D+01");  // 4.0 m accuracy
    // The last orbit line holds one field only, so it ends after 23 columns.
    EXPECT_EQ(all[10], "     .000000000000D+00");
    for (const auto& line : all) {
        EXPECT_LE(line.size(), 80u) << line;
    }
    EXPECT_EQ(converted.summary.ephemerides, 1u);
}

// Each case converts its own log and reads the week field from the sixth line of the first record.
TEST(Navigation, BroadcastWeekIsResolvedAgainstThePositionWeek) {
    const auto weekOf = [](const LogBuilder& log) {
        const auto records = navRecords(convertLog(log.bytes(), scratchDir()).navigation);
        return records.at(5).substr(41, 19);
    };
    LogBuilder current;
    current.position(kWeek, 86400.0).ephemeris(1, nav::encode(sampleEphemeris()));
    EXPECT_EQ(weekOf(current), "  .240000000000D+04");

    LogBuilder previousWeek;  // an ephemeris of the week before the position
    // 351 is 2399 modulo 1024, so against position week 2400 the set resolves to the week before,
    // not to 2399 + 1024.
    previousWeek.position(kWeek, 86400.0).ephemeris(1, nav::encode(sampleEphemeris(351)));
    EXPECT_EQ(weekOf(previousWeek), "  .239900000000D+04");

    LogBuilder positionLater;  // before any position: the next position block's week
    // The ephemeris block comes before every position block, so its week is taken from the first
    // position block that follows it.
    positionLater.ephemeris(1, nav::encode(sampleEphemeris())).position(kWeek, 86400.0);
    EXPECT_EQ(weekOf(positionLater), "  .240000000000D+04");

    // Without positions: in the 1024 weeks that end at the conversion's week.
    LogBuilder noPosition;
    noPosition.ephemeris(1, nav::encode(sampleEphemeris()));
    EXPECT_EQ(weekOf(noPosition), "  .240000000000D+04");
    Options later = testOptions();
    later.conversionTime.year = 2046;  // week 3452: the window starts at week 2429
    // 352 + 3 × 1024 = 3424 is the only week with that remainder in 2429..3452, so the field reads
    // 3424.
    EXPECT_EQ(navRecords(convertLog(noPosition.bytes(), scratchDir(), later).navigation)
                  .at(5)
                  .substr(41, 19),
              "  .342400000000D+04");
}

TEST(Navigation, RecordsAreNeitherMergedNorDroppedUnlessCorrupt) {
    const auto words = nav::encode(sampleEphemeris());
    LogBuilder log;
    log.position(kWeek, 86400.0).ephemeris(3, words).ephemeris(3, words);
    // A framed block of id 22 whose last byte has its low bit flipped; its check fails, and it
    // must be dropped without affecting the two good records.
    auto corrupt = log::frameBlock(22, std::vector<std::uint8_t>(73, 0x11));
    corrupt.back() ^= 1;
    log.raw(corrupt);
    const auto records = navRecords(convertLog(log.bytes(), scratchDir()).navigation);
    // Two eight-line records: identical ephemerides of one satellite are both written.
    ASSERT_EQ(records.size(), 16u);
    // The second record repeats the first one line for line.
    EXPECT_TRUE(std::equal(records.begin(), records.begin() + 8, records.begin() + 8));
}

}  // namespace
}  // namespace zev::rinex::test
