// Conversions between Earth-centred, Earth-fixed coordinates and geodetic coordinates on a
// reference ellipsoid. The ellipsoid is a parameter: the receiver's own constants differ from
// WGS-84's in the last digits, and each output keeps the receiver's.
#pragma once

#include <array>

#include "format/gps.h"

namespace zev::gnss {

using Vec3 = std::array<double, 3>;  // ECEF [m]

struct Ellipsoid {
    double semiMajorAxis;        // a [m]
    double eccentricitySquared;  // e^2
};

inline constexpr Ellipsoid kWgs84{gps::kWgs84A, gps::kWgs84F*(2.0 - gps::kWgs84F)};

struct Geodetic {
    double latitude = 0.0;   // [rad], north positive
    double longitude = 0.0;  // [rad], east positive
    double height = 0.0;     // [m], above the ellipsoid
};

// Prime-vertical radius of curvature [m] at a latitude whose sine is `sinLatitude`.
double primeVerticalRadius(double sinLatitude, const Ellipsoid& ellipsoid);

Vec3 ecefFromGeodetic(const Geodetic& position, const Ellipsoid& ellipsoid = kWgs84);

// Iterated to well below a millimetre anywhere outside the Earth's centre.
Geodetic geodeticFromEcef(const Vec3& position, const Ellipsoid& ellipsoid = kWgs84);

// The east, north and up unit vectors (ECEF) of the local frame at a geodetic position.
std::array<Vec3, 3> enuAxes(const Geodetic& position);

}  // namespace zev::gnss
