// GPS constellation model: continuous Keplerian orbits and clocks, published as quantised
// broadcast ephemerides on a two-hour grid; positions by the shared user algorithm (gnss/orbit.h).
#pragma once

#include <cstdint>
#include <vector>

#include "format/nav_words.h"
#include "gnss/orbit.h"
#include "sim/synth/geometry.h"

namespace zev::sim {

inline constexpr int kEphemerisPeriod = 7200;  // [s] between successive toe/toc
inline constexpr int kMinSatellites = 24;
inline constexpr int kMaxSatellites = 31;

using gnss::satelliteAt;
using gnss::SatelliteState;

// A seeded constellation of 24 to 31 satellites in six planes. Each satellite follows one
// continuous orbit and runs one continuous clock (trueState()); the ephemeris broadcast in each
// two-hour slot describes them from the toe at the end of the slot and is quantised to the
// broadcast field widths, so positions computed from it are what a reader of the navigation
// message computes, off the true ones by that quantisation.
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

    // Where satellite `index` truly is and how its clock truly runs at `time` [s since the start
    // week began], whatever slot it falls in: the clock with the relativistic term, without the
    // group delay.
    SatelliteState trueState(std::size_t index, double time) const;

    // The satellite's true L1 group delay (TGD) [s], which its broadcasts carry quantised.
    double groupDelay(std::size_t index) const { return m_orbits.at(index).tgd; }

  private:
    struct Orbit {
        double sqrtA, e, i0, omega, deltaN, idot, omegaDot;
        double nodeAtStart;  // longitude of the node in ECEF at time 0 [rad]
        double meanAnomalyAtStart;
        double cuc, cus, crc, crs, cic, cis;
        double af0AtStart, af1, tgd;
        int iodeBase;
    };

    // The orbit and clock of satellite `index` as ephemeris fields referred to `reference` [s
    // since time 0] as toe and toc, unquantised; week, issue and health left unset.
    nav::Ephemeris describe(std::size_t index, double reference) const;

    std::vector<int> m_prns;
    std::vector<Orbit> m_orbits;
    int m_startWeek;
};

}  // namespace zev::sim
