// The raw log reader stand-in: epochs in time order from a start time, the file information,
// the ephemeris count, and results for logs that cannot be read.
#include "suite/rawlog/raw_log_reader.h"

#include <gtest/gtest.h>

#include "gnss/week.h"
#include "sim/synth/blocks.h"
#include "test_support.h"

namespace zev::suite {
namespace {

namespace fs = std::filesystem;

constexpr int kCurrentWeek = 2450;

// Opens the log for epochs at or after start and collects their times until NextEpoch returns
// anything but kOk. The same epoch object is handed to every call.
std::vector<EpochTime> epochsFrom(RawLogReader& reader, const fs::path& log, EpochTime start) {
    std::unique_ptr<ObservationReader> observations;
    EXPECT_EQ(reader.OpenObservations(log, start, observations), kOk);
    std::vector<EpochTime> times;
    std::unique_ptr<ObservationEpoch> epoch;
    while (observations->NextEpoch(epoch) == kOk) {
        times.push_back(epoch->time);
    }
    return times;
}

TEST(RawLogReader, EpochsInTimeOrderFromTheStartTime) {
    // The carrier is 5 << 12 = 20480, read back below as carrier phase 5.0, so the reader divides
    // by 4096.
    const sim::MeasurementRecord satellite{.prn = 7, .codePhase = 1000, .carrier = 5u << 12};
    const auto measurement = [&](double t) { return sim::measurementBlock(t, {&satellite, 1}); };
    sim::PositionFix fix;
    fix.week = 2409;
    fix.timeOfWeek = 604790.0;
    // This ephemeris block has bits flipped in its last byte, so it no longer counts as an
    // ephemeris.
    auto spoiled = sim::ephemerisBlock(3, nav::encode({}));
    spoiled.back() ^= 0x5A;
    std::vector<std::uint8_t> log;
    // Measurement blocks carry only a time of week, and the fix supplies week 2409 at 604790. The
    // reader puts 604795 and 604799 in week 2409, and 3.0 and 5.0 in week 2410. It returns epochs
    // sorted, so 604799 comes before 3.0 although the log has it later.
    for (const auto& block :
         {sim::positionBlock(fix), measurement(604795.0), measurement(3.0), measurement(604799.0),
          sim::ephemerisBlock(3, nav::encode({})), spoiled, measurement(5.0)}) {
        log.insert(log.end(), block.begin(), block.end());
    }
    const fs::path path = test::scratchDir() / "LOG.ZEV";
    test::writeBytes(path, log);

    const auto reader = CreateRawLogReader(gnss::DerivedMinimumWeek(kCurrentWeek));
    EXPECT_EQ(
        epochsFrom(*reader, path, {}),
        (std::vector<EpochTime>{{2409, 604795.0}, {2409, 604799.0}, {2410, 3.0}, {2410, 5.0}}));
    // The start time is inclusive: the epoch exactly at 604799 is returned.
    EXPECT_EQ(epochsFrom(*reader, path, {2409, 604799.0}),
              (std::vector<EpochTime>{{2409, 604799.0}, {2410, 3.0}, {2410, 5.0}}));

    std::unique_ptr<ObservationReader> observations;
    ASSERT_EQ(reader->OpenObservations(path, {}, observations), kOk);
    ObservationFileInfo info;
    ASSERT_EQ(observations->GetFileInfo(info), kOk);
    // First and last epoch are the earliest and latest by time, not by their position in the log.
    EXPECT_EQ(info.firstEpoch(), (EpochTime{2409, 604795.0}));
    EXPECT_EQ(info.lastEpoch(), (EpochTime{2410, 5.0}));
    std::unique_ptr<ObservationEpoch> epoch;
    ASSERT_EQ(observations->NextEpoch(epoch), kOk);
    ASSERT_EQ(epoch->satellites.size(), 1u);
    EXPECT_EQ(epoch->satellites[0].prn, 7);
    EXPECT_EQ(epoch->satellites[0].carrierPhase, 5.0);

    std::unique_ptr<LogFile> file;
    ASSERT_EQ(reader->OpenLog(path, file), kOk);
    LogStatistics statistics;
    ASSERT_EQ(file->GetStatistics(statistics), kOk);
    EXPECT_EQ(statistics.ephemerisCount(), 1u);  // the spoiled one is not an ephemeris
}

// One reader opens a log for its epochs again after it was rewritten: the second open sees the
// new file, and each epoch holds only its own satellites although the caller's object is reused.
TEST(RawLogReader, ARewrittenLogIsReadAgain) {
    // Two satellites with different PRNs, so an epoch that kept a stale satellite would show it.
    const sim::MeasurementRecord first{.prn = 7, .codePhase = 1000, .carrier = 5u << 12};
    const sim::MeasurementRecord second{.prn = 9, .codePhase = 2000, .carrier = 6u << 12};
    const std::vector<sim::MeasurementRecord> both = {first, second};
    sim::PositionFix fix;
    fix.week = 2409;
    fix.timeOfWeek = 100.0;
    const auto logOf = [&](const std::vector<std::vector<std::uint8_t>>& blocks) {
        std::vector<std::uint8_t> log = sim::positionBlock(fix);
        for (const auto& block : blocks) {
            log.insert(log.end(), block.begin(), block.end());
        }
        return log;
    };
    const fs::path path = test::scratchDir() / "LOG.ZEV";
    test::writeBytes(path, logOf({sim::measurementBlock(101.0, {&first, 1})}));
    const auto reader = CreateRawLogReader(gnss::DerivedMinimumWeek(kCurrentWeek));
    EXPECT_EQ(epochsFrom(*reader, path, {}), (std::vector<EpochTime>{{2409, 101.0}}));

    // The log is rewritten with PRNs 7 and 9 at 101, then PRN 9 alone at 102.
    test::writeBytes(path, logOf({sim::measurementBlock(101.0, both),
                                  sim::measurementBlock(102.0, {&second, 1})}));
    EXPECT_EQ(epochsFrom(*reader, path, {}),
              (std::vector<EpochTime>{{2409, 101.0}, {2409, 102.0}}));
    std::unique_ptr<ObservationReader> observations;
    ASSERT_EQ(reader->OpenObservations(path, {}, observations), kOk);
    std::unique_ptr<ObservationEpoch> epoch;
    std::vector<std::size_t> counts;
    while (observations->NextEpoch(epoch) == kOk) {
        counts.push_back(epoch->satellites.size());
    }
    // The second epoch was written into the same object as the first, yet holds only PRN 9.
    EXPECT_EQ(counts, (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(epoch->satellites[0].prn, 9);
}

TEST(RawLogReader, LogsThatCannotBeReadAreResults) {
    const auto reader = CreateRawLogReader(gnss::DerivedMinimumWeek(kCurrentWeek));
    std::unique_ptr<LogFile> file;
    EXPECT_EQ(reader->OpenLog(test::scratchDir() / "MISSING.ZEV", file), kStgEFileNotFound);
    // The scratch folder is a directory, so opening it as a log gives access denied.
    EXPECT_EQ(reader->OpenLog(test::scratchDir(), file), kStgEAccessDenied);
    // Neither failed open leaves an object in the out parameter.
    EXPECT_EQ(file, nullptr);
}

}  // namespace
}  // namespace zev::suite
