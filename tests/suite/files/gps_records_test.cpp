/*
 * Tests the GPS record types byte by byte: week/time-of-week normalisation and its limits, the
 * 81-byte GpsPoint layout with millisecond rounding and a 40-bit satellite mask, GpsExtent
 * widening, and the 114-byte TagPoint layout. Each layout test writes a record with bytes(), reads
 * it back with read(), and expects equality.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "format/le.h"
#include "suite/files/gps_point.h"
#include "suite/files/gps_time.h"
#include "suite/files/tag_point.h"

namespace zev::suite {
namespace {

// Centiseconds in a week, 604800 s × 100.
constexpr std::int64_t kWeekCs = 60480000;

TEST(GpsTime, NormalisingMovesWholeWeeks) {
    struct Case {
        std::int64_t week;
        std::int64_t centiseconds;
        GpsTime expected;
    };
    // Negative or oversized times borrow or carry whole weeks: {1200, -kWeekCs - 1} adds two
    // weeks, giving 60479999 in week 1198.
    const Case cases[] = {
        {1200, kWeekCs, {1201, 0}},         {1201, -1, {1200, kWeekCs - 1}},
        {1200, 3 * kWeekCs + 5, {1203, 5}}, {1200, -kWeekCs - 1, {1198, kWeekCs - 1}},
        {1200, -kWeekCs, {1199, 0}},        {1200, kWeekCs - 1, {1200, kWeekCs - 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GpsTime::normalised(c.week, c.centiseconds), c.expected)
            << c.week << " " << c.centiseconds;
    }
    // The millisecond variant uses 604800000 per week.
    EXPECT_EQ(GpsTimeMs::normalised(1200, 604800000), (GpsTimeMs{1201, 0}));
    EXPECT_EQ((GpsTime{1200, kWeekCs - 1}).next(), (GpsTime{1201, 0}));
    // A week below 0 or above 65535 after carrying throws.
    EXPECT_THROW(GpsTime::normalised(0, -1), std::out_of_range);
    EXPECT_THROW(GpsTime::normalised(65535, kWeekCs), std::out_of_range);
}

// A millisecond digit of 5 or more adds one centisecond when writing, even across a week boundary.
// The digit is written and read back as zero.
TEST(GpsPoint, MillisecondDigitRoundsTheStoredTime) {
    struct Case {
        GpsTime time;
        std::uint8_t digit;
        GpsTime stored;
    };
    const Case cases[] = {
        {{1200, 1234}, 4, {1200, 1234}},
        {{1200, 1234}, 5, {1200, 1235}},
        {{1200, 1234}, 9, {1200, 1235}},
        {{1200, kWeekCs - 1}, 5, {1201, 0}},
    };
    for (const auto& c : cases) {
        GpsPoint point;
        point.time = c.time;
        point.millisecondDigit = c.digit;
        const auto bytes = point.bytes();
        EXPECT_EQ(le::u16(bytes, 0), c.stored.week);
        EXPECT_EQ(le::u32(bytes, 2), c.stored.timeOfWeek);
        EXPECT_EQ(le::u8(bytes, 59), 0);
        const GpsPoint back = GpsPoint::read(bytes, 0);
        EXPECT_EQ(back.time, c.stored);
        EXPECT_EQ(back.millisecondDigit, 0);
    }
}

GpsPoint samplePoint() {
    GpsPoint point;
    point.time = {2100, 12345};
    point.latitude = 0.5;
    point.longitude = -0.75;
    point.height = 812.25;
    point.precision1 = {1.5f, 1.5f, 2.5f};
    point.precision2 = {0.25f, 0.25f, 0.5f};
    // kNotValidFix is written as the u16 at offset 79.
    point.flags = GpsPoint::kNotValidFix;
    return point;
}

TEST(GpsPoint, LaysOutEveryFieldAndReadsItBack) {
    GpsPoint point = samplePoint();
    for (const int prn : {1, 32, 33, 40}) {
        point.setSatellite(prn);
    }
    const auto bytes = point.bytes();
    ASSERT_EQ(bytes.size(), 81u);
    // Latitude, longitude and height are f64 at 6, 14 and 22; precision1 is three f32 from 30 and
    // precision2 from 42.
    EXPECT_EQ(le::f64(bytes, 6), 0.5);
    EXPECT_EQ(le::f64(bytes, 14), -0.75);
    EXPECT_EQ(le::f64(bytes, 22), 812.25);
    EXPECT_EQ(le::f32(bytes, 34), 1.5f);
    EXPECT_EQ(le::f32(bytes, 38), 2.5f);
    EXPECT_EQ(le::f32(bytes, 42), 0.25f);
    EXPECT_EQ(le::f32(bytes, 50), 0.5f);
    // Satellite n sets bit n - 1: the u32 at 74 covers 1 to 32 and the byte at 78 covers 33 to 40.
    EXPECT_EQ(le::u32(bytes, 74), 0x80000001u);  // satellites 1 and 32
    EXPECT_EQ(le::u8(bytes, 78), 0x81u);         // satellites 33 and 40
    EXPECT_EQ(le::u16(bytes, 79), 2);
    EXPECT_EQ(GpsPoint::read(bytes, 0), point);
}

TEST(GpsPoint, SatelliteOutsideOneToFortyIsRefused) {
    GpsPoint point;
    point.setSatellite(7);
    for (const int prn : {0, -1, 41}) {
        // A refused number leaves the mask as it was, only bit 6 for satellite 7.
        EXPECT_THROW(point.setSatellite(prn), std::out_of_range) << prn;
    }
    EXPECT_EQ(point.satellites, 1u << 6);
    point.clearSatellites();
    EXPECT_EQ(point.satellites, 0u);
}

TEST(GpsExtent, WidensFieldByField) {
    GpsPoint first = samplePoint();
    first.setSatellite(3);
    GpsPoint second = first;
    // Time orders by week first, so this point is the minimum despite its larger time of week.
    second.time = {2099, 60000000};  // earlier week, later time of week
    second.latitude = 0.6;
    second.longitude = -0.8;
    second.height = 800;
    second.precision1 = {2.0f, 1.0f, 3.0f};
    second.precision2 = {0.1f, 0.3f, 0.5f};
    second.satellites = 0;
    second.flags = 0;

    GpsExtent extent;
    extent.include(first);
    EXPECT_EQ(extent.minimum, first);
    EXPECT_EQ(extent.maximum, first);
    extent.include(second);
    EXPECT_EQ(extent.minimum.time, second.time);
    EXPECT_EQ(extent.maximum.time, first.time);
    EXPECT_EQ(extent.minimum.latitude, 0.5);
    EXPECT_EQ(extent.maximum.latitude, 0.6);
    EXPECT_EQ(extent.minimum.longitude, -0.8);
    EXPECT_EQ(extent.maximum.longitude, -0.75);
    EXPECT_EQ(extent.minimum.height, 800);
    EXPECT_EQ(extent.maximum.height, 812.25);
    EXPECT_EQ(extent.minimum.precision1, (std::array{1.5f, 1.0f, 2.5f}));
    EXPECT_EQ(extent.maximum.precision1, (std::array{2.0f, 1.5f, 3.0f}));
    EXPECT_EQ(extent.minimum.precision2, (std::array{0.1f, 0.25f, 0.5f}));
    EXPECT_EQ(extent.maximum.precision2, (std::array{0.25f, 0.3f, 0.5f}));
    // Satellites and flags are not widened: the minimum keeps the first point's satellites though
    // the second has none.
    EXPECT_EQ(extent.minimum.satellites, first.satellites);
    EXPECT_EQ(extent.maximum.flags, first.flags);
}

TEST(TagPoint, LaysOutEveryFieldAndReadsItBack) {
    TagPoint point;
    // A default TagPoint counts as empty until stamps are set.
    EXPECT_TRUE(point.empty());
    point.setAllStamps({2100, 123456789});
    point.stamps[1] = {2100, 123999999};
    point.latitude = 0.5;
    point.longitude = -0.75;
    point.height = 812.25;
    point.precision1 = {1.5f, 1.5f, 2.5f};
    point.precision2 = {0.25f, 0.25f, 0.5f};
    point.satellites = (std::uint64_t{1} << 39) | (std::uint64_t{1} << 31) | 1u;
    point.solutionKind = TagPoint::kSolutionFixDifferential;
    EXPECT_FALSE(point.empty());

    const auto bytes = point.bytes();
    ASSERT_EQ(bytes.size(), 114u);
    // setAllStamps writes the same stamp at 16, 100 and 106. stamps[1] was then changed, so its
    // time of week at 24 differs.
    for (const std::size_t at : {16u, 100u, 106u}) {
        EXPECT_EQ(le::u16(bytes, at), 2100) << at;
        EXPECT_EQ(le::u32(bytes, at + 2), 123456789u) << at;
    }
    EXPECT_EQ(le::u32(bytes, 24), 123999999u);
    EXPECT_EQ(le::f64(bytes, 28), 0.5);
    EXPECT_EQ(le::f64(bytes, 44), 812.25);
    EXPECT_EQ(le::f32(bytes, 60), 2.5f);
    EXPECT_EQ(le::f32(bytes, 72), 0.5f);
    EXPECT_EQ(le::u32(bytes, 80), 0x80000001u);
    // The 64-bit satellite mask puts bits 0 to 31 at 80 and bit 39 in byte 84, as 0x80. Byte 85
    // holds the solution kind.
    EXPECT_EQ(le::u8(bytes, 84), 0x80u);
    EXPECT_EQ(le::u8(bytes, 85), 0x82u);
    EXPECT_EQ(TagPoint::read(bytes, 0), point);
}

}  // namespace
}  // namespace zev::suite
