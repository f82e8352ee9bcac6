#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "format/gps.h"
#include "format/le.h"
#include "format/log_format.h"
#include "format/nav_words.h"
#include "sim/synth/log_synth.h"
#include "sim/synth/orbit.h"
#include "synth_run.h"
#include "test_support.h"

namespace zev::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace meas = log::measurements;

struct RawBlock {
    std::size_t offset;
    std::uint8_t id;
    le::Bytes bytes;  // the whole block
};

// Splits a fault-free log into its blocks, checking the framing on the way.
std::vector<RawBlock> splitBlocks(const Bytes& log) {
    std::vector<RawBlock> blocks;
    std::size_t at = 0;
    while (at < log.size()) {
        EXPECT_EQ(log[at], log::kSync) << "at " << at;
        EXPECT_EQ(log[at + 1] + log[at + 2], 255) << "at " << at;
        const std::size_t size = log[at + 3] + log::kFrameOverhead;
        blocks.push_back({at, log[at + 1], le::Bytes(log).subspan(at, size)});
        at += size;
    }
    EXPECT_EQ(at, log.size());
    return blocks;
}

bool checkWordIsSum(le::Bytes block) {
    return le::u16(block, block.size() - 2) == log::byteSum(block.first(block.size() - 2));
}

LogOptions shortLog(double duration = 600) {
    LogOptions options;
    options.duration = duration;
    return options;
}

// The RINEX observation rule: C1 from the receive time and the code phase field.
double pseudorangeFromField(double receiveTime, std::uint32_t codePhase) {
    double transit =
        (receiveTime - std::trunc(receiveTime)) - codePhase / meas::kCodePhaseUnitsPerSecond;
    if (transit < 0) {
        transit += 1;
    }
    return transit * gps::kSpeedOfLight;
}

double cyclesFromField(std::uint32_t carrier) {
    return (carrier >> 12) + ((carrier & 0xFFF) >> 2) / 1024.0;
}

// Reference computed separately with the rotation-matrix form of the user algorithm (true
// anomaly by the half-angle formula): catches a slip in a harmonic term or the node, which a
// reader sharing satelliteAt() would not see.
TEST(SynthOrbit, UserAlgorithmMatchesAnIndependentReference) {
    nav::Ephemeris e;
    e.toe = e.toc = 208800;
    e.sqrtA = 5153.6511;
    e.e = 0.0123;
    e.i0 = 0.9612;
    e.omega0 = -1.2345;
    e.omega = 0.8765;
    e.m0 = 2.3456;
    e.deltaN = 4.5e-9;
    e.omegaDot = -8.1e-9;
    e.idot = 2.1e-10;
    e.cuc = -3.2e-6;
    e.cus = 7.9e-6;
    e.crc = 245.5;
    e.crs = -53.4;
    e.cic = 1.1e-7;
    e.cis = -9.3e-8;
    e.af0 = 1.2e-4;
    e.af1 = -3.4e-12;
    const SatelliteState s = satelliteAt(e, 208800 + 3000.0);
    EXPECT_NEAR(s.position[0], 19488596.0502, 1e-3);
    EXPECT_NEAR(s.position[1], -14813659.6534, 1e-3);
    EXPECT_NEAR(s.position[2], -11070902.7953, 1e-3);
    EXPECT_NEAR(s.clock, 1.199800333946981e-04, 1e-15);
    // A time of week a whole week off gives the same position: the crossover of tk.
    EXPECT_LT(distance(satelliteAt(e, 208800 + 3000.0 - gps::kSecondsPerWeek).position, s.position),
              1e-3);
}

// Satellites broadcast a data set from two hours before its toe with the week of transmission:
// the set of Sunday 00:00 goes out on Saturday from 22:00 still with the old week.
TEST(SynthOrbit, RadiusAndContinuityAcrossTheWeekEnd) {
    const Constellation constellation(31, 7, 2409);
    ASSERT_EQ(constellation.prns().size(), 31u);
    const std::int64_t lastSlot = 83;  // Saturday 22:00 to 24:00 of week 2409
    EXPECT_EQ(constellation.toeWeek(lastSlot - 1), 2409);
    EXPECT_EQ(constellation.toeWeek(lastSlot), 2410);
    for (std::size_t i = 0; i < constellation.prns().size(); ++i) {
        SCOPED_TRACE(constellation.prns()[i]);
        const nav::Ephemeris before = constellation.broadcast(i, lastSlot - 1);
        const nav::Ephemeris after = constellation.broadcast(i, lastSlot);
        EXPECT_NE(before.iode, after.iode);
        EXPECT_EQ(before.toe, gps::kSecondsPerWeek - 7200.0);
        EXPECT_EQ(after.toe, 0.0);
        EXPECT_EQ(after.toc, 0.0);
        EXPECT_EQ(before.week10, 2409 % 1024);
        EXPECT_EQ(after.week10, 2409 % 1024);
        EXPECT_EQ(constellation.broadcast(i, lastSlot + 1).week10, 2410 % 1024);
        // The hand-over instant seen through both ephemerides: the same orbit to the quantisation.
        const double handOver = gps::kSecondsPerWeek - 7200.0;
        const SatelliteState a = satelliteAt(before, handOver);
        const SatelliteState b = satelliteAt(after, handOver);
        EXPECT_NEAR(norm(a.position), 26'560e3, 600e3);
        EXPECT_LT(distance(a.position, b.position), 0.5);
        EXPECT_NEAR(a.clock, b.clock, 2e-9);
        EXPECT_LT(std::fabs(a.clock), 2e-4);
        // Each describes the satellite's true orbit and clock to its quantisation (decimetres and
        // a fraction of a nanosecond), over its whole slot.
        for (const double t : {handOver - 7200.0, handOver, handOver + 7200.0}) {
            const SatelliteState truth = constellation.trueState(i, t);
            const nav::Ephemeris& described = t > handOver ? after : before;
            const SatelliteState broadcast =
                satelliteAt(described, std::fmod(t, gps::kSecondsPerWeek));
            EXPECT_LT(distance(broadcast.position, truth.position), 0.5) << t;
            EXPECT_NEAR(broadcast.clock, truth.clock, 1e-9) << t;
        }
    }
}

TEST(SynthLog, BlocksOfAnEpochAndTheIdentification) {
    LogOptions options = shortLog(5);
    options.identification.serialNumber = "SN123456";
    options.identification.antennaHeight = 1500;
    const Synthesized zero = synthesize(options);
    const auto blocks = splitBlocks(zero.bytes);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks[0].id, 12);
    EXPECT_EQ(blocks[0].bytes.size(), log::identification::kBlockSize);
    EXPECT_EQ(le::u16(blocks[0].bytes, log::identification::kCheckWord), 0);
    EXPECT_EQ(le::rawText(blocks[0].bytes, log::identification::kSerialNumber, 8), "SN123456");
    EXPECT_EQ(le::u16(blocks[0].bytes, log::identification::kAntennaHeight), 1500);
    EXPECT_EQ(le::u8(blocks[0].bytes, log::identification::kInterval), 1);

    options.identificationCheck = log::CheckWord::ByteSum;
    const Bytes summed = synthesize(options).bytes;
    EXPECT_TRUE(checkWordIsSum(splitBlocks(summed)[0].bytes));

    // Every other block carries its byte sum; each epoch ends with 21, 33, 23.
    std::vector<std::uint8_t> ids;
    for (const RawBlock& b : blocks) {
        ids.push_back(b.id);
        if (b.id != 12) {
            EXPECT_TRUE(checkWordIsSum(b.bytes)) << "block " << int(b.id) << " at " << b.offset;
        }
    }
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 23), 5);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 22),
              static_cast<long>(zero.epochs[0].satellites.size()));
    EXPECT_EQ(std::vector<std::uint8_t>(ids.end() - 3, ids.end()),
              (std::vector<std::uint8_t>{21, 33, 23}));

    // A raw-only receiver records no positions and says so in its content flags.
    options.rawOnly = true;
    const Bytes rawOnlyLog = synthesize(options).bytes;
    const auto rawOnly = splitBlocks(rawOnlyLog);
    EXPECT_EQ(le::u8(rawOnly[0].bytes, log::identification::kContentFlags),
              log::identification::kContentRaw);
    const auto countOf = [&](std::uint8_t id) {
        return std::count_if(rawOnly.begin(), rawOnly.end(),
                             [id](const RawBlock& b) { return b.id == id; });
    };
    EXPECT_EQ(countOf(21), 0);
    EXPECT_EQ(countOf(23), 5);
    EXPECT_EQ(countOf(22), static_cast<long>(zero.epochs[0].satellites.size()));
}

// Across the week's end the sets of Sunday 00:00 are logged on Saturday with the old week; the
// truth gives the week of their toe.
TEST(SynthLog, EphemeridesAcrossTheWeekEndCarryTheWeekOfTransmission) {
    LogOptions options = shortLog(3 * 3600);
    options.interval = 60;
    options.startDate = {2026, 3, 14};  // a Saturday of week 2409
    options.startSecond = 22 * 3600 + 30 * 60;
    const Synthesized run = synthesize(options);
    int sundaySets = 0;
    for (const EphemerisTruth& e : run.summary.ephemerides) {
        SCOPED_TRACE(e.prn);
        if (e.ephemeris.toe == 0.0) {
            ++sundaySets;
            EXPECT_EQ(e.week, 2410);
            EXPECT_EQ(e.ephemeris.week10, 2409 % 1024);
        } else {
            EXPECT_EQ(e.week, 2410);
            EXPECT_EQ(e.ephemeris.week10, 2410 % 1024);
            EXPECT_EQ(e.ephemeris.toe, 7200.0);
        }
    }
    EXPECT_GT(sundaySets, 4);
}

// The written fields give back the truth through the RINEX rules, the satellites respect the
// mask and the limit, and a block may hold more than 12 satellites when asked.
TEST(SynthLog, MeasurementFieldsGiveBackTheTruth) {
    for (const int maxSatellites : {12, 22}) {
        SCOPED_TRACE(maxSatellites);
        // Six hours at one minute: enough geometry for epochs above 12 satellites over 0 deg.
        LogOptions options = shortLog(6 * 3600);
        options.interval = 60;
        options.maxSatellites = maxSatellites;
        options.elevationMask = maxSatellites == 12 ? 10 : 0;
        const Synthesized run = synthesize(options);
        std::size_t epoch = 0, mostSatellites = 0;
        for (const RawBlock& b : splitBlocks(run.bytes)) {
            if (b.id == 33) {
                EXPECT_LE(le::u8(b.bytes, log::channels::kCount), 12);
            }
            if (b.id != 23) {
                continue;
            }
            ASSERT_LT(epoch, run.epochs.size());
            const EpochTruth& truth = run.epochs[epoch++];
            const std::size_t n = le::u8(b.bytes, meas::kCount);
            ASSERT_EQ(n, truth.satellites.size());
            ASSERT_EQ(b.bytes.size(), 6 + meas::kFixedPayloadSize + meas::kRecordSize * n);
            mostSatellites = std::max(mostSatellites, n);
            const double t = le::f64(b.bytes, meas::kReceiveTime);
            EXPECT_EQ(t, truth.receiveTime);
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t r = meas::kRecords + meas::kRecordSize * i;
                const SatelliteTruth& sat = truth.satellites[i];
                EXPECT_EQ(log::prnFromField(le::u8(b.bytes, r)), sat.prn);
                EXPECT_GE(sat.elevation, options.elevationMask * std::numbers::pi / 180);
                const double c1 =
                    pseudorangeFromField(t, le::u32(b.bytes, r + meas::kRecordCodePhase));
                EXPECT_NEAR(c1, sat.pseudorange, 0.08);  // half of 1/2048 chip, plus rounding
                const double wrapped = std::fmod(sat.carrier, meas::kCarrierCounterModulus);
                const double l1 = cyclesFromField(le::u32(b.bytes, r + meas::kRecordCarrier));
                EXPECT_NEAR(l1, wrapped < 0 ? wrapped + meas::kCarrierCounterModulus : wrapped,
                            1.0 / 2048 + 1e-6);
                // Code and carrier agree: no ionosphere, ambiguity whole, noise small.
                const double cycles = sat.pseudorange / gps::kL1Wavelength - sat.carrier;
                EXPECT_NEAR(cycles - std::round(cycles), 0.0,
                            0.5 + 6 * options.pseudorangeNoise / gps::kL1Wavelength);
            }
        }
        EXPECT_EQ(epoch, run.epochs.size());
        EXPECT_LE(mostSatellites, static_cast<std::size_t>(maxSatellites));
        if (maxSatellites == 22) {
            EXPECT_GT(mostSatellites, 12u);
        }
    }
}

TEST(SynthLog, SameSeedSameBytesOtherSeedOtherBytes) {
    LogOptions options = shortLog(120);
    options.motion = Motion::Walk;
    options.scenario = makeScenario(ScenarioKind::Features, options.duration, 2000);
    const Bytes first = synthesize(options).bytes;
    EXPECT_EQ(synthesize(options).bytes, first);
    options.seed = 2;
    EXPECT_NE(synthesize(options).bytes, first);
}

TEST(SynthLog, ScenarioEventsInOrderWithTheirForms) {
    LogOptions options = shortLog(100);
    options.scenario = makeScenario(ScenarioKind::Features, options.duration, 1800);
    std::vector<int> codes;
    int attributes = 0;
    const Bytes bytes = synthesize(options).bytes;
    for (const RawBlock& b : splitBlocks(bytes)) {
        if (b.id == 14) {
            const std::uint8_t code = le::u8(b.bytes, log::event::kCode);
            codes.push_back(code);
            EXPECT_EQ(b.bytes.size(), log::event::blockSize(code));
            EXPECT_EQ(le::u16(b.bytes, b.bytes.size() - 2), 0);
            if (b.bytes.size() == log::event::kLongBlockSize) {
                EXPECT_EQ(le::u16(b.bytes, log::event::kAntennaHeight), 1800);
                EXPECT_FALSE(le::text(b.bytes, log::event::kName, 16).empty());
            }
        } else if (b.id == 16) {
            ++attributes;
            EXPECT_EQ(b.bytes.size(), log::attribute::kBlockSize);
        }
    }
    EXPECT_EQ(codes, (std::vector<int>{5, 6, 9, 33, 34, 10, 17, 18, 64, 64}));
    EXPECT_EQ(attributes, 4);
}

TEST(SynthLog, FaultsAreWhatTheyClaim) {
    const LogOptions clean = shortLog(120);
    const Synthesized reference = synthesize(clean);

    LogOptions options = clean;
    options.faults = {.noiseProbability = 0.3, .corruptFraction = 0.1, .truncateLast = true};
    const Synthesized faulty = synthesize(options);
    const FaultTruth& f = faulty.summary.faults;
    EXPECT_GT(f.noiseRuns, 0u);
    EXPECT_GT(f.corrupted.size(), 0u);
    EXPECT_GT(f.truncatedBytes, 0u);
    EXPECT_EQ(faulty.bytes.size() + f.truncatedBytes, reference.bytes.size() + f.noiseBytes);
    EXPECT_EQ(faulty.summary.bytes, faulty.bytes.size());

    // Walking the faulty file: every reference block is found whole, in order, after any noise;
    // the check word differs exactly at the reported offsets; the last one is cut.
    const auto expected = splitBlocks(reference.bytes);
    std::map<std::uint64_t, std::uint8_t> corrupted;
    for (const CorruptedBlock& c : f.corrupted) {
        corrupted[c.offset] = c.id;
    }
    std::size_t at = 0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const auto found =
            std::find(faulty.bytes.begin() + static_cast<long>(at), faulty.bytes.end(), log::kSync);
        ASSERT_NE(found, faulty.bytes.end());
        at = static_cast<std::size_t>(found - faulty.bytes.begin());
        const le::Bytes want = expected[k].bytes;
        const std::size_t available = std::min(want.size(), faulty.bytes.size() - at);
        if (k + 1 == expected.size()) {
            EXPECT_EQ(at, f.truncatedOffset);
            EXPECT_EQ(available, want.size() - f.truncatedBytes);
        }
        const bool spoiled = corrupted.count(at) > 0;
        for (std::size_t i = 0; i < available; ++i) {
            const bool checkByte = i + 2 >= want.size();
            EXPECT_EQ(faulty.bytes[at + i] != want[i], spoiled && checkByte && i + 1 == want.size())
                << "block " << k << " byte " << i;
        }
        at += available;
    }
    EXPECT_EQ(at, faulty.bytes.size());

    // The physics does not depend on the faults.
    ASSERT_EQ(faulty.epochs.size(), reference.epochs.size());
    EXPECT_EQ(faulty.epochs.back().satellites.back().pseudorange,
              reference.epochs.back().satellites.back().pseudorange);
}

// What a single-frequency user knows of one satellite at one epoch: its position at transmit
// time (not yet turned by the Earth's rotation) and the pseudorange corrected for its clock.
struct Observation {
    Vec3 satellite;
    double range;
};

// The ephemeris whose toe lies nearest to `t`, across the week's end.
const nav::Ephemeris& nearestEphemeris(const std::vector<nav::Ephemeris>& list, double t) {
    const auto age = [t](const nav::Ephemeris& e) {
        const double d = std::fabs(t - e.toe);
        return std::min(d, gps::kSecondsPerWeek - d);
    };
    return *std::min_element(list.begin(), list.end(),
                             [&](const auto& a, const auto& b) { return age(a) < age(b); });
}

Observation observe(const nav::Ephemeris& eph, double receiveTime, double c1) {
    const double transmit = receiveTime - c1 / gps::kSpeedOfLight;
    const double clock = satelliteAt(eph, transmit).clock - eph.tgd;
    return {satelliteAt(eph, transmit - clock).position, c1 + gps::kSpeedOfLight * clock};
}

// Least squares for position and receiver clock [m], with the Earth's rotation during transit.
std::array<double, 4> solvePosition(const std::vector<Observation>& observations) {
    std::array<double, 4> x{};
    for (int iteration = 0; iteration < 10; ++iteration) {
        double n[4][4] = {}, u[4] = {};
        for (const Observation& o : observations) {
            const double turn = gps::kEarthRotationRate *
                                distance(o.satellite, {x[0], x[1], x[2]}) / gps::kSpeedOfLight;
            const Vec3 sat{o.satellite[0] * std::cos(turn) + o.satellite[1] * std::sin(turn),
                           -o.satellite[0] * std::sin(turn) + o.satellite[1] * std::cos(turn),
                           o.satellite[2]};
            const double range = distance(sat, {x[0], x[1], x[2]});
            const double row[4] = {(x[0] - sat[0]) / range, (x[1] - sat[1]) / range,
                                   (x[2] - sat[2]) / range, 1};
            const double residual = o.range - (range + x[3]);
            for (int i = 0; i < 4; ++i) {
                u[i] += row[i] * residual;
                for (int j = 0; j < 4; ++j) {
                    n[i][j] += row[i] * row[j];
                }
            }
        }
        // Gauss-Jordan on the normal equations.
        for (int c = 0; c < 4; ++c) {
            const double pivot = n[c][c];
            for (int j = 0; j < 4; ++j) {
                n[c][j] /= pivot;
            }
            u[c] /= pivot;
            for (int i = 0; i < 4; ++i) {
                if (i == c) {
                    continue;
                }
                const double f = n[i][c];
                for (int j = 0; j < 4; ++j) {
                    n[i][j] -= f * n[c][j];
                }
                u[i] -= f * u[c];
            }
        }
        for (int i = 0; i < 4; ++i) {
            x[i] += u[i];
        }
    }
    return x;
}

// A single point position from the log's own ephemerides and code phases, read back by the
// RINEX rules, lands on the truth but for the quantisation of the fields: the broadcast describes
// the true orbits and clocks to decimetres, which exact pseudoranges turn into up to 0.4 m, and
// the code phase's 1/2048 chip adds up to 0.35 m.
TEST(SynthLog, SinglePointPositionFromTheLogMatchesTheTruth) {
    for (const Motion motion : {Motion::Static, Motion::Drive}) {
        SCOPED_TRACE(motionName(motion));
        LogOptions options = shortLog(3 * 3600);  // crosses ephemeris slots
        options.interval = 30;
        options.motion = motion;
        options.startSecond = 23 * 3600;  // and the week's end (a Saturday)
        options.pseudorangeNoise = 0;
        const Synthesized run = synthesize(options);
        std::map<int, std::vector<nav::Ephemeris>> ephemerides;
        std::size_t epoch = 0;
        for (const RawBlock& b : splitBlocks(run.bytes)) {
            if (b.id == 22) {
                const int prn = log::prnFromField(le::u8(b.bytes, log::ephemeris::kPrn));
                ephemerides[prn].push_back(
                    nav::decode(nav::wordsFromGroups(b.bytes.subspan(log::ephemeris::kWords))));
                continue;
            }
            if (b.id != 23) {
                continue;
            }
            const EpochTruth& truth = run.epochs[epoch++];
            const double t = le::f64(b.bytes, meas::kReceiveTime);
            std::vector<Observation> observations;
            for (std::size_t i = 0; i < le::u8(b.bytes, meas::kCount); ++i) {
                const std::size_t r = meas::kRecords + meas::kRecordSize * i;
                const int prn = log::prnFromField(le::u8(b.bytes, r));
                const double c1 =
                    pseudorangeFromField(t, le::u32(b.bytes, r + meas::kRecordCodePhase));
                observations.push_back(observe(nearestEphemeris(ephemerides.at(prn), t), t, c1));
            }
            ASSERT_GE(observations.size(), 4u);
            const auto x = solvePosition(observations);
            EXPECT_LT(distance({x[0], x[1], x[2]}, truth.position), 0.8) << "epoch " << epoch;
            EXPECT_NEAR(x[3] / gps::kSpeedOfLight, truth.clockBias, 1e-8);
        }
        EXPECT_EQ(epoch, run.epochs.size());
    }
}

// A satellite's signal runs on when its broadcast ephemeris changes: the new set only describes
// it anew. Without code noise the third difference of a satellite's code over four epochs is the
// range's jerk (well under a millimetre) and that of its carrier is the carrier noise (0.045
// cycles, one sigma); a step s at the change would show as 3 s in both.
TEST(SynthLog, CodeAndCarrierRunOnAcrossAnEphemerisChange) {
    LogOptions options = shortLog(240);
    options.startSecond = 12 * 3600 - 120;  // the slot ending at 12:00 and the next
    options.pseudorangeNoise = 0;
    const Synthesized run = synthesize(options);
    std::set<double> toes;
    for (const EphemerisTruth& e : run.summary.ephemerides) {
        toes.insert(e.ephemeris.toe);
    }
    ASSERT_EQ(toes.size(), 2u);

    struct Sample {
        double pseudorange, carrier;
    };
    std::map<int, std::map<std::size_t, Sample>> byPrn;  // by epoch
    for (std::size_t k = 0; k < run.epochs.size(); ++k) {
        for (const SatelliteTruth& sat : run.epochs[k].satellites) {
            byPrn[sat.prn][k] = {sat.pseudorange, sat.carrier};
        }
    }
    const auto thirdDifference = [](double a, double b, double c, double d) {
        return d - 3 * c + 3 * b - a;
    };
    std::size_t acrossTheChange = 0;
    for (const auto& [prn, samples] : byPrn) {
        SCOPED_TRACE(prn);
        for (const auto& [k, first] : samples) {
            if (!samples.contains(k + 1) || !samples.contains(k + 2) || !samples.contains(k + 3)) {
                continue;
            }
            const Sample& b = samples.at(k + 1);
            const Sample& c = samples.at(k + 2);
            const Sample& d = samples.at(k + 3);
            EXPECT_LT(std::fabs(thirdDifference(first.pseudorange, b.pseudorange, c.pseudorange,
                                                d.pseudorange)),
                      1e-3)
                << "epoch " << k;
            EXPECT_LT(std::fabs(thirdDifference(first.carrier, b.carrier, c.carrier, d.carrier)),
                      0.3)
                << "epoch " << k;
            acrossTheChange += k < 120 && k + 3 >= 120 ? 1 : 0;
        }
    }
    // The three windows across 12:00 of at least four satellites.
    EXPECT_GE(acrossTheChange, 4u * 3);
}

TEST(SynthCommand, WritesLogAndTruthAndRefusesBadOptions) {
    const auto dir = test::scratchDir();
    // The two highest satellites, tracked throughout the two minutes.
    LogOptions options;
    options.duration = 120;
    auto tracked = synthesize(options).epochs.front().satellites;
    std::sort(tracked.begin(), tracked.end(),
              [](const auto& a, const auto& b) { return a.elevation > b.elevation; });
    const int prn = tracked[0].prn, second = tracked[1].prn;
    // Of the 32 PRNs the 31 satellites leave exactly one out.
    std::vector<int> outside;
    for (int p = 1; p <= 32; ++p) {
        options.sessionFaults.unhealthy = {p};
        try {
            validate(options);
        } catch (const std::invalid_argument&) {
            outside.push_back(p);
        }
    }
    ASSERT_EQ(outside.size(), 1u);
    const auto zevsim = (test::binDir() / "zevsim").string();
    const auto log = (dir / "A.ZEV").string(), truth = (dir / "A.json").string();
    // The log's path after a repeatable option must stay the positional argument.
    ASSERT_EQ(std::system((zevsim + " log --event 30:64:9:MARCO " + log +
                           " --duration 2m --scenario site --id-check sum --truth " + truth +
                           " --gap 40:10 --clock-jump 60:-1 --slip 90:" + std::to_string(prn) +
                           ":5 --unhealthy " + std::to_string(prn) + " --unhealthy " +
                           std::to_string(second) + " --multipath 0.5 >/dev/null")
                              .c_str()),
              0);
    const nlohmann::json doc = nlohmann::json::parse(test::readText(truth));
    EXPECT_EQ(doc["epochs"].size(), 110u);
    const nlohmann::json& faults = doc["faults"];
    EXPECT_EQ(faults["gaps"], nlohmann::json::parse(R"([{"start":40.0,"length":10.0}])"));
    EXPECT_EQ(faults["clockJumps"], nlohmann::json::parse(R"([{"at":60.0,"milliseconds":-1}])"));
    EXPECT_EQ(faults["slips"][0]["prn"], prn);
    EXPECT_EQ(faults["slips"][0]["cycles"], 5);
    EXPECT_EQ(faults["unhealthy"], nlohmann::json::array({prn, second}));
    EXPECT_EQ(faults["multipath"], 0.5);
    const nlohmann::json& first = doc["epochs"][0];
    ASSERT_EQ(first["satellites"].size(), first["prns"].size());
    EXPECT_EQ(first["satellites"][0]["prn"], first["prns"][0]);
    EXPECT_GT(first["satellites"][0]["azimuth"].get<double>(), 0.0);
    EXPECT_GT(first["dop"]["pdop"].get<double>(), first["dop"]["hdop"].get<double>());
    EXPECT_EQ(doc["model"]["troposphere"], false);
    EXPECT_EQ(doc["model"]["ionosphere"], false);
    EXPECT_EQ(doc["options"]["identificationCheck"], "sum");
    EXPECT_EQ(doc["options"]["events"].size(), 3u);
    EXPECT_FALSE(doc["ephemerides"].empty());
    EXPECT_EQ(doc["summary"]["bytes"], test::readBytes(log).size());

    for (const std::string& bad : std::vector<std::string>{
             "--interval 0", "--satellites 40", "--id-check maybe", "--start 2026-13-01",
             "--start \"2026-02-30 10:00:00\"", "--event 5:5", "--max-satellites 23",
             // Faults that would not show in the log of 30 minutes, or name no satellite of it.
             "--gap 1795:10", "--gap 0:10", "--gap 40", "--slip 50:" + std::to_string(prn) + ":0",
             "--slip 45:" + std::to_string(prn) + ":3 --gap 40:10", "--slip 50:33:1",
             "--slip 50:" + std::to_string(outside[0]) + ":1", "--clock-jump 0:1",
             "--clock-jump 30:0", "--clock-jump 30:60 --clock-jump 60:60", "--unhealthy 0",
             "--multipath -1"}) {
        SCOPED_TRACE(bad);
        const auto other = (dir / "B.ZEV").string();
        EXPECT_NE(std::system((zevsim + " log " + other + " " + bad + " 2>/dev/null").c_str()), 0);
        EXPECT_FALSE(std::filesystem::exists(other));
    }
}

}  // namespace
}  // namespace zev::sim
