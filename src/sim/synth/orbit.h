// GPS constellation model: Keplerian orbits published as broadcast ephemerides on a two-hour
// grid, and the IS-GPS-200 user algorithm (20.3.3.3.3) for satellite position and clock.
#pragma once

#include <cstdint>
#include <vector>

#include "format/nav_words.h"
#include "sim/synth/geometry.h"

namespace zev::sim {

inline constexpr int kEphemerisPeriod = 7200;  // [s] between successive toe/toc
inline constexpr int kMinSatellites = 24;
inline constexpr int kMaxSatellites = 31;

struct SatelliteState {
    Vec3 position;     // ECEF at the given time [m]
    double clock = 0;  // satellite clock offset af0 + af1 dt + af2 dt^2 + relativistic [s]
};

// Satellite position and clock offset at GPS time of week `timeOfWeek` [s] from a broadcast
// ephemeris (the week crossover of tk handled as IS-GPS-200 prescribes). An L1-only user
// subtracts eph.tgd from `clock`.
SatelliteState satelliteAt(const nav::Ephemeris& eph, double timeOfWeek);

// A seeded constellation of 24 to 31 satellites in six planes. Each satellite follows one
// continuous orbit; the ephemeris broadcast in each two-hour slot describes it from the toe at the
// end of the slot and is quantised to the broadcast field widths, so positions computed from it are
// what a reader of the navigation message computes.
class Constellation {
  public:
    // `startWeek` is the full GPS week that time 0 of the slots begins.
    Constellation(int satelliteCount, std::uint64_t seed, int startWeek);

    const std::vector<int>& prns() const { return m_prns; }

    // The quantised ephemeris that satellite `index` (into prns()) broadcasts during `slot`, the
    // two-hour period starting at slot x 7200 s after the start week began: its toe and toc lie
    // at the end of the slot, its week is the week of transmission (that of the slot's start).
    nav::Ephemeris broadcast(std::size_t index, std::int64_t slot) const;

    // The full week of the toe of that ephemeris.
    int toeWeek(std::int64_t slot) const;

  private:
    struct Orbit {
        double sqrtA, e, i0, omega, deltaN, idot, omegaDot;
        double nodeAtStart;  // longitude of the node in ECEF at time 0 [rad]
        double meanAnomalyAtStart;
        double cuc, cus, crc, crs, cic, cis;
        double af0AtStart, af1, tgd;
        int iodeBase;
    };

    std::vector<int> m_prns;
    std::vector<Orbit> m_orbits;
    int m_startWeek;
};

}  // namespace zev::sim
