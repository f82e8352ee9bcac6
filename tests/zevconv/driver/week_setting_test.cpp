// With the "Initial Week" setting used, every file of one project carries the same full weeks:
// the observation and orbit files, the position file and the tag file's vertices, start times
// included.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "gnss/week.h"
#include "platform/settings.h"
#include "suite/files/data_file.h"
#include "suite/project/data_records.h"
#include "suite/tags/tag_file.h"
#include "synthesized_feature_log.h"
#include "test_support.h"
#include "zevconv/driver/conversion.h"

namespace zev::conv {
namespace {

namespace fs = std::filesystem;

// The synthesizer's logs lie in week 2409; with the minimum week 2500 the week rule counts their
// 10-bit week (361) up to 3433.
constexpr char kInitialWeek[] = "2500";
// Worked number: 2409 = 2·1024 + 361, and it is below 2500; 361 + 3·1024 = 3433 is the first such
// week at or above 2500.
constexpr std::uint16_t kProjectWeek = 3433;

// The weeks each file of the project at `stem` carries.
std::map<std::string, std::set<std::uint16_t>> weeksOf(const fs::path& log) {
    // Every file of the project is located from the log's path, so the log must already have been
    // converted.
    const suite::ProjectPaths project = suite::projectPathsFor(log);
    std::map<std::string, std::set<std::uint16_t>> weeks;
    const std::vector<std::uint8_t> observations = test::readBytes(project.observations);
    // The loop has no step of its own: readEpochRecord is given `at` and the loop ends when it
    // returns no record.
    for (std::size_t at = suite::kHeaderAreaSize;
         const auto epoch = suite::readEpochRecord(observations, at);) {
        weeks[".OBS"].insert(epoch->time.week);
    }
    const std::vector<std::uint8_t> orbits = test::readBytes(project.orbits);
    // Orbits are fixed-size records after the header area; a tail shorter than one record is not
    // read.
    for (std::size_t at = suite::kHeaderAreaSize;
         at + suite::EphemerisRecord::kSize <= orbits.size(); at += suite::EphemerisRecord::kSize) {
        const auto record = suite::EphemerisRecord::fromBytes(
            le::Bytes(orbits).subspan(at, suite::EphemerisRecord::kSize));
        // The decoded week is narrowed to 16 bits so it compares with kProjectWeek in the same set
        // type.
        weeks[".ORB"].insert(static_cast<std::uint16_t>(record.decode().week));
    }
    // Only a log with positions gets a position file; for a raw-only log this key stays absent,
    // matching the expected map.
    if (fs::exists(project.positions)) {
        suite::TGerantFichierOut positions(project.positions, suite::kPositionsFileType,
                                           std::ios::in | std::ios::binary);
        while (const auto point = positions.ReadPoint()) {
            weeks[".POS"].insert(point->time.week);
        }
    }
    // The tag file is read for both runs, so a conversion that wrote none would make this throw;
    // every time stamp of every vertex counts.
    for (const suite::TagObject& object : suite::ReadTagFile(project.tags).objects) {
        for (const suite::VertexRecord& vertex : object.vertices) {
            for (const suite::GpsTimeMs& stamp : vertex.point.stamps) {
                weeks[".TAG"].insert(stamp.week);
            }
        }
    }
    return weeks;
}

TEST(InitialWeek, EveryFileOfAProjectCarriesTheSameWeeks) {
    // The setting is written and synced before converting, and the ASSERT confirms the week rule
    // now sees 2500; otherwise the expected week would not follow.
    const auto store = platform::openUserStore(QString::fromLatin1(gnss::kWeekSettingStore));
    store->setValue(gnss::kInitialWeekKey, QString::fromLatin1(kInitialWeek));
    store->sync();
    ASSERT_EQ(gnss::MinimumWeek(), 2500);

    ConversionEnvironment environment;
    environment.createProgress = [](std::string_view) { return std::make_unique<VWaitSilent>(); };
    for (const bool rawOnly : {false, true}) {
        SCOPED_TRACE(rawOnly ? "raw data only" : "raw data and positions");
        const fs::path log = test::scratchDir() / (rawOnly ? "RAW.ZEV" : "POS.ZEV");
        test::writeBytes(log, testlog::synthesizedFeatureLog(600, rawOnly));
        // The log's own path is given as both arguments, so the project files take the log's stem.
        ASSERT_EQ(ConvertLog(log.c_str(), log.c_str(), environment), kOk);
        std::map<std::string, std::set<std::uint16_t>> expected;
        for (const char* file : {".OBS", ".ORB", ".POS", ".TAG"}) {
            // Each file is expected to carry exactly the one project week; ".POS" is expected only
            // when the log has positions.
            if (!rawOnly || std::string(file) != ".POS") {
                expected[file] = {kProjectWeek};
            }
        }
        EXPECT_EQ(weeksOf(log), expected);
    }
    // Removing the key afterwards keeps the minimum week of 2500 from reaching later tests.
    store->remove(gnss::kInitialWeekKey);
}

}  // namespace
}  // namespace zev::conv
