// The quality check on logs synthesized with zevsim: figures against the synthesizer's truth,
// injected faults found where they were put and nowhere else, the same figures from a log and
// from its RINEX conversion, and bad input reported without a crash.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "format/gps.h"
#include "format/log_format.h"
#include "qc/log_input.h"
#include "qc/quality_check.h"
#include "qc/report_html.h"
#include "qc/report_text.h"
#include "rawlog/framer.h"
#include "test_support.h"

namespace zev::qc {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr double kDegree = gps::kPi / 180.0;

// `zevsim log` with `options` into this process's folder; the truth beside it.
fs::path synthesize(const std::string& name, const std::string& options) {
    const fs::path log = test::processDir() / (name + ".ZEV");
    const std::string command = test::shellQuoted(test::binDir() / "zevsim") + " log " +
                                test::shellQuoted(log) + " --truth " +
                                test::shellQuoted(fs::path(log).replace_extension(".json")) + " " +
                                options + " > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return log;
}

json truthOf(const fs::path& log) {
    std::ifstream in(fs::path(log).replace_extension(".json"));
    return json::parse(in);
}

double gpsTime(const json& epoch) {
    return epoch.at("week").get<double>() * gps::kSecondsPerWeek +
           epoch.at("receiveTime").get<double>();
}

// Across a change of the broadcast sets (at 12:00), which changes how the satellites are
// described but not their signals: no slip may come of it.
TEST(QualityCheck, CleanStaticLogReportsNoFaultAndPassesTheVerdict) {
    const Report report = checkFile(
        synthesize("clean", "--duration 1200 --seed 5 --start '2026-03-14 11:50:00'"), {});
    EXPECT_EQ(report.session.presentEpochs, 1200);
    EXPECT_EQ(report.session.expectedEpochs, 1200);
    EXPECT_DOUBLE_EQ(report.session.interval, 1.0);
    EXPECT_TRUE(report.session.gaps.empty());
    EXPECT_TRUE(report.slips.empty());
    EXPECT_TRUE(report.clockJumps.empty());
    EXPECT_TRUE(report.elevations);
    EXPECT_TRUE(report.withoutEphemeris.empty());
    EXPECT_TRUE(report.positions.isStatic);
    ASSERT_TRUE(report.positions.stdDevEnu);
    EXPECT_LT((*report.positions.stdDevEnu)[0], 3.0);
    for (const SatelliteFigures& sat : report.satellites) {
        for (const Arc& arc : sat.arcs) {
            ASSERT_TRUE(arc.cmcRms);
            EXPECT_LT(*arc.cmcRms, 0.5) << "G" << sat.prn;  // 5 cm code noise, no multipath
        }
    }
    EXPECT_TRUE(report.verdict.good) << textReport(report);
    // The receiver's solution modes named as the conversions and the export name them.
    EXPECT_NE(textReport(report).find("fixes (1200 usable): 1200 differential"), std::string::npos)
        << textReport(report);
}

// Elevation and azimuth within 0.1 deg of the synthesizer's, DOP within 1 %, with the mask at 0
// so that the DOP covers the satellites the synthesizer logged.
TEST(QualityCheck, ElevationAzimuthAndDopAgreeWithTheTruth) {
    const fs::path log = synthesize("geometry", "--duration 900 --seed 5 --motion walk");
    const json truth = truthOf(log);
    const Report report = checkFile(log, {.maskDeg = 0.0});
    std::map<long long, const EpochFigures*> epochs;
    for (const EpochFigures& e : report.epochs) {
        epochs[std::llround(e.time * 1000)] = &e;
    }
    int compared = 0;
    for (const json& epoch : truth.at("epochs")) {
        const double t = gpsTime(epoch);
        const auto ours = epochs.find(std::llround(t * 1000));
        ASSERT_NE(ours, epochs.end());
        if (!epoch.at("dop").is_null()) {
            ASSERT_TRUE(ours->second->dop);
            EXPECT_NEAR(ours->second->dop->pdop, epoch["dop"]["pdop"].get<double>(),
                        0.01 * epoch["dop"]["pdop"].get<double>());
            EXPECT_NEAR(ours->second->dop->gdop, epoch["dop"]["gdop"].get<double>(),
                        0.01 * epoch["dop"]["gdop"].get<double>());
        }
        for (const json& sat : epoch.at("satellites")) {
            const int prn = sat.at("prn");
            const auto figures = std::find_if(report.satellites.begin(), report.satellites.end(),
                                              [&](auto& s) { return s.prn == prn; });
            ASSERT_NE(figures, report.satellites.end());
            const auto point = std::find_if(figures->track.begin(), figures->track.end(),
                                            [&](auto& p) { return std::fabs(p.time - t) < 1e-3; });
            ASSERT_NE(point, figures->track.end());
            EXPECT_NEAR(point->elevation, sat.at("elevation").get<double>() / kDegree, 0.1);
            EXPECT_NEAR(
                std::remainder(point->azimuth - sat.at("azimuth").get<double>() / kDegree, 360.0),
                0.0, 0.1);
            ++compared;
        }
    }
    EXPECT_GT(compared, 5000);
}

// A PRN tracked throughout the minutes around `second` in the clean log of that seed.
int prnTrackedAround(const json& truth, int second) {
    const json& epochs = truth.at("epochs");
    for (const json& prn : epochs.at(static_cast<std::size_t>(second - 60)).at("prns")) {
        bool throughout = true;
        for (int s = second - 60; s <= second + 60 && throughout; ++s) {
            const json& prns = epochs.at(static_cast<std::size_t>(s)).at("prns");
            throughout = std::find(prns.begin(), prns.end(), prn) != prns.end();
        }
        if (throughout) {
            return prn.get<int>();
        }
    }
    return 0;
}

// Besides lone faults: a clock jump on the first epoch after a gap (no satellite's arc runs
// across it, and the jump must not lengthen the gap), and a slip at a clock jump.
TEST(QualityCheck, InjectedGapsSlipsAndClockJumpsAreFoundWhereTheyWerePut) {
    const json clean = truthOf(synthesize("faults-clean", "--duration 1500 --seed 7"));
    const int slipped = prnTrackedAround(clean, 600);
    const int bigSlip = prnTrackedAround(clean, 1100);
    const int slippedAtJump = prnTrackedAround(clean, 900);
    ASSERT_NE(slipped, 0);
    ASSERT_NE(slippedAtJump, 0);
    const fs::path log = synthesize(
        "faults", fmt::format("--duration 1500 --seed 7 --gap 300:30 --gap 400:60 --gap 1300:5 "
                              "--slip 600:{}:3 --slip 900:{}:-4 --slip 1100:{}:-250 "
                              "--clock-jump 460:1 --clock-jump 900:1 --clock-jump 1200:-2",
                              slipped, slippedAtJump, bigSlip));
    const Report report = checkFile(log, {});
    ASSERT_TRUE(report.session.start);
    const double start = *report.session.start;
    ASSERT_EQ(report.session.gaps.size(), 3U) << textReport(report);
    const std::vector<std::pair<double, double>> gaps{{300, 30}, {400, 60}, {1300, 5}};
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        EXPECT_NEAR(report.session.gaps[i].start - start, gaps[i].first, 0.01);
        EXPECT_NEAR(report.session.gaps[i].length, gaps[i].second, 1e-6);
    }

    ASSERT_EQ(report.slips.size(), 3U) << textReport(report);
    const std::vector<Slip> slips{
        {600, slipped, 3, ""}, {900, slippedAtJump, -4, ""}, {1100, bigSlip, -250, ""}};
    for (std::size_t i = 0; i < slips.size(); ++i) {
        EXPECT_EQ(report.slips[i].prn, slips[i].prn);
        EXPECT_NEAR(report.slips[i].time - start, slips[i].time, 0.01);
        EXPECT_NEAR(report.slips[i].cycles, slips[i].cycles, 0.2);
    }

    ASSERT_EQ(report.clockJumps.size(), 3U) << textReport(report);
    const std::vector<std::pair<double, int>> jumps{{460, 1}, {900, 1}, {1200, -2}};
    for (std::size_t i = 0; i < jumps.size(); ++i) {
        EXPECT_NEAR(report.clockJumps[i].time - start, jumps[i].first, 0.01);
        EXPECT_EQ(report.clockJumps[i].milliseconds, jumps[i].second);
    }
    // Gaps within the longest allowed leave the verdict good; a stricter limit names the gaps.
    EXPECT_TRUE(report.verdict.good) << textReport(report);
    EXPECT_NE(htmlReport(report, "faults").find("<title>gap 60 s</title>"), std::string::npos);
    const Report strict = checkFile(log, {.maxGap = 20.0});
    EXPECT_EQ(strict.verdict.reasons,
              (std::vector<std::string>{"a gap of 30 s is longer than 20 s",
                                        "a gap of 60 s is longer than 20 s"}));
}

// Whole-cycle slips at 1 s, and slips of a few cycles at 15 and 30 s, where the range's curve
// (and a walking receiver's path) bends a polynomial through the carrier by tens of cycles; and
// no slip on clean logs with strong multipath down to a 5 deg mask at those intervals.
TEST(QualityCheck, EverySlipIsFoundAtEveryIntervalAndCleanLogsStayClean) {
    struct Case {
        const char* name;
        std::string options;
        std::vector<Slip> slips;  // time from the start, satellite, cycles
        double tolerance = 0.2;   // [cycles]; the code's noise where the code finds the slip
    };
    std::vector<Slip> wholeCycles;
    std::string wholeCycleOptions = "--duration 30m";
    for (int t = 100; t <= 1600; t += 100) {
        wholeCycleOptions += fmt::format(" --slip {}:5:1 --slip {}:12:-1", t, t + 50);
        wholeCycles.push_back({static_cast<double>(t), 5, 1, ""});
        wholeCycles.push_back({static_cast<double>(t + 50), 12, -1, ""});
    }
    const std::vector<Case> cases{
        {"one-cycle", wholeCycleOptions, wholeCycles},
        {"at-15s", "--duration 2h --interval 15 --slip 1800:5:5", {{1800, 5, 5, ""}}},
        {"at-30s",
         "--duration 2h --interval 30 --slip 1800:5:10 --slip 3600:12:60",
         {{1800, 5, 10, ""}, {3600, 12, 60, ""}}},
        {"multipath-1s", "--duration 1h --seed 1 --multipath 5 --elevation-mask 5", {}},
        {"multipath-15s",
         "--duration 4h --interval 15 --seed 3 --multipath 3 --elevation-mask 5",
         {}},
        {"multipath-30s",
         "--duration 4h --interval 30 --seed 3 --multipath 3 --elevation-mask 5",
         {}},
        {"walking-30s",
         "--duration 2h --interval 30 --seed 2 --motion walk --multipath 3 --elevation-mask 5 "
         "--slip 1800:5:10",
         {{1800, 5, 10, ""}},
         4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Report report = checkFile(synthesize(c.name, c.options), {.maskDeg = 5.0});
        ASSERT_EQ(report.slips.size(), c.slips.size()) << textReport(report);
        for (std::size_t i = 0; i < c.slips.size(); ++i) {
            EXPECT_EQ(report.slips[i].prn, c.slips[i].prn);
            EXPECT_NEAR(report.slips[i].time - *report.session.start, c.slips[i].time, 0.01);
            EXPECT_NEAR(report.slips[i].cycles, c.slips[i].cycles, c.tolerance);
        }
        // A long list wraps under its first item, its heading written once.
        const std::string text = textReport(report);
        EXPECT_EQ(text.find("cycle slips"), text.rfind("cycle slips")) << text;
    }
}

// Events are written just before the blocks of their epoch: at 30 s they take that epoch's
// time, not the one an interval before.
TEST(QualityCheck, EventsTakeTheTimeOfTheEpochTheyAreWrittenAhead) {
    const fs::path log = synthesize("events", "--interval 30 --scenario features");
    const json truth = truthOf(log);
    const Report report = checkFile(log, {});
    const json& events = truth.at("options").at("events");
    ASSERT_EQ(report.session.events.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(report.session.events[i].code, events[i].at("code").get<int>());
        EXPECT_NEAR(report.session.events[i].time - *report.session.start,
                    events[i].at("at").get<double>(), 0.01);
    }
}

TEST(QualityCheck, UnhealthySatelliteAndMultipathAreSeen) {
    const json clean = truthOf(synthesize("health-clean", "--duration 600 --seed 9"));
    const int prn = clean.at("epochs").at(0).at("prns").at(0);
    const Report report = checkFile(
        synthesize("health",
                   fmt::format("--duration 600 --seed 9 --unhealthy {} --multipath 2", prn)),
        {});
    const auto eph = std::find_if(report.ephemerides.begin(), report.ephemerides.end(),
                                  [&](auto& e) { return e.prn == prn; });
    ASSERT_NE(eph, report.ephemerides.end());
    EXPECT_EQ(eph->unhealthySets, eph->sets);
    // Seen, but never counted on: the satellites above the mask leave it out.
    const auto sat = std::find_if(report.satellites.begin(), report.satellites.end(),
                                  [&](auto& s) { return s.prn == prn; });
    ASSERT_NE(sat, report.satellites.end());
    EXPECT_FALSE(sat->track.empty());
    const Report healthy = checkFile(test::processDir() / "health-clean.ZEV", {});
    ASSERT_EQ(healthy.epochs.size(), report.epochs.size());
    EXPECT_EQ(*report.epochs[0].aboveMask, *healthy.epochs[0].aboveMask - 1);
    // Multipath of 2 m at 10 deg: the lowest satellite's code minus carrier is no longer cm-level.
    double worst = 0;
    for (const SatelliteFigures& sat : report.satellites) {
        for (const Arc& arc : sat.arcs) {
            worst = std::max(worst, arc.cmcRms.value_or(0.0));
        }
    }
    EXPECT_GT(worst, 0.3);
    EXPECT_TRUE(report.slips.empty()) << textReport(report);
}

// The figures of a log and of its RINEX 2.11 conversion (read back with the navigation file).
TEST(QualityCheck, ALogAndItsRinexConversionGiveTheSameFigures) {
    const fs::path log = synthesize("rinex-pair", "--duration 900 --seed 11 --id-check sum");
    const fs::path out = test::processDir() / "rinex-pair-out";
    const std::string command = test::shellQuoted(test::binDir() / "zev") + " rinex --out-dir " +
                                test::shellQuoted(out) + " " + test::shellQuoted(log) +
                                " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    fs::path observation;
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().extension().string().ends_with("O")) {
            observation = entry.path();
        }
    }
    ASSERT_FALSE(observation.empty());
    const Report fromLog = checkFile(log, {});
    const Report fromRinex = checkFile(observation, {});
    EXPECT_EQ(fromRinex.session.presentEpochs, fromLog.session.presentEpochs);
    EXPECT_NEAR(*fromRinex.session.start, *fromLog.session.start, 1e-6);
    EXPECT_NEAR(*fromRinex.session.end, *fromLog.session.end, 1e-6);
    EXPECT_EQ(fromRinex.session.interval, fromLog.session.interval);
    EXPECT_EQ(fromRinex.session.gaps.size(), fromLog.session.gaps.size());
    EXPECT_EQ(fromRinex.slips.size(), fromLog.slips.size());
    EXPECT_EQ(fromRinex.clockJumps.size(), fromLog.clockJumps.size());
    EXPECT_TRUE(fromRinex.elevations);
    ASSERT_EQ(fromRinex.satellites.size(), fromLog.satellites.size());
    for (std::size_t i = 0; i < fromLog.satellites.size(); ++i) {
        const SatelliteFigures& a = fromLog.satellites[i];
        const SatelliteFigures& b = fromRinex.satellites[i];
        EXPECT_EQ(b.prn, a.prn);
        EXPECT_EQ(b.epochs, a.epochs);
        ASSERT_EQ(b.arcs.size(), a.arcs.size());
        for (std::size_t k = 0; k < a.arcs.size(); ++k) {
            EXPECT_NEAR(*b.arcs[k].cmcRms, *a.arcs[k].cmcRms, 0.002);
        }
        ASSERT_TRUE(a.maxElevation && b.maxElevation);
        EXPECT_NEAR(*b.maxElevation, *a.maxElevation, 0.001);
    }
    ASSERT_EQ(fromRinex.epochs.size(), fromLog.epochs.size());
    for (std::size_t i = 0; i < fromLog.epochs.size(); ++i) {
        ASSERT_EQ(fromRinex.epochs[i].dop.has_value(), fromLog.epochs[i].dop.has_value());
        if (fromLog.epochs[i].dop) {
            EXPECT_NEAR(fromRinex.epochs[i].dop->pdop, fromLog.epochs[i].dop->pdop, 1e-4);
        }
    }
    EXPECT_EQ(fromRinex.verdict.good, fromLog.verdict.good);
}

// The bytes of `log` without its blocks of id `dropped`.
std::vector<std::uint8_t> without(const std::vector<std::uint8_t>& log, log::BlockId dropped) {
    std::vector<std::uint8_t> out;
    rawlog::BlockScanner scanner(log);
    while (const auto frame = scanner.next()) {
        if (frame->id != log::idByte(dropped)) {
            out.insert(out.end(), frame->block.begin(), frame->block.end());
        }
    }
    return out;
}

TEST(QualityCheck, BadInputIsReportedClearlyAndNeverCrashes) {
    const std::vector<std::uint8_t> full = test::readBytes(synthesize("bad", "--duration 300"));
    std::vector<std::uint8_t> firstEpochOnly;
    {
        rawlog::BlockScanner scanner(full);
        while (const auto frame = scanner.next()) {
            firstEpochOnly.insert(firstEpochOnly.end(), frame->block.begin(), frame->block.end());
            if (frame->id == log::idByte(log::BlockId::Measurements)) {
                break;
            }
        }
    }
    std::vector<std::uint8_t> damaged = full;
    for (std::size_t i = 100; i < damaged.size(); i += 37) {
        damaged[i] ^= 0x5A;
    }
    // The identification block alone, its check word zero as the receiver writes it.
    const std::vector<std::uint8_t> headerOnly(
        full.begin(), full.begin() + static_cast<std::ptrdiff_t>(log::identification::kBlockSize));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        long epochs;         // -1: any
        const char* reason;  // in the verdict
        double interval;     // [s], -1: any
    };
    const std::vector<Case> cases{
        {"header only", headerOnly, 0, "no measurement epochs", -1},
        {"no ephemerides", without(full, log::BlockId::Ephemeris), 300, "no elevations", -1},
        {"one epoch", firstEpochOnly, 1, "shorter than", 1.0},
        {"damaged", damaged, -1, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = test::processDir() / (std::string(c.name) + ".ZEV");
        test::writeBytes(path, c.bytes);
        Report report;
        ASSERT_NO_THROW(report = checkFile(path, {}));
        if (c.epochs >= 0) {
            EXPECT_EQ(report.session.presentEpochs, c.epochs);
        }
        if (c.interval >= 0) {
            EXPECT_EQ(report.session.interval, c.interval);
        }
        EXPECT_FALSE(report.verdict.good);
        std::string reasons;
        for (const std::string& r : report.verdict.reasons) {
            reasons += r + "\n";
        }
        EXPECT_NE(reasons.find(c.reason), std::string::npos) << reasons;
        EXPECT_FALSE(textReport(report).empty());
    }
    // Without ephemerides the rest is still reported, and the note says why elevations lack.
    test::writeBytes(test::processDir() / "noeph.ZEV", without(full, log::BlockId::Ephemeris));
    const Report noEphemeris = checkFile(test::processDir() / "noeph.ZEV", {});
    EXPECT_FALSE(noEphemeris.elevations);
    EXPECT_FALSE(noEphemeris.satellites.empty());
    EXPECT_EQ(noEphemeris.positions.usableFixes, 300);
    EXPECT_NE(textReport(noEphemeris).find("no ephemerides"), std::string::npos);

    // What holds no block of a log is no log: an empty file, text, noise.
    std::vector<std::uint8_t> noise(5000);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<std::uint8_t>((i * 2654435761U) >> 13);
    }
    const std::string text = "root:x:0:0:root:/root:/bin/bash\n";
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> notLogs{
        {"empty", {}},
        {"text", {text.begin(), text.end()}},
        {"noise", noise},
        {"sync bytes", std::vector<std::uint8_t>(5000, 0x01)},
    };
    for (const auto& [name, bytes] : notLogs) {
        SCOPED_TRACE(name);
        const fs::path path = test::processDir() / (std::string(name) + ".ZEV");
        test::writeBytes(path, bytes);
        try {
            checkFile(path, {});
            ADD_FAILURE() << "taken as a log";
        } catch (const QualityCheckError& e) {
            EXPECT_NE(std::string(e.what()).find("not a receiver log"), std::string::npos)
                << e.what();
        }
    }
    EXPECT_THROW(checkFile(test::processDir() / "missing.ZEV", {}), QualityCheckError);
    EXPECT_THROW(checkFile(test::processDir(), {}), QualityCheckError);
}

}  // namespace
}  // namespace zev::qc
