/*
 * Tests the data-file writer and reader TGerantFichierOut by reading the file's bytes at fixed
 * offsets. A new file holds only a header area of kHeaderAreaSize bytes, made of a file header, a
 * datum block from 128, a session block from 378 and a data block from 520. Each appended point
 * adds kGpsPointSize bytes and updates the record count and extent in the data block at once, so
 * the file can be checked while it is still open. Reopening with std::ios::in parses the header
 * area and returns the points in order. A bad header leaves the object failed.
 */
#include "suite/files/data_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "support/test_support.h"

namespace zev::suite {
namespace {

using zev::test::readBytes;
using zev::test::scratchDir;
using zev::test::writeBytes;

// Calendar year of today's UTC date, to match the year the writer stamps into a new header at
// offset 71.
int thisYear() {
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    return static_cast<int>(std::chrono::year_month_day(today).year());
}

// Latitude and the third precision1 value are derived from height, so extent checks can trace
// fields to a point: height 812 gives latitude 1.212 and precision 8.12f.
GpsPoint pointAt(std::uint32_t centiseconds, double height) {
    GpsPoint point;
    point.time = {2100, centiseconds};
    point.latitude = 0.4 + height / 1000;
    point.longitude = -0.8;
    point.height = height;
    point.precision1 = {1.0f, 1.0f, static_cast<float>(height / 100)};
    point.setSatellite(5);
    return point;
}

TEST(DataFile, NewFileHoldsEveryHeaderBlock) {
    const auto path = scratchDir() / "SITE1.POS";
    {
        TGerantFichierOut file(path, kPositionsFileType, std::ios::out);
        ASSERT_TRUE(file.good());
    }
    const auto bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), kHeaderAreaSize);

    // The type name is NUL-padded, so the raw ten bytes include the trailing zero.
    EXPECT_EQ(le::rawText(bytes, 0, 10), std::string_view("Positions\0", 10));
    EXPECT_EQ(le::u8(bytes, 60), 0x1A);
    EXPECT_EQ(le::rawText(bytes, 61, 7), "KARDOVE");
    EXPECT_EQ(le::u8(bytes, 68), 10);
    EXPECT_EQ(le::u8(bytes, 69), 2);
    EXPECT_EQ(le::u8(bytes, 70), 1);
    EXPECT_EQ(le::u16(bytes, 71), thisYear());
    for (const std::size_t at : {73u, 75u, 76u, 77u, 81u, 127u}) {
        EXPECT_EQ(le::u8(bytes, at), 0) << at;
    }

    EXPECT_EQ(le::u16(bytes, 128), 0);
    EXPECT_EQ(le::text(bytes, 130, 16), "NAD83");
    EXPECT_EQ(le::f64(bytes, 146), 6378137.0);
    EXPECT_EQ(le::f64(bytes, 154), 6356752.314);
    EXPECT_EQ(le::f64(bytes, 162), 0.0);
    EXPECT_EQ(le::f64(bytes, 210), 1.0);

    // The session block spans bytes 378 to 519, 142 bytes. Its only nonzero value is the
    // little-endian u16 at 110, so clearing byte 110 leaves all zeros.
    std::vector<std::uint8_t> session(bytes.begin() + 378, bytes.begin() + 520);
    EXPECT_EQ(le::u16(session, 110), 1);
    session[110] = 0;
    EXPECT_EQ(session, std::vector<std::uint8_t>(142, 0));

    // The data block runs 256 bytes from 520 to the end of the header area, with a u32 record
    // count at 34.
    EXPECT_EQ(le::u32(bytes, 520 + 34), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 520, bytes.end()),
              std::vector<std::uint8_t>(256, 0));
}

TEST(DataFile, HeaderCountsAndBoundsTheAppendedRecords) {
    const auto path = scratchDir() / "SITE1.POS";
    // Times 500, 400, 900 and heights 812, 790, 805 are out of order, so the extent must mix
    // points: maximum time comes from the third point and maximum height from the first.
    const std::vector<GpsPoint> points = {pointAt(500, 812), pointAt(400, 790), pointAt(900, 805)};
    {
        TGerantFichierOut file(path, kPositionsFileType, std::ios::out);
        for (std::size_t i = 0; i < points.size(); ++i) {
            ASSERT_TRUE(file.AppendPoint(points[i]));
            // In the file itself after every point, while it is still open.
            const auto written = readBytes(path);
            ASSERT_EQ(written.size(), kHeaderAreaSize + (i + 1) * kGpsPointSize);
            EXPECT_EQ(le::u32(written, 520 + 34), i + 1);
            EXPECT_EQ(GpsPoint::read(written, kHeaderAreaSize + i * kGpsPointSize), points[i]);
        }
    }
    const auto bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), kHeaderAreaSize + points.size() * kGpsPointSize);
    EXPECT_EQ(le::u32(bytes, 520 + 34), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(GpsPoint::read(bytes, kHeaderAreaSize + i * kGpsPointSize), points[i]) << i;
    }
    // Minimum and maximum are whole point records at 42 and 123 in the data block, 81 bytes apart.
    const GpsPoint minimum = GpsPoint::read(bytes, 520 + 42);
    const GpsPoint maximum = GpsPoint::read(bytes, 520 + 123);
    EXPECT_EQ(minimum.time, (GpsTime{2100, 400}));
    EXPECT_EQ(maximum.time, (GpsTime{2100, 900}));
    EXPECT_EQ(minimum.height, 790);
    EXPECT_EQ(maximum.height, 812);
    // The maximum's precision comes from the 812 point, 812 / 100.
    EXPECT_EQ(maximum.precision1[2], 8.12f);

    TGerantFichierOut reopened(path, kPositionsFileType, std::ios::in);
    ASSERT_TRUE(reopened.good());
    EXPECT_EQ(reopened.fileHeader().fileType, kPositionsFileType);
    EXPECT_EQ(reopened.datum().name, "NAD83");
    EXPECT_EQ(reopened.dataHeader().recordCount, points.size());
    EXPECT_EQ(reopened.dataHeader().extent.minimum, minimum);
    for (const auto& point : points) {
        EXPECT_EQ(reopened.ReadPoint(), point);
    }
    // Past the last record, reading gives no point rather than an error.
    EXPECT_EQ(reopened.ReadPoint(), std::nullopt);
}

TEST(DataFile, InvalidHeaderLeavesTheStreamFailed) {
    const auto dir = scratchDir();
    const auto valid = dir / "valid.POS";
    {
        TGerantFichierOut file(valid, kPositionsFileType, std::ios::out);
        file.AppendPoint(pointAt(1, 1));
    }
    const auto good = readBytes(valid);
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint8_t value;
        std::uint8_t expectedType;
        std::size_t size;
    };
    // Each case patches one byte of a valid file. The type-44 case also expects 44, so only the
    // range check can fail it. The truncated case rewrites offset 0 with the 'P' already there, so
    // only its shorter length differs.
    const Case cases[] = {
        {"end-of-text byte", 60, 0x1B, kPositionsFileType, good.size()},
        {"signature", 63, 'X', kPositionsFileType, good.size()},
        {"file type above 43", 68, 44, 44, good.size()},
        {"other file type", 68, 6, kPositionsFileType, good.size()},
        {"truncated header area", 0, 'P', kPositionsFileType, kHeaderAreaSize - 1},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes(good.begin(), good.begin() + c.size);
        bytes[c.offset] = c.value;
        const auto path = dir / "case.POS";
        writeBytes(path, bytes);
        TGerantFichierOut file(path, c.expectedType, std::ios::in);
        EXPECT_TRUE(file.fail()) << c.name;
        // A failed file yields no points.
        EXPECT_EQ(file.ReadPoint(), std::nullopt) << c.name;
    }
    TGerantFichierOut missing(dir / "none.POS", kPositionsFileType, std::ios::in);
    EXPECT_TRUE(missing.fail());
}

TEST(FileHeader, TypeNamesYearAndFlags) {
    // Types 1 to 43 have names; 0 and 44 give an empty string.
    EXPECT_EQ(FileTypeName(10), "Positions");
    EXPECT_EQ(FileTypeName(2), "Definition des tuiles d'une carte vectorielle");
    EXPECT_EQ(FileTypeName(43), "Quenor Shapefile index");
    EXPECT_EQ(FileTypeName(0), "");
    EXPECT_EQ(FileTypeName(44), "");

    // The year passed in does not come back unchanged for type 6.
    EXPECT_EQ(FileHeader::ForNewFile(6, false, 1999).year, 2002);
    EXPECT_EQ(FileHeader::ForNewFile(6, false, 1999).versionMinor, 0);
    FileHeader header;
    header.year = 2030;
    // A stored year later than the given year gives no creation year; an equal year is accepted.
    EXPECT_EQ(header.creationYear(2029), std::nullopt);
    EXPECT_EQ(header.creationYear(2030), 2030);
    // One flags value 0b1001 feeds both fields.
    header.flags = 0b1001;
    EXPECT_EQ(header.firstFlagField(), 1);
    EXPECT_EQ(header.secondFlagField(), 2);
}

}  // namespace
}  // namespace zev::suite
