/*
 * Tests the position and tag stage of the converter. EcefToGeodetic is checked at the poles, on
 * the axes and against the iterated gnss solution, along with its argument checks. PositionWriter
 * is fed decoded position and channel-status blocks and checked for the records it writes and the
 * tag point it keeps. ConvertPositionsAndTags is run end to end through the PositionPass fixture,
 * which writes a log, runs the pass over a progress range and reads back the .POS and .TAG files.
 * The fixture cases cover the epoch list used when positions are not written, result codes for
 * missing features, dropped events, bad arguments and unwritable or full outputs, skipped
 * implausible times, and a synthesized log checked record by record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <sstream>

#include <fmt/format.h>

#include "gnss/geodesy.h"
#include "sim/synth/log_synth.h"
#include "suite/files/data_file.h"
#include "suite/tags/tag_file.h"
#include "test_support.h"
#include "zevconv/postag/ecef_geodetic.h"
#include "zevconv/postag/position_pass.h"
#include "zevconv/postag/position_writer.h"
#include "zevconv/postag/test_logs.h"
#include "zevconv/progress/recording_progress.h"

namespace zev::conv {
namespace {

namespace fs = std::filesystem;
using namespace testlog;

// The receiver's ellipsoid axes, used both for the direct conversion and for the expected values.
constexpr double kA = kReceiverSemiMajorAxis;
constexpr double kB = kReceiverSemiMinorAxis;
constexpr double kHalfPi = std::numbers::pi / 2;

TEST(EcefToGeodetic, PolesCentreAndAxes) {
    struct Case {
        const char* where;
        double x, y, z;
        double latitude, longitude, height;
    };
    // At the earth's centre the expected result is latitude and longitude 0 with height -kA, that
    // is, a point on the equator one semi-major axis below the surface.
    const Case cases[] = {
        {"north pole on the ellipsoid", 0, 0, kB, kHalfPi, 0, 0},
        {"south pole 10 m up", 0, 0, -kB - 10, -kHalfPi, 0, 10},
        {"centre of the earth", 0, 0, 0, 0, 0, -kA},
        {"equator at Greenwich", kA, 0, 0, 0, 0, 0},
        {"equator at 90 E, 5 m up", 0, kA + 5, 0, 0, kHalfPi, 5},
        {"equator at 180", -kA, 0, 0, 0, std::numbers::pi, 0},
    };
    // Angles must agree to 1e-12 rad and heights to 1e-6 m.
    for (const Case& c : cases) {
        gnss::Geodetic out;
        EcefToGeodetic(c.x, c.y, c.z, kA, kB, &out);
        EXPECT_NEAR(out.latitude, c.latitude, 1e-12) << c.where;
        EXPECT_NEAR(out.longitude, c.longitude, 1e-12) << c.where;
        EXPECT_NEAR(out.height, c.height, 1e-6) << c.where;
    }
}

TEST(EcefToGeodetic, AgreesWithTheIteratedSolutionAwayFromTheAxis) {
    // The ellipsoid is built from the receiver's semi-major axis and eccentricity squared, so
    // converting to ECEF and back should return the same point. Here the tolerances are 1e-9 rad
    // for latitude and 1 mm for height.
    const gnss::Ellipsoid receiver{kA, kReceiverEccentricitySquared};
    for (const gnss::Geodetic truth :
         {gnss::Geodetic{-0.398, -0.821, 640.0}, gnss::Geodetic{1.2, 2.9, 8000.0},
          gnss::Geodetic{-1.5, -3.0, -50.0}}) {
        const gnss::Vec3 ecef = gnss::ecefFromGeodetic(truth, receiver);
        gnss::Geodetic out;
        EcefToGeodetic(ecef[0], ecef[1], ecef[2], kA, kB, &out);
        EXPECT_NEAR(out.latitude, truth.latitude, 1e-9);
        EXPECT_NEAR(out.longitude, truth.longitude, 1e-12);
        EXPECT_NEAR(out.height, truth.height, 1e-3);
    }
}

TEST(EcefToGeodetic, RefusesAxesOutOfRangeAndAMissingOutput) {
    gnss::Geodetic out;
    // Each pair puts one axis outside what the function accepts. Each must throw VXAssert, as must
    // a null output pointer.
    for (const auto& [a, b] : {std::pair{0.0, kB}, std::pair{kA, 1e-8}, std::pair{12756274.0, kB},
                               std::pair{kA, 12756274.0}}) {
        EXPECT_THROW(EcefToGeodetic(1, 2, 3, a, b, &out), VXAssert) << a << " " << b;
    }
    EXPECT_THROW(EcefToGeodetic(1, 2, 3, kA, kB, nullptr), VXAssert);
}

// Feeds decoded blocks to a writer as the pass does.
void feed(PositionWriter& writer, const Bytes& block) {
    // A block must pass the converter's checks before it is decoded. Any block whose id is not the
    // position id is decoded as channel status.
    ASSERT_TRUE(zev::rawlog::passesConverterChecks(block));
    if (block[layout::kOffsetId] == layout::idByte(layout::BlockId::Position)) {
        writer.TakePosition(*zev::rawlog::decodePosition(block));
    } else {
        writer.TakeSatellites(*zev::rawlog::decodeChannelStatus(block));
    }
}

// The header's record count, the file's size in bytes and the points read from it. Together they
// let a test check that the header agrees with the body.
struct PositionFile {
    std::uint32_t headerCount = 0;
    std::uintmax_t size = 0;
    std::vector<suite::GpsPoint> points;
};

PositionFile readPositionFile(const fs::path& path) {
    PositionFile file;
    suite::TGerantFichierOut in(path, suite::kPositionsFileType, std::ios::in | std::ios::binary);
    EXPECT_TRUE(in) << path;
    file.headerCount = in.dataHeader().recordCount;
    while (const auto point = in.ReadPoint()) {
        file.points.push_back(*point);
    }
    file.size = fs::file_size(path);
    return file;
}

// The satellite mask has bit PRN - 1 set for each satellite, for example PRN 1 as bit 0 and PRN 32
// as bit 31.
constexpr std::uint64_t bit(int prn) {
    return std::uint64_t{1} << (prn - 1);
}

TEST(PositionWriter, WritesEachEpochOnceWithTheSatellitesThatFollowIt) {
    struct Expected {
        suite::GpsTime time;
        std::uint64_t satellites;
        std::uint16_t flags = 0;
        float verticalPrecision = 2.5f;
    };
    struct Case {
        const char* name;
        std::vector<Bytes> blocks;
        std::vector<Expected> records;
    };
    // The defaults are a vertical precision of 2.5, solution mode 7 and the receiver's week.
    // Expected times are whole weeks plus centiseconds, so 100 s becomes 10000.
    const auto at = [](double seconds, float vertical = 2.5f, std::uint8_t mode = 7,
                       std::uint16_t week = kReceiverWeek) {
        return position({.timeOfWeek = seconds,
                         .week = week,
                         .verticalPrecision = vertical,
                         .solutionMode = mode});
    };
    // The expected values pair the channel byte 0x60 with bit(1), 0x62 with bit(3) and 0x7F with
    // bit(32). A count of 15 against twelve entries gives 0xFFF, bits 1 to 12. Mode 0x27 is
    // expected to be written as a valid fix. The time 604799.99 s becomes 60479999 cs, and the
    // next week's first record is at 0.
    const Case cases[] = {
        {"a repeated time keeps the first record; satellites after the repeat change nothing",
         {at(100.0, 2.5f), channels({0x60}), at(100.0004, 3.5f), channels({0x7F})},
         {{{kFullWeek, 10000}, bit(1)}}},
        {"an earlier time is never written and the next later one replaces it",
         {at(100), at(101), at(100.5), at(102)},
         {{{kFullWeek, 10000}, 0}, {{kFullWeek, 10100}, 0}, {{kFullWeek, 10200}, 0}}},
        {"a second satellites record replaces the first; 0x5F is satellite 32 unused",
         {at(100), channels({0x60, 0x61}), channels({0x5F, 0x7F, 0x62})},
         {{{kFullWeek, 10000}, bit(32) | bit(3)}}},
        {"satellites before any position change nothing",
         {channels({0x7F}), at(100)},
         {{{kFullWeek, 10000}, 0}}},
        {"12.34 s is 1234 centiseconds; 36000.02 s (x 100 = 3600001.99...) is 3600002",
         {at(12.34), at(36000.02)},
         {{{kFullWeek, 1234}, 0}, {{kFullWeek, 3600002}, 0}}},
        {"solution modes other than 2, 4 and 7 are written as no valid fix",
         {at(1, 2.5f, 2), at(2, 2.5f, 4), at(3, 2.5f, 5), at(4, 2.5f, 0), at(5, 2.5f, 0x27)},
         {{{kFullWeek, 100}, 0},
          {{kFullWeek, 200}, 0},
          {{kFullWeek, 300}, 0, suite::GpsPoint::kNotValidFix},
          {{kFullWeek, 400}, 0, suite::GpsPoint::kNotValidFix},
          {{kFullWeek, 500}, 0}}},
        {"the end of the week goes on into the next",
         {at(604799.99), at(0, 2.5f, 7, kReceiverWeek + 1)},
         {{{kFullWeek, 60479999}, 0}, {{kFullWeek + 1, 0}, 0}}},
        {"a channel count beyond the block's twelve entries reads the twelve",
         {at(100),
          channels({0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B}, 15)},
         {{{kFullWeek, 10000}, 0xFFF}}},
    };
    // Every case reuses the same file. The writer is closed in its own scope before reading, and
    // after Close the header's count must equal the number of records written.
    const fs::path path = test::scratchDir() / "W.POS";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            PositionWriter writer(path);
            for (const Bytes& block : c.blocks) {
                feed(writer, block);
            }
            writer.Close();
        }
        const PositionFile file = readPositionFile(path);
        EXPECT_EQ(file.headerCount, c.records.size());
        // The size must be exactly the header area plus one fixed-size point per record, with no
        // trailing bytes.
        EXPECT_EQ(file.size, suite::kHeaderAreaSize + suite::kGpsPointSize * c.records.size());
        ASSERT_EQ(file.points.size(), c.records.size());
        for (std::size_t k = 0; k < c.records.size(); ++k) {
            EXPECT_EQ(file.points[k].time, c.records[k].time) << k;
            EXPECT_EQ(file.points[k].satellites, c.records[k].satellites) << k;
            EXPECT_EQ(file.points[k].flags, c.records[k].flags) << k;
            EXPECT_EQ(file.points[k].precision1[2], c.records[k].verticalPrecision) << k;
        }
    }
}

TEST(PositionWriter, FillsTheTagPointFromValidFixesOnly) {
    struct Case {
        std::uint8_t mode;
        std::uint8_t solutionKind;  // 0: no vertex
    };
    const Case cases[] = {{2, suite::TagPoint::kSolutionFix},
                          {4, suite::TagPoint::kSolutionFixDifferential},
                          {7, suite::TagPoint::kSolutionFixDifferential},
                          {5, 0},
                          {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // With no path the writer writes no file; only its tag point is checked.
        PositionWriter writer(std::nullopt);
        feed(writer, position({.timeOfWeek = 12.34,
                               .precisionTenths = 15,
                               .verticalPrecisionTenths = 25,
                               .solutionMode = c.mode}));
        feed(writer, channels({0x7F, 0x40}));
        // Mode 2 gives a plain fix, modes 4 and 7 a differential fix, and modes 1 and 5 leave the
        // point empty.
        const suite::TagPoint& point = writer.tagPoint();
        if (c.solutionKind == 0) {
            EXPECT_TRUE(point.empty());
            continue;
        }
        EXPECT_EQ(point.solutionKind, c.solutionKind);
        for (const suite::GpsTimeMs& stamp : point.stamps) {
            EXPECT_EQ(stamp, (suite::GpsTimeMs{kFullWeek, 12340}));
        }
        EXPECT_EQ(point.satellites, bit(32));
        // The horizontal precision of 15 tenths, 1.5 m, is split over two axes as 1.5 / sqrt(2),
        // about 1.061 m each. The vertical precision of 25 tenths is 2.5 m.
        const float perAxis = static_cast<float>(1.5 / std::sqrt(2.0));
        EXPECT_FLOAT_EQ(point.precision1[0], perAxis);
        EXPECT_FLOAT_EQ(point.precision1[1], perAxis);
        EXPECT_FLOAT_EQ(point.precision1[2], 2.5f);
        EXPECT_FLOAT_EQ(point.precision2[0], perAxis);
        EXPECT_FLOAT_EQ(point.precision2[1], perAxis);
        EXPECT_FLOAT_EQ(point.precision2[2], 2.5f);
        gnss::Geodetic expected;
        // The expected coordinates are converted with the same function and axes, so exact
        // equality is required.
        EcefToGeodetic(4010000.0, -4300000.0, -2458000.0, kA, kB, &expected);
        EXPECT_EQ(point.latitude, expected.latitude);
        EXPECT_EQ(point.longitude, expected.longitude);
        EXPECT_EQ(point.height, expected.height);
    }
}

// The log and the output share one base path, and each output file takes that path with its own
// extension.
class PositionPass : public ::testing::Test {
  protected:
    fs::path dir = test::scratchDir();
    fs::path log = dir / "site1.ZEV";
    fs::path output = dir / "site1.ZEV";
    RecordingProgress progress;
    std::vector<EpochTime> epochs;
    PositionPassEnvironment environment;

    // `bytes` begin with block 12, whose content flags the driver hands the pass.
    Result run(const Bytes& bytes, std::uint32_t start = 50, std::uint32_t end = 90) {
        test::writeBytes(log, bytes);
        // The content flags are read from block 12's byte in the log itself. The default progress
        // range is 50 to 90.
        return ConvertPositionsAndTags(
            log.string().c_str(), bytes.at(layout::identification::kContentFlags),
            suite::projectPathsFor(output), &progress, start, end, &epochs, environment);
    }
    fs::path file(const char* extension) const {
        return fs::path(output).replace_extension(extension);
    }
};

// A point feature over three epochs, then two more epochs.
Bytes pointLog(std::uint8_t flags) {
    // The point feature starts before the first position and ends before the fourth (k == 3), so
    // it spans the first three epochs at 36000 s to 36002 s.
    std::vector<Bytes> blocks = {identification(flags),
                                 event(layout::event::PointStart, 1, "TREE")};
    for (int k = 0; k < 5; ++k) {
        if (k == 3) {
            blocks.push_back(event(layout::event::PointEnd, 1));
        }
        blocks.push_back(position({.timeOfWeek = 36000.0 + k}));
        blocks.push_back(channels({0x60, 0x64}));
    }
    return join(blocks);
}

TEST_F(PositionPass, WritesPositionsAndTagsWithProgressToTheEnd) {
    EXPECT_EQ(run(pointLog(3)), kOk);
    const PositionFile positions = readPositionFile(file(".POS"));
    ASSERT_EQ(positions.points.size(), 5u);
    EXPECT_EQ(positions.headerCount, 5u);
    // The last position at 36004 s is 3600400 cs, and channels 0x60 and 0x64 give bits 1 and 5.
    EXPECT_EQ(positions.points.back().time, (suite::GpsTime{kFullWeek, 3600400}));
    EXPECT_EQ(positions.points.back().satellites, bit(1) | bit(5));

    const suite::TagFile tags = suite::ReadTagFile(file(".TAG"));
    ASSERT_EQ(tags.objects.size(), 1u);
    ASSERT_FALSE(tags.objects[0].vertices.empty());
    // The first vertex is stamped with the first position's time, 36000 s, which is 36000000 ms.
    EXPECT_EQ(tags.objects[0].vertices[0].point.stamps[0], (suite::GpsTimeMs{kFullWeek, 36000000}));

    ASSERT_FALSE(progress.percents.empty());
    // Progress starts no lower than the start of 50, never goes down and ends at 100.
    EXPECT_GE(progress.percents.front(), 50);
    EXPECT_TRUE(std::is_sorted(progress.percents.begin(), progress.percents.end()));
    EXPECT_EQ(progress.percents.back(), 100);
}

TEST_F(PositionPass, WithoutPositionsKeepsAnOlderPositionFileAndStampsVerticesWithEpochs) {
    test::writeText(file(".POS"), "older");
    epochs = {{kFullWeek, 35999.5}, {kFullWeek, 36000.5}, {kFullWeek, 36001.5}};
    // With flags 1 no position file is written, so the older .POS must survive untouched. The
    // first vertex takes the first supplied epoch's time, 35999.5 s = 35999500 ms.
    EXPECT_EQ(run(pointLog(1), 90, 95), kOk);
    EXPECT_EQ(test::readText(file(".POS")), "older");
    const suite::TagFile tags = suite::ReadTagFile(file(".TAG"));
    ASSERT_EQ(tags.objects.size(), 1u);
    ASSERT_FALSE(tags.objects[0].vertices.empty());
    EXPECT_EQ(tags.objects[0].vertices[0].point.stamps[0], (suite::GpsTimeMs{kFullWeek, 35999500}));
}

TEST_F(PositionPass, ReportsNoFeatureAndDroppedEvents) {
    // Flags 2 still write positions, but with no event there is no feature. No .TAG file is made,
    // and the result is kNothingToWrite.
    EXPECT_EQ(run(join({identification(2), position({})})), TagCollector::kNothingToWrite);
    EXPECT_FALSE(fs::exists(file(".TAG")));
    EXPECT_EQ(readPositionFile(file(".POS")).points.size(), 1u);
    // An end without a start is dropped; that outweighs "no feature".
    EXPECT_EQ(run(join({identification(2), event(layout::event::PointEnd, 7), position({})})),
              kFeaturesDropped);
}

TEST_F(PositionPass, RefusesWhatItCannotWorkWith) {
    const suite::ProjectPaths paths = suite::projectPathsFor(output);
    // A null log path gives kEPointer, and a null epoch list gives kEFail.
    EXPECT_EQ(ConvertPositionsAndTags(nullptr, 3, paths, &progress, 0, 80, &epochs), kEPointer);
    test::writeBytes(log, pointLog(3));
    EXPECT_EQ(ConvertPositionsAndTags(log.string().c_str(), 3, paths, &progress, 0, 80, nullptr),
              kEFail);
    // A position file that cannot be made (its folder is missing) is no success.
    output = dir / "missing" / "site1.ZEV";
    EXPECT_EQ(run(pointLog(3)), kStgEWriteFault);
    // Restores the output path so the following runs write beside the log again.
    output = log;
    // An older output that cannot be deleted (a folder with something in it stands for one), or
    // that is read-only, as the observation pass treats its own.
    for (const char* extension : {".POS", ".TAG"}) {
        SCOPED_TRACE(extension);
        // A folder with an entry in it stands at the output's path, so the older output cannot be
        // deleted.
        fs::create_directories(file(extension) / "inside");
        EXPECT_EQ(run(pointLog(3)), kStgEDiskIsWriteProtected);
        fs::remove_all(file(extension));

        test::writeText(file(extension), "older");
        // With the owner limited to reading, the old file must give the same error and keep its
        // content.
        fs::permissions(file(extension), fs::perms::owner_read);
        EXPECT_EQ(run(pointLog(3)), kStgEDiskIsWriteProtected);
        EXPECT_EQ(test::readText(file(extension)), "older");
        fs::remove(file(extension));
    }
}

TEST_F(PositionPass, SkipsAPositionWithAnImplausibleTimeAndKeepsTheRest) {
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), 1e13, -1e7}) {
        SCOPED_TRACE(bad);
        const Result result = run(
            join({identification(3), event(layout::event::PointStart, 1, "TREE"),
                  position({.timeOfWeek = 36000}), channels({0x60}), position({.timeOfWeek = bad}),
                  channels({0x61, 0x62}), event(layout::event::PointEnd, 1),
                  position({.timeOfWeek = 36001}), channels({0x63})}));
        EXPECT_EQ(result, kOk);
        const PositionFile positions = readPositionFile(file(".POS"));
        ASSERT_EQ(positions.points.size(), 2u);
        // The satellites behind the skipped record belong to no point.
        EXPECT_EQ(positions.points[0].satellites, bit(1));
        // The record after the skipped one, 36001 s, is 3600100 cs.
        EXPECT_EQ(positions.points[1].time, (suite::GpsTime{kFullWeek, 3600100}));
        const suite::TagFile tags = suite::ReadTagFile(file(".TAG"));
        ASSERT_EQ(tags.objects.size(), 1u);
        // The vertex's second stamp comes from the position after the skipped one, 36001 s =
        // 36001000 ms.
        EXPECT_EQ(tags.objects[0].vertices[0].point.stamps[1],
                  (suite::GpsTimeMs{kFullWeek, 36001000}));
    }
}

TEST_F(PositionPass, StopsWhenTheDiskIsFullLeavingAConsistentPositionFile) {
    // The disk fills after `room` queries (one per record, then one after the loop).
    struct Case {
        int room;
        std::optional<std::uintmax_t> full;  // what the query says then
    };
    const std::vector<Bytes> blocks = {identification(3), position({.timeOfWeek = 1}),
                                       position({.timeOfWeek = 2}), position({.timeOfWeek = 3})};
    for (const Case c : {Case{0, 0}, Case{2, 0}, Case{3, std::nullopt}, Case{4, 0}}) {
        SCOPED_TRACE(c.room);
        int queries = 0;
        environment.freeSpace = [&](const fs::path& folder) -> std::optional<std::uintmax_t> {
            EXPECT_EQ(folder, dir);
            // The stub reports 1 MiB for the first `room` queries and then `full`. Both 0 and no
            // answer at all must end in kStgEMediumFull. With room 4, the three records fit and
            // the query after the loop reports the disk full.
            return queries++ < c.room ? std::optional<std::uintmax_t>{1 << 20} : c.full;
        };
        EXPECT_EQ(run(join(blocks)), kStgEMediumFull);
        EXPECT_FALSE(fs::exists(file(".TAG")));
        const PositionFile positions = readPositionFile(file(".POS"));
        // However early the stop comes, the header count must match the records written and the
        // size must hold no partial record.
        EXPECT_EQ(positions.headerCount, positions.points.size());
        EXPECT_EQ(positions.size,
                  suite::kHeaderAreaSize + suite::kGpsPointSize * positions.points.size());
    }
}

// A disk that really fills: a small memory file system, where the machine lets us mount one.
TEST_F(PositionPass, StopsOnARealFullDisk) {
    const fs::path disk = dir / "disk";
    fs::create_directories(disk);
    const std::string mount =
        fmt::format("mount -t tmpfs -o size=16k tmpfs '{}' 2>/dev/null", disk.string());
    // Mounting can fail without the needed rights, and the test is then skipped.
    if (std::system(mount.c_str()) != 0) {
        GTEST_SKIP() << "mounting a small tmpfs is refused here; the free-space query stands in";
    }
    std::vector<Bytes> blocks = {identification(3)};
    for (int k = 0; k < 400; ++k) {
        blocks.push_back(position({.timeOfWeek = 1.0 + k}));
    }
    test::writeBytes(log, join(blocks));
    const fs::path out = disk / "site1.ZEV";
    const Result result = ConvertPositionsAndTags(
        log.string().c_str(), 3, suite::projectPathsFor(out), &progress, 0, 80, &epochs);
    // The position file is read before unmounting, because it lives on the mounted disk.
    const PositionFile positions = readPositionFile(disk / "site1.POS");
    std::system(fmt::format("umount '{}'", disk.string()).c_str());
    EXPECT_EQ(result, kStgEMediumFull);
    EXPECT_GT(positions.points.size(), 0u);
    // A 16 KiB disk must stop the pass somewhere between the first and the four-hundredth record.
    EXPECT_LT(positions.points.size(), 400u);
    EXPECT_EQ(positions.headerCount, positions.points.size());
}

// Every record of a synthesized log against the synthesizer's own solution.
class TruthCollector : public sim::EpochObserver {
  public:
    // Collects the synthesizer's epochs in the order reported, one per position record expected.
    std::vector<sim::EpochTruth> epochs;
    void epoch(const sim::EpochTruth& truth) override { epochs.push_back(truth); }
};

TEST_F(PositionPass, MatchesTheSynthesizedTruth) {
    sim::LogOptions options;
    options.duration = 900;
    options.motion = sim::Motion::Walk;
    options.maxSatellites = 6;
    // A 30-degree mask with at most six satellites leaves some epochs under four satellites. Those
    // epochs' records must come out with the flags of no valid fix.
    options.elevationMask = 30;  // some epochs fall below four satellites
    std::ostringstream bytes;
    TruthCollector truth;
    sim::synthesizeLog(options, bytes, &truth);
    const std::string text = bytes.str();
    // The synthesized log has no events, so the pass reports kNothingToWrite even though it writes
    // positions.
    EXPECT_EQ(run(Bytes(text.begin(), text.end())), TagCollector::kNothingToWrite);

    const PositionFile positions = readPositionFile(file(".POS"));
    ASSERT_EQ(positions.points.size(), truth.epochs.size());
    const gnss::Ellipsoid receiver{kA, kReceiverEccentricitySquared};
    for (std::size_t k = 0; k < truth.epochs.size(); ++k) {
        SCOPED_TRACE(k);
        const sim::EpochTruth& epoch = truth.epochs[k];
        const suite::GpsPoint& point = positions.points[k];
        EXPECT_EQ(point.time.week, epoch.week);
        // The time is rounded to centiseconds, for example 12.345 s becoming 1235.
        EXPECT_EQ(point.time.timeOfWeek, std::llround(epoch.fix.timeOfWeek * 100));
        const gnss::Geodetic expected = gnss::geodeticFromEcef(epoch.fix.position, receiver);
        EXPECT_NEAR(point.latitude, expected.latitude, 1e-9);
        EXPECT_NEAR(point.longitude, expected.longitude, 1e-9);
        EXPECT_NEAR(point.height, expected.height, 1e-3);
        std::uint64_t used = 0;
        for (const sim::SatelliteTruth& satellite : epoch.satellites) {
            used |= bit(satellite.prn);
        }
        EXPECT_EQ(point.satellites, used);
        // Only solution modes 7 and 4 count as a valid fix here; every other mode must carry
        // kNotValidFix.
        const bool valid = epoch.fix.solutionMode == 7 || epoch.fix.solutionMode == 4;
        EXPECT_EQ(point.flags, valid ? 0 : suite::GpsPoint::kNotValidFix);
    }
}

}  // namespace
}  // namespace zev::conv
