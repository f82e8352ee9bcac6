// A real reader: RTKLIB's rnx2rtkp computes single-point positions from the files converted from
// synthesized logs, in RINEX 2 and in RINEX 3, and every epoch must come out within 2 m of the
// synthesizer's truth. The RINEX 3 files hold the same records as the RINEX 2 ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "log_fixture.h"
#include "observation_reader.h"
#include "rtklib_check.h"
#include "test_support.h"

namespace zev::rinex::test {
namespace {

namespace fs = std::filesystem;

struct Scenario {
    const char* name;
    const char* arguments;  // for zevsim log
    bool events = false;    // a site start and end: three event records
};

// Skipped without RTKLIB, or failed where the test command requires it.
class RequiresRtklib : public ::testing::Test {
  protected:
    void SetUp() override {
        bool required = false;
        if (!zev::test::rtklibAvailable(required)) {
            if (required) {
                FAIL() << "RTKLIB is not installed";
            }
            GTEST_SKIP() << "RTKLIB is not installed";
        }
    }
};

class Rtklib : public RequiresRtklib, public ::testing::WithParamInterface<Scenario> {};
class Convbin : public RequiresRtklib {};

TEST_P(Rtklib, EverySinglePointSolutionIsWithinTwoMetresOfTheTruth) {
    const auto dir = zev::test::scratchDir();
    const auto log = dir / "LOG.ZEV";
    const auto truth = dir / "truth.json";
    const auto synth = zev::test::shellQuoted(zev::test::binDir() / "zevsim") +
                       " log --id-check sum --truth " + zev::test::shellQuoted(truth) + " " +
                       GetParam().arguments + " " + zev::test::shellQuoted(log);
    ASSERT_EQ(std::system(synth.c_str()), 0) << synth;

    Progress silent;
    Options options = testOptions();
    options.conversionTime = localNow();  // after the logs' dates, for the raw-only ones
    const Summary rinex2 = convert(log, options, silent);
    options.version = RinexVersion::V3;
    const Summary rinex3 = convert(log, options, silent);
    for (const Summary& summary : {rinex2, rinex3}) {
        SCOPED_TRACE(summary.paths.observation.filename());
        for (const auto& error : zev::test::rtklibPositionErrors(
                 summary.paths.observation, summary.paths.navigation, truth, dir)) {
            ADD_FAILURE() << error;
        }
    }

    const auto records2 = readObservationRecords(zev::test::readText(rinex2.paths.observation));
    const auto records3 = readObservationRecords(zev::test::readText(rinex3.paths.observation));
    ASSERT_EQ(records3.size(), records2.size());
    EXPECT_EQ(records2.size(), rinex2.epochs + (GetParam().events ? 3 : 0));
    for (std::size_t i = 0; i < records2.size(); ++i) {
        ASSERT_EQ(records3[i], records2[i]) << "record " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    SynthesizedLogs, Rtklib,
    ::testing::Values(
        Scenario{"static_site", "--duration 600 --seed 21 --scenario site", true},
        Scenario{"drive", "--duration 600 --seed 22 --motion drive"},
        // More than 12 satellites in an epoch, across midnight and the end of the GPS week.
        Scenario{"dense_week_end",
                 "--duration 300 --start '2026-03-14 23:58:00' --max-satellites 16 "
                 "--elevation-mask 0 --seed 23"},
        // Raw data only: dated by the ephemerides' week, also across the week's end.
        Scenario{"raw_only", "--duration 600 --seed 24 --raw-only"},
        // The receiver clock stepping by whole milliseconds, code and carrier with it, around a
        // gap in the log.
        Scenario{"clock_jumps",
                 "--duration 600 --seed 26 --clock-jump 200:1 --clock-jump 400:-2 --gap 300:30"},
        Scenario{"raw_only_week_end",
                 "--duration 1800 --interval 5 --start '2026-03-14 23:45:00' --seed 25 "
                 "--raw-only"}),
    [](const auto& info) { return std::string(info.param.name); });

// Satellite, C1 and L1 of each satellite of the epochs (not the events) of an observation file.
std::vector<std::vector<std::string>> codeAndPhase(const std::string& observationFile) {
    std::vector<std::vector<std::string>> epochs;
    for (const auto& record : readObservationRecords(observationFile)) {
        if (record.flag != 0) {
            continue;
        }
        std::vector<std::string> epoch{record.time};
        for (const auto& line : record.lines) {
            std::istringstream fields(line);
            std::string satellite, code, phase;
            fields >> satellite >> code >> phase;
            epoch.push_back(satellite + " " + code + " " + phase);
        }
        epochs.push_back(std::move(epoch));
    }
    return epochs;
}

// RTKLIB's convbin writes its own RINEX 3.04 of our RINEX 2 file: its epochs hold the same times,
// satellites, C1C and L1C as our RINEX 3 file. (It leaves out the event records and the D1C that
// is 0 throughout, and marks the first phase of each satellite as a loss of lock.)
TEST_F(Convbin, ItsRinex3OfOurRinex2FileHoldsOurCodeAndPhase) {
    const auto dir = zev::test::scratchDir();
    const auto log = zev::test::readBytes(zev::test::sourceDir() / "tests/rinex/data/site.ZEV");
    const auto rinex2 = convertLog(log, dir, testOptions());
    Options options = testOptions();
    options.version = RinexVersion::V3;
    const auto rinex3 = convertLog(log, dir, options);

    const auto theirs = dir / "convbin.obs";
    const auto convert = "convbin -r rinex -v 3.04 -o " + zev::test::shellQuoted(theirs) + " " +
                         zev::test::shellQuoted(rinex2.summary.paths.observation) +
                         " >/dev/null 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0) << convert;
    std::string text;
    for (const char c : zev::test::readText(theirs)) {
        if (c == '\n') {
            text.push_back('\r');  // convbin ends its lines with LF alone
        }
        text.push_back(c);
    }
    const auto ours = codeAndPhase(rinex3.observation);
    EXPECT_EQ(ours.size(), 60u);
    EXPECT_EQ(codeAndPhase(text), ours);
}

}  // namespace
}  // namespace zev::rinex::test
