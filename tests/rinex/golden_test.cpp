// Whole output files of small synthesized logs (tests/rinex/data, made by make_fixtures.sh)
// against reviewed copies in tests/rinex/golden. The conversion time is fixed by the options, so
// nothing needs masking. The "-v3" cases hold RINEX 3.04 under the same golden names.
// ZEV_REGENERATE_GOLDEN=1 rewrites the golden files for review.
#include <gtest/gtest.h>

#include <cstdlib>

#include "log_fixture.h"
#include "observation_reader.h"
#include "test_support.h"

namespace zev::rinex::test {
namespace {

namespace fs = std::filesystem;

struct GoldenCase {
    const char* name;  // golden files NAME.26O and NAME.26N
    const char* log;   // in tests/rinex/data
    Options options;
};

Options baseStationOptions() {
    Options options = testOptions();
    options.baseStation = GeodeticPosition{radiansFromDms(22, 49, 1.2, false),
                                           radiansFromDms(47, 4, 8.4, false), 640.0};
    options.antennaHeightMm = 1500;
    options.antennaEast = 0.25;
    options.antennaNorth = -0.125;
    return options;
}

// A raw-only log resolves its week in the 1024 weeks up to the conversion's: convert it later.
Options convertedLaterOptions() {
    Options options = testOptions();
    options.conversionTime = {2026, 12, 12, 5, 6, 7};
    return options;
}

Options rawMinimalOptions() {
    Options options = testOptions();
    options.rawOnly = true;
    options.minimalHeader = true;
    return options;
}

Options rinex3(Options options) {
    options.version = RinexVersion::V3;
    return options;
}

std::vector<GoldenCase> goldenCases() {
    return {{"site", "site.ZEV", testOptions()},
            {"site-base", "site.ZEV", baseStationOptions()},
            {"weekend", "weekend.ZEV", testOptions()},
            {"rawonly", "rawonly.ZEV", convertedLaterOptions()},
            {"features", "features.ZEV", testOptions()},
            {"features-raw", "features.ZEV", rawMinimalOptions()},
            {"site-v3", "site.ZEV", rinex3(testOptions())},
            {"site-base-v3", "site.ZEV", rinex3(baseStationOptions())},
            {"weekend-v3", "weekend.ZEV", rinex3(testOptions())}};
}

void expectSameText(const fs::path& golden, const std::string& actual) {
    if (std::getenv("ZEV_REGENERATE_GOLDEN") != nullptr) {
        zev::test::writeText(golden, actual);
        return;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden << " missing; run with ZEV_REGENERATE_GOLDEN=1";
    const auto expected = lines(zev::test::readText(golden));
    const auto got = lines(actual);
    for (std::size_t i = 0; i < std::min(expected.size(), got.size()); ++i) {
        ASSERT_EQ(got[i], expected[i]) << golden.filename() << " line " << i + 1;
    }
    ASSERT_EQ(got.size(), expected.size()) << golden.filename();
}

TEST(Golden, WholeFilesOfSynthesizedLogs) {
    const auto data = zev::test::sourceDir() / "tests/rinex/data";
    const auto goldenDir = zev::test::sourceDir() / "tests/rinex/golden";
    for (const auto& c : goldenCases()) {
        SCOPED_TRACE(c.name);
        const auto dir = zev::test::scratchDir() / c.name;
        fs::create_directories(dir);
        const auto converted = convertLog(zev::test::readBytes(data / c.log), dir, c.options);
        if (c.options.version == RinexVersion::V2) {
            EXPECT_EQ(bodyStructureFault(bodyLines(converted.observation)), "");
        } else {
            EXPECT_NO_THROW(readObservationRecords(converted.observation));
        }
        expectSameText(goldenDir / (std::string(c.name) + ".26O"), converted.observation);
        expectSameText(goldenDir / (std::string(c.name) + ".26N"), converted.navigation);

        // The conversion in memory gives the same texts and names.
        Progress silent;
        const auto inMemory = convertInMemory(dir / "NAME.ZEV", zev::test::readBytes(data / c.log),
                                              c.options, silent);
        EXPECT_EQ(inMemory.observation, converted.observation);
        EXPECT_EQ(inMemory.navigation, converted.navigation);
        EXPECT_EQ(inMemory.summary.paths.observation, converted.summary.paths.observation);
        EXPECT_EQ(inMemory.summary.paths.navigation, converted.summary.paths.navigation);
        EXPECT_EQ(inMemory.summary.epochs, converted.summary.epochs);
    }
}

}  // namespace
}  // namespace zev::rinex::test
