// Satellite position and clock from a broadcast ephemeris (the IS-GPS-200 user algorithm,
// 20.3.3.3.3), and what a receiver sees of the satellites: elevation and azimuth in the local
// east-north-up frame, and the dilution of precision of a set of directions.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "format/nav_words.h"
#include "gnss/geodesy.h"

namespace zev::gnss {

struct SatelliteState {
    Vec3 position;     // ECEF at the given time [m]
    double clock = 0;  // satellite clock offset af0 + af1 dt + af2 dt^2 + relativistic [s]
};

// Satellite position and clock offset at GPS time of week `timeOfWeek` [s] from a broadcast
// ephemeris (the week crossover of tk handled as IS-GPS-200 prescribes). An L1-only user
// subtracts eph.tgd from `clock`.
SatelliteState satelliteAt(const nav::Ephemeris& eph, double timeOfWeek);

struct LookAngles {
    double elevation = 0;  // [rad] above the local horizon
    double azimuth = 0;    // [rad] from north through east, 0..2 pi
};

// The local east-north-up frame at a receiver, made once for many satellites.
class LocalFrame {
  public:
    explicit LocalFrame(const Vec3& receiver);        // ECEF [m], on the WGS-84 local vertical
    LookAngles towards(const Vec3& satellite) const;  // ECEF [m]

  private:
    Vec3 m_origin;
    std::array<Vec3, 3> m_axes;
};

// Where `satellite` lies seen from `receiver` (both ECEF [m]).
LookAngles lookAngles(const Vec3& receiver, const Vec3& satellite);

// The unit vector towards a direction in the local east-north-up frame.
Vec3 enuUnitVector(const LookAngles& angles);

struct Dop {
    double gdop = 0, pdop = 0, hdop = 0, vdop = 0;
};

// Dilution of precision of a position and clock solution from the directions towards the
// satellites (east-north-up unit vectors); none with fewer than four or a singular geometry.
std::optional<Dop> dilutionOfPrecision(std::span<const Vec3> directions);

}  // namespace zev::gnss
