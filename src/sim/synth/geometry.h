// WGS-84 coordinate conversions and topocentric angles used by the synthesizer.
#pragma once

#include <array>

namespace zev::sim {

using Vec3 = std::array<double, 3>;

struct Geodetic {
    double latitude = 0;   // [rad]
    double longitude = 0;  // [rad]
    double height = 0;     // [m], above the ellipsoid
};

Vec3 ecefFromGeodetic(const Geodetic& g);
Geodetic geodeticFromEcef(const Vec3& r);

// East, north, up offset [m] from `origin` turned into an ECEF position.
Vec3 ecefFromEnu(const Geodetic& origin, const Vec3& enu);

// Local vertical unit vector at an ECEF position.
Vec3 localUp(const Vec3& observer);

// Elevation [rad] of `target` seen from `observer` (both ECEF), `up` = localUp(observer).
double elevation(const Vec3& observer, const Vec3& up, const Vec3& target);

double distance(const Vec3& a, const Vec3& b);
double norm(const Vec3& v);

}  // namespace zev::sim
