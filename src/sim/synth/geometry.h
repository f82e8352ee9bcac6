// Topocentric angles and vector helpers used by the synthesizer, on WGS-84 (the local frame
// from gnss/geodesy.h).
#pragma once

#include <optional>
#include <span>

#include "gnss/geodesy.h"
#include "gnss/orbit.h"

namespace zev::sim {

using gnss::ecefFromGeodetic;
using gnss::Geodetic;
using gnss::geodeticFromEcef;
using gnss::Vec3;

// East, north, up offset [m] from `origin` turned into an ECEF position.
Vec3 ecefFromEnu(const Geodetic& origin, const Vec3& enu);

// Local vertical unit vector at an ECEF position.
Vec3 localUp(const Vec3& observer);

// Elevation [rad] of `target` seen from `observer` (both ECEF), `up` = localUp(observer).
double elevation(const Vec3& observer, const Vec3& up, const Vec3& target);

// Azimuth [rad, 0..2 pi, from north through east] of `target` seen from `observer` (both ECEF).
double azimuth(const Vec3& observer, const Vec3& target);

using gnss::Dop;

// Dilution of precision of a position and clock solution at `observer` from the satellites at
// `satellites` (ECEF), in the local east, north, up frame (gnss/orbit.h).
// None with fewer than four satellites or a singular geometry.
std::optional<Dop> dilutionOfPrecision(const Vec3& observer, std::span<const Vec3> satellites);

double distance(const Vec3& a, const Vec3& b);
double norm(const Vec3& v);

}  // namespace zev::sim
