// The faults of a real session, read back through the log readers' decoders: against the clean
// log of the same seed, each fault changes what it claims and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "format/gps.h"
#include "format/log_format.h"
#include "rawlog/blocks.h"
#include "rawlog/framer.h"
#include "sim/synth/geometry.h"
#include "sim/synth/log_synth.h"
#include "synth_run.h"

namespace zev::sim {
namespace {

namespace meas = log::measurements;
constexpr double kCyclesPerMillisecond = 1575420.0;  // L1 frequency times 1 ms
constexpr double kDegree = gps::kPi / 180;

struct DecodedLog {
    std::vector<rawlog::Measurements> epochs;
    std::vector<rawlog::ChannelStatus> channels;
    std::vector<double> positionTimes;
    std::map<int, std::vector<int>> health;  // of each ephemeris logged, by PRN
};

DecodedLog decode(const std::vector<std::uint8_t>& bytes) {
    DecodedLog log;
    rawlog::BlockScanner scanner(bytes);
    while (const auto frame = scanner.next()) {
        switch (static_cast<log::BlockId>(frame->id)) {
            case log::BlockId::Measurements:
                log.epochs.push_back(rawlog::decodeMeasurements(frame->block).value());
                break;
            case log::BlockId::ChannelStatus:
                log.channels.push_back(rawlog::decodeChannelStatus(frame->block).value());
                break;
            case log::BlockId::Position:
                log.positionTimes.push_back(rawlog::decodePosition(frame->block)->timeOfWeek);
                break;
            case log::BlockId::Ephemeris: {
                const auto e = rawlog::decodeEphemeris(frame->block).value();
                log.health[e.prn].push_back(e.ephemeris.health);
                break;
            }
            default:
                break;
        }
    }
    return log;
}

// a - b of two readings of the 20-bit carrier counter, in (-2^19, 2^19] cycles.
double counterDifference(double a, double b) {
    constexpr double kModulus = meas::kCarrierCounterModulus;
    double d = std::fmod(a - b, kModulus);
    if (d > kModulus / 2) {
        d -= kModulus;
    } else if (d <= -kModulus / 2) {
        d += kModulus;
    }
    return d;
}

// An hour with low satellites in view, so that multipath has something to act on.
LogOptions sessionLog() {
    LogOptions options;
    options.duration = 3600;
    options.interval = 5;
    options.maxSatellites = 22;
    options.elevationMask = 5;
    options.seed = 31;
    return options;
}

struct Decoded {
    Synthesized run;
    DecodedLog log;
};

Decoded synthesizeAndDecode(const LogOptions& options) {
    Decoded d{synthesize(options), {}};
    d.log = decode(d.run.bytes);
    return d;
}

const Decoded& cleanSession() {
    static const Decoded clean = synthesizeAndDecode(sessionLog());
    return clean;
}

// A satellite logged in every epoch of the clean session.
int alwaysTracked() {
    const auto& epochs = cleanSession().run.epochs;
    std::map<int, std::size_t> count;
    for (const EpochTruth& e : epochs) {
        for (const SatelliteTruth& s : e.satellites) {
            ++count[s.prn];
        }
    }
    const auto it = std::find_if(count.begin(), count.end(),
                                 [&](const auto& c) { return c.second == epochs.size(); });
    EXPECT_NE(it, count.end());
    return it->first;
}

double elapsed(const EpochTruth& e) {
    return e.timeOfWeek - cleanSession().run.epochs.front().timeOfWeek;
}

bool inGap(const SessionFaults& faults, double at) {
    return std::any_of(faults.gaps.begin(), faults.gaps.end(),
                       [at](const DataGap& g) { return at >= g.start && at < g.start + g.length; });
}

// Every logged epoch is the clean one but for what the faults' truth says: the clock's whole
// milliseconds on time tag, code and carrier of every satellite, a slip's cycles on one carrier,
// an unhealthy satellite left out of the receiver's solution; the epochs of a gap are missing.
void expectOnlyTheTruthsFaults(const Decoded& clean, const Decoded& faulty) {
    const SessionFaults& truth = faulty.run.summary.sessionFaults;
    // The clock may start whole milliseconds further ahead, never behind GPS time.
    const double headStart =
        faulty.run.epochs.front().clockBias - clean.run.epochs.front().clockBias;
    EXPECT_NEAR(headStart * 1e3, std::round(headStart * 1e3), 1e-9);
    EXPECT_GE(headStart, 0);

    std::size_t f = 0;
    for (std::size_t k = 0; k < clean.run.epochs.size(); ++k) {
        const double at = elapsed(clean.run.epochs[k]);
        if (inGap(truth, at)) {
            continue;
        }
        SCOPED_TRACE(at);
        ASSERT_LT(f, faulty.log.epochs.size());
        EXPECT_EQ(faulty.run.epochs[f].timeOfWeek, clean.run.epochs[k].timeOfWeek);
        EXPECT_GT(faulty.run.epochs[f].clockBias, 0);
        double clockMs = std::round(headStart * 1e3);
        for (const ClockJump& j : truth.clockJumps) {
            clockMs += j.at <= at ? j.milliseconds : 0;
        }
        const rawlog::Measurements& a = clean.log.epochs[k];
        const rawlog::Measurements& b = faulty.log.epochs[f];
        EXPECT_NEAR(b.receiveTime - a.receiveTime, clockMs * 1e-3, 1e-9);
        ASSERT_EQ(b.satellites.size(), a.satellites.size());
        for (std::size_t i = 0; i < a.satellites.size(); ++i) {
            const int prn = a.satellites[i].prn;
            SCOPED_TRACE(prn);
            EXPECT_EQ(b.satellites[i].prn, prn);
            // The code phase's 1/2048 chip may round the other way once the time tag moved.
            EXPECT_NEAR(b.satellites[i].pseudorange - a.satellites[i].pseudorange,
                        clockMs * 1e-3 * gps::kSpeedOfLight, clockMs == 0 ? 0.0 : 0.2);
            double cycles = clockMs * kCyclesPerMillisecond;
            for (const CycleSlip& s : truth.slips) {
                cycles += s.prn == prn && s.at <= at ? s.cycles : 0;
            }
            EXPECT_NEAR(
                counterDifference(b.satellites[i].rawCarrier, a.satellites[i].rawCarrier + cycles),
                0.0, 1.5 / meas::kCarrierFractionUnits);
            if (i < faulty.log.channels[f].count) {
                const auto& channel = faulty.log.channels[f].channels[i];
                EXPECT_EQ(channel.prn, prn);
                EXPECT_EQ(channel.used,
                          std::count(truth.unhealthy.begin(), truth.unhealthy.end(), prn) == 0);
            }
        }
        ++f;
    }
    EXPECT_EQ(f, faulty.log.epochs.size());
    EXPECT_EQ(faulty.log.channels.size(), faulty.log.epochs.size());
    EXPECT_EQ(faulty.log.positionTimes.size(), faulty.log.epochs.size());
    EXPECT_EQ(faulty.run.epochs.size(), faulty.log.epochs.size());
}

struct FaultCase {
    const char* name;
    SessionFaults (*faults)(int prn);  // given a satellite tracked throughout
    void (*check)(const Decoded& faulty, int prn);
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class SessionFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SessionFault, ChangesWhatItClaimsAndNothingElse) {
    const int prn = alwaysTracked();
    LogOptions options = sessionLog();
    options.sessionFaults = GetParam().faults(prn);
    const Decoded faulty = synthesizeAndDecode(options);
    if (options.sessionFaults.multipath == 0) {
        expectOnlyTheTruthsFaults(cleanSession(), faulty);
    }
    GetParam().check(faulty, prn);
}

// Logged: the epochs up to 295 s and from 345 s; neither positions nor channels inside.
void checkGap(const Decoded& faulty, int) {
    const auto& gaps = faulty.run.summary.sessionFaults.gaps;
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].start, 300);
    EXPECT_EQ(gaps[0].length, 45);
    const double start = cleanSession().run.epochs.front().timeOfWeek;
    std::vector<double> around;
    for (const auto& e : faulty.log.epochs) {
        const double at = std::round(e.receiveTime - start);
        EXPECT_FALSE(at >= 300 && at < 345) << at;
        if (at >= 295 && at <= 345) {
            around.push_back(at);
        }
    }
    EXPECT_EQ(around, (std::vector<double>{295, 345}));
    for (const double t : faulty.log.positionTimes) {
        EXPECT_FALSE(t - start >= 300 && t - start < 345) << t - start;
    }
}

// Carrier minus code, continued across the counter's wraps, steps by the cycles at the slip's
// epoch only.
void checkSlips(const Decoded& faulty, int prn) {
    const auto& slips = faulty.run.summary.sessionFaults.slips;
    ASSERT_EQ(slips.size(), 2u);
    std::map<double, double> expected;
    for (const CycleSlip& s : slips) {
        EXPECT_EQ(s.prn, prn);
        expected[s.at] += s.cycles;
    }
    rawlog::CarrierTracker tracker;
    std::optional<double> previous;
    for (std::size_t k = 0; k < faulty.log.epochs.size(); ++k) {
        for (const auto& s : faulty.log.epochs[k].satellites) {
            if (s.prn != prn) {
                continue;
            }
            const double difference =
                tracker.phase(prn, s.rawCarrier) - s.pseudorange / gps::kL1Wavelength;
            if (previous) {
                const double at = elapsed(faulty.run.epochs[k]);
                // Code noise and the code phase's quantisation: well under two cycles.
                EXPECT_NEAR(difference - *previous, expected.count(at) ? expected[at] : 0.0, 2.0)
                    << at;
            }
            previous = difference;
        }
    }
}

void checkClockJumps(const Decoded& faulty, int) {
    const auto& jumps = faulty.run.summary.sessionFaults.clockJumps;
    ASSERT_EQ(jumps.size(), 2u);
    EXPECT_EQ(jumps[0].at, 1000);
    EXPECT_EQ(jumps[0].milliseconds, 1);
    EXPECT_EQ(jumps[1].at, 2500);
    EXPECT_EQ(jumps[1].milliseconds, -3);
}

// The 6-bit health of every set of that satellite says so; the others' are healthy.
void checkUnhealthy(const Decoded& faulty, int prn) {
    ASSERT_TRUE(faulty.log.health.count(prn));
    for (const auto& [satellite, health] : faulty.log.health) {
        for (const int h : health) {
            EXPECT_EQ(h, satellite == prn ? 0x3F : 0) << satellite;
        }
    }
}

// The code of low satellites moves by metres, that of high ones by centimetres; the carrier by
// a small part of it, never a quarter cycle.
void checkMultipath(const Decoded& faulty, int) {
    const Decoded& clean = cleanSession();
    ASSERT_EQ(faulty.log.epochs.size(), clean.log.epochs.size());
    double low = 0, high = 0, carrier = 0;
    int lowCount = 0, highCount = 0;
    for (std::size_t k = 0; k < clean.log.epochs.size(); ++k) {
        const auto& truth = clean.run.epochs[k].satellites;
        for (std::size_t i = 0; i < truth.size(); ++i) {
            const double code = faulty.log.epochs[k].satellites[i].pseudorange -
                                clean.log.epochs[k].satellites[i].pseudorange;
            const double phase = counterDifference(faulty.log.epochs[k].satellites[i].rawCarrier,
                                                   clean.log.epochs[k].satellites[i].rawCarrier);
            EXPECT_LE(std::fabs(phase), 0.25 + 1.0 / meas::kCarrierFractionUnits);
            carrier = std::max(carrier, std::fabs(phase));
            if (truth[i].elevation < 20 * kDegree) {
                low += code * code;
                ++lowCount;
            } else if (truth[i].elevation > 60 * kDegree) {
                high += code * code;
                ++highCount;
            }
        }
    }
    ASSERT_GT(lowCount, 100);
    ASSERT_GT(highCount, 100);
    // One sigma 2 m at 10 deg: above 1 m up to 20 deg, below 0.07 m above 60 deg.
    EXPECT_GT(std::sqrt(low / lowCount), 1.0);
    EXPECT_LT(std::sqrt(high / highCount), 0.15);
    EXPECT_GT(carrier, 0.01);
    EXPECT_EQ(faulty.run.summary.sessionFaults.multipath, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionFault,
                         ::testing::Values(FaultCase{"gap",
                                                     [](int) {
                                                         SessionFaults f;
                                                         f.gaps = {{298, 45}};
                                                         return f;
                                                     },
                                                     checkGap},
                                           FaultCase{
                                               "slips",
                                               [](int prn) {
                                                   SessionFaults f;
                                                   f.slips = {{1200, prn, 7}, {2400, prn, -25}};
                                                   return f;
                                               },
                                               checkSlips},
                                           // The second jump sets the clock 2 ms behind where it
                                           // started: it starts ahead by that.
                                           FaultCase{"clock_jumps",
                                                     [](int) {
                                                         SessionFaults f;
                                                         f.clockJumps = {{1000, 1}, {2500, -3}};
                                                         return f;
                                                     },
                                                     checkClockJumps},
                                           FaultCase{"unhealthy",
                                                     [](int prn) {
                                                         SessionFaults f;
                                                         f.unhealthy = {prn};
                                                         return f;
                                                     },
                                                     checkUnhealthy},
                                           FaultCase{"multipath",
                                                     [](int) {
                                                         SessionFaults f;
                                                         f.multipath = 2.0;
                                                         return f;
                                                     },
                                                     checkMultipath}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fixed geometries worked out by hand: one satellite at the zenith and three on the horizon
// 120 deg apart, and one at the zenith with four at 30 deg elevation on the cardinal points.
TEST(SynthGeometry, AzimuthAndDilutionOfPrecision) {
    const Geodetic site{-22.8 * kDegree, -47.1 * kDegree, 640};
    const Vec3 observer = ecefFromGeodetic(site);
    const auto at = [&](double elevationDeg, double azimuthDeg) {
        const double e = elevationDeg * kDegree, a = azimuthDeg * kDegree;
        const double r = 20'000e3;
        return ecefFromEnu(
            site, {r * std::cos(e) * std::sin(a), r * std::cos(e) * std::cos(a), r * std::sin(e)});
    };
    for (const double azimuthDeg : {0.0, 45.0, 135.0, 200.0, 315.0}) {
        EXPECT_NEAR(azimuth(observer, at(30, azimuthDeg)), azimuthDeg * kDegree, 1e-9);
    }
    struct Case {
        std::vector<Vec3> satellites;
        Dop dop;
    };
    const Case cases[] = {
        {{at(90, 0), at(0, 0), at(0, 120), at(0, 240)},
         {1.7320508075688774, 1.632993161855452, 1.1547005383792517, 1.1547005383792515}},
        {{at(90, 0), at(30, 0), at(30, 90), at(30, 180), at(30, 270)},
         {2.886751345948128, 2.5166114784235827, 1.1547005383792515, 2.2360679774997894}},
    };
    for (const Case& c : cases) {
        const auto dop = dilutionOfPrecision(observer, c.satellites);
        ASSERT_TRUE(dop);
        EXPECT_NEAR(dop->gdop, c.dop.gdop, 1e-9);
        EXPECT_NEAR(dop->pdop, c.dop.pdop, 1e-9);
        EXPECT_NEAR(dop->hdop, c.dop.hdop, 1e-9);
        EXPECT_NEAR(dop->vdop, c.dop.vdop, 1e-9);
    }
    EXPECT_FALSE(
        dilutionOfPrecision(observer, std::vector<Vec3>{at(90, 0), at(30, 0), at(30, 90)}));
}

}  // namespace
}  // namespace zev::sim
