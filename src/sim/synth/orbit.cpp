/*
 * Draws a seeded constellation of Keplerian elements and clock terms, one continuous orbit per
 * satellite, and refers it to any instant through describe(). trueState() uses the instant itself
 * as the reference, so the shared user algorithm evaluates it with no propagation. broadcast()
 * refers it to the end of a two-hour slot, adds the week and issue numbers, and round-trips it
 * through the navigation-word encoding to quantise it. The same seed and count give the same PRNs
 * and orbits, since every draw comes from one Random in a fixed order.
 */
#include "sim/synth/orbit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "format/gps.h"
#include "sim/synth/random.h"

namespace zev::sim {
namespace {

constexpr double kDegree = gps::kPi / 180.0;
constexpr int kPlanes = 6;

// Into [-pi, pi), the range of the broadcast angle fields.
double wrapAngle(double angle) {
    // fmod keeps the sign of its dividend, so a negative result needs 2 pi added; for example 3
    // pi/2 gives fmod(5 pi/2, 2 pi) = pi/2, which maps to -pi/2.
    const double wrapped = std::fmod(angle + gps::kPi, 2.0 * gps::kPi);
    return (wrapped < 0 ? wrapped + 2.0 * gps::kPi : wrapped) - gps::kPi;
}

}  // namespace

Constellation::Constellation(int satelliteCount, std::uint64_t seed, int startWeek)
    : m_startWeek(startWeek) {
    if (satelliteCount < kMinSatellites || satelliteCount > kMaxSatellites) {
        throw std::invalid_argument("the constellation holds 24 to 31 satellites");
    }
    Random random(seed ^ 0x6f7262697473ULL);
    std::vector<int> pool(32);
    for (int k = 0; k < 32; ++k) {
        pool[k] = k + 1;
    }
    // Fisher-Yates shuffle of PRNs 1..32; the first satelliteCount of them are taken, so the PRNs
    // are distinct and at least one of the 32 stays unused.
    for (std::size_t k = pool.size() - 1; k > 0; --k) {
        std::swap(pool[k],
                  pool[static_cast<std::size_t>(random.integer(0, static_cast<std::int64_t>(k)))]);
    }
    m_prns.assign(pool.begin(), pool.begin() + satelliteCount);

    // Rounded up: 31 satellites give 6 per plane, plane 0 holding k = 0, 6, ..., 30 in slots 0..5
    // and each other plane holding slots 0..4.
    const int perPlane = (satelliteCount + kPlanes - 1) / kPlanes;
    for (int k = 0; k < satelliteCount; ++k) {
        const int plane = k % kPlanes;
        const int slotInPlane = k / kPlanes;
        Orbit o{};
        o.sqrtA = 5153.6 + random.uniform(-0.4, 0.4);
        o.e = random.uniform(0.001, 0.02);
        o.i0 = (55.0 + random.uniform(-1.5, 1.5)) * kDegree;
        o.omega = random.uniform(-gps::kPi, gps::kPi);
        o.deltaN = random.uniform(3.5e-9, 5.5e-9);
        o.idot = random.uniform(-3e-10, 3e-10);
        o.omegaDot = random.uniform(-8.6e-9, -7.6e-9);
        // The nodes of the planes lie 60 degrees apart, give or take 2; the next statement
        // subtracts omega so that the even spacing applies to mean anomaly plus argument of
        // perigee, close to the argument of latitude at these small eccentricities.
        o.nodeAtStart = wrapAngle((plane * 60.0 + random.uniform(-2.0, 2.0)) * kDegree);
        // Spread in the plane, offset plane by plane so the planes do not line up.
        o.meanAnomalyAtStart = wrapAngle(
            (360.0 * slotInPlane / perPlane + plane * 15.0 + random.uniform(-5.0, 5.0)) * kDegree -
            o.omega);
        o.cuc = random.uniform(-8e-6, 8e-6);
        o.cus = random.uniform(-8e-6, 8e-6);
        o.crc = random.uniform(150.0, 350.0);
        o.crs = random.uniform(-120.0, 120.0);
        o.cic = random.uniform(-2e-7, 2e-7);
        o.cis = random.uniform(-2e-7, 2e-7);
        o.af0AtStart = random.uniform(-1e-4, 1e-4);
        o.af1 = random.uniform(-1e-11, 1e-11);
        o.tgd = random.uniform(-1e-8, 1e-8);
        // broadcast() adds the slot to this base modulo 256, so the issue changes with every slot
        // and differs between satellites.
        o.iodeBase = static_cast<int>(random.integer(0, 255));
        m_orbits.push_back(o);
    }
}

int Constellation::toeWeek(std::int64_t slot) const {
    // The toe lies at the end of the slot, so slot 83 (597600 s to 604800 s) has its toe in the
    // following week: startWeek + 1.
    return m_startWeek + static_cast<int>((slot + 1) * kEphemerisPeriod / gps::kSecondsPerWeek);
}

nav::Ephemeris Constellation::broadcast(std::size_t index, std::int64_t slot) const {
    const std::int64_t toeSince = (slot + 1) * kEphemerisPeriod;  // [s] since time 0
    // The broadcast week is that of the slot's start and can be one less than toeWeek() for the
    // last slot of a week.
    const std::int64_t weeksInAtTransmission = slot * kEphemerisPeriod / gps::kSecondsPerWeek;
    nav::Ephemeris eph = describe(index, static_cast<double>(toeSince));
    eph.week10 = static_cast<int>((m_startWeek + weeksInAtTransmission) % gps::kWeekRollover);
    eph.iode = static_cast<int>((m_orbits.at(index).iodeBase + slot) % 256);
    eph.iodc = eph.iode;
    // Encoding to navigation words and decoding back rounds every field to its broadcast scale;
    // describe() alone gives exact values.
    return nav::decode(nav::encode(eph));
}

SatelliteState Constellation::trueState(std::size_t index, double time) const {
    // Referred to the instant itself, the model needs no propagation: tk and the clock's dt are 0.
    const nav::Ephemeris exact = describe(index, time);
    return satelliteAt(exact, exact.toe);
}

nav::Ephemeris Constellation::describe(std::size_t index, double reference) const {
    const Orbit& o = m_orbits.at(index);
    // The toe is the time of its own week: a reference of 610000 s gives toe 5200 s.
    const double toe = std::fmod(reference, static_cast<double>(gps::kSecondsPerWeek));
    const double a = o.sqrtA * o.sqrtA;
    const double n = std::sqrt(gps::kEarthGM / (a * a * a)) + o.deltaN;

    nav::Ephemeris eph;
    eph.toe = toe;
    eph.toc = toe;
    // The clock offset drifts from time 0 at rate af1, so successive slots describe one continuous
    // clock; i0 and m0 below carry their rates from time 0 in the same way.
    eph.af0 = o.af0AtStart + o.af1 * reference;
    eph.af1 = o.af1;
    eph.tgd = o.tgd;
    eph.sqrtA = o.sqrtA;
    eph.e = o.e;
    eph.omega = o.omega;
    eph.deltaN = o.deltaN;
    eph.idot = o.idot;
    eph.omegaDot = o.omegaDot;
    eph.cuc = o.cuc;
    eph.cus = o.cus;
    eph.crc = o.crc;
    eph.crs = o.crs;
    eph.cic = o.cic;
    eph.cis = o.cis;
    eph.i0 = o.i0 + o.idot * reference;
    eph.m0 = wrapAngle(o.meanAnomalyAtStart + n * reference);
    // The orbit's node longitude in ECEF is nodeAtStart + (omegaDot - omegaE) t; the broadcast
    // model gives Omega0 + (omegaDot - omegaE) tk - omegaE toe, so Omega0 takes the rotation of
    // the Earth since time 0 up to the start of the toe's week.
    eph.omega0 = wrapAngle(o.nodeAtStart + o.omegaDot * reference -
                           gps::kEarthRotationRate * (reference - toe));
    return eph;
}

}  // namespace zev::sim
