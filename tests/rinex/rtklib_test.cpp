// A real reader: RTKLIB's rnx2rtkp computes single-point positions (ionosphere and troposphere
// corrections off, elevation mask 10 degrees) from the files converted from synthesized logs,
// and every epoch must come out within 2 m of the synthesizer's truth.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "format/gps.h"
#include "log_fixture.h"
#include "test_support.h"

namespace zev::rinex::test {
namespace {

namespace fs = std::filesystem;

constexpr double kTolerance = 2.0;  // [m]

struct Scenario {
    const char* name;
    const char* arguments;  // for zevsim log
};

using EpochKey = std::pair<int, long long>;  // week, time of week [ms]

struct Position {
    double x, y, z;
};

std::string quoted(const fs::path& path) {
    return fmt::format("'{}'", path.string());
}

std::map<EpochKey, Position> truthEpochs(const fs::path& truth) {
    std::ifstream in(truth);
    const auto json = nlohmann::json::parse(in);
    std::map<EpochKey, Position> epochs;
    for (const auto& e : json.at("epochs")) {
        const auto tow = std::llround(e.at("tow").get<double>() * 1000.0);
        epochs[{e.at("week").get<int>(), tow}] = {e.at("x"), e.at("y"), e.at("z")};
    }
    return epochs;
}

// Solution lines "yyyy/mm/dd hh:mm:ss.sss x y z ..." of rnx2rtkp -e.
std::map<EpochKey, Position> solutions(const fs::path& pos) {
    std::ifstream in(pos);
    std::map<EpochKey, Position> result;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '%') {
            continue;
        }
        int year = 0, month = 0, day = 0, hour = 0, minute = 0;
        double second = 0;
        Position p{};
        if (std::sscanf(line.c_str(), "%d/%d/%d %d:%d:%lf %lf %lf %lf", &year, &month, &day, &hour,
                        &minute, &second, &p.x, &p.y, &p.z) != 9) {
            continue;
        }
        const auto days = gps::daysFromCivil(year, month, day) - gps::kGpsEpochUnixDays;
        const double tow = static_cast<double>(days % 7) * gps::kSecondsPerDay + hour * 3600.0 +
                           minute * 60.0 + second;
        result[{static_cast<int>(days / 7), std::llround(tow * 1000.0)}] = p;
    }
    return result;
}

class Rtklib : public ::testing::TestWithParam<Scenario> {};

TEST_P(Rtklib, EverySinglePointSolutionIsWithinTwoMetresOfTheTruth) {
    if (std::system("command -v rnx2rtkp >/dev/null 2>&1") != 0) {
        // The test command installs the reader and sets ZEV_REQUIRE_ORACLES: there a missing
        // reader is a failure, not a reason to pass quietly.
        if (std::getenv("ZEV_REQUIRE_ORACLES") != nullptr) {
            FAIL() << "rnx2rtkp is not installed";
        }
        GTEST_SKIP() << "rnx2rtkp is not installed";
    }
    const auto dir = zev::test::scratchDir();
    const auto log = dir / "LOG.ZEV";
    const auto truth = dir / "truth.json";
    const auto synth = quoted(zev::test::binDir() / "zevsim") + " log --id-check sum --truth " +
                       quoted(truth) + " " + GetParam().arguments + " " + quoted(log);
    ASSERT_EQ(std::system(synth.c_str()), 0) << synth;

    Progress silent;
    Options options = testOptions();
    options.conversionTime = localNow();  // after the logs' dates, for the raw-only ones
    const Summary summary = convert(log, options, silent);
    zev::test::writeText(dir / "spp.conf", "pos1-ionoopt       =off\npos1-tropopt       =off\n");
    const auto pos = dir / "solution.pos";
    const auto solve = "rnx2rtkp -k " + quoted(dir / "spp.conf") + " -p 0 -m 10 -sys G -e -o " +
                       quoted(pos) + " " + quoted(summary.paths.observation) + " " +
                       quoted(summary.paths.navigation) + " 2>/dev/null";
    ASSERT_EQ(std::system(solve.c_str()), 0) << solve;

    const auto expected = truthEpochs(truth);
    const auto solved = solutions(pos);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(solved.size(), expected.size());
    int misses = 0;
    for (const auto& [key, want] : expected) {
        const auto found = solved.find(key);
        if (found == solved.end()) {
            ADD_FAILURE() << "no solution at week " << key.first << " " << key.second << " ms";
        } else {
            const auto& got = found->second;
            const double error = std::hypot(got.x - want.x, got.y - want.y, got.z - want.z);
            if (error > kTolerance) {
                ADD_FAILURE() << "week " << key.first << " " << key.second << " ms: " << error
                              << " m from the truth";
            }
        }
        if (::testing::Test::HasFailure() && ++misses > 5) {
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    SynthesizedLogs, Rtklib,
    ::testing::Values(
        Scenario{"static_site", "--duration 600 --seed 21 --scenario site"},
        Scenario{"drive", "--duration 600 --seed 22 --motion drive"},
        // More than 12 satellites in an epoch, across midnight and the end of the GPS week.
        Scenario{"dense_week_end",
                 "--duration 300 --start '2026-03-14 23:58:00' --max-satellites 16 "
                 "--elevation-mask 0 --seed 23"},
        // Raw data only: dated by the ephemerides' week, also across the week's end.
        Scenario{"raw_only", "--duration 600 --seed 24 --raw-only"},
        Scenario{"raw_only_week_end",
                 "--duration 1800 --interval 5 --start '2026-03-14 23:45:00' --seed 25 "
                 "--raw-only"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zev::rinex::test
