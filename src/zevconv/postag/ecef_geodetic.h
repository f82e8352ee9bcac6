// The receiver's conversion of earth-centred, earth-fixed positions to latitude, longitude and
// height: Bowring's closed form with the receiver's own constants (its semi-minor axis is
// 6 356 752.3142 m, a little off WGS-84's published value), so positions come out as the
// suite's other programs compute them.
#pragma once

#include "gnss/geodesy.h"

namespace zev::conv {

inline constexpr double kReceiverSemiMajorAxis = 6378137.0;     // [m]
inline constexpr double kReceiverSemiMinorAxis = 6356752.3142;  // [m]
inline constexpr double kReceiverEccentricitySquared = 0.006694380004260827;

// X, Y, Z [m] on the ellipsoid of semi-axes `a` and `b` into `out`. Both axes must lie between
// 1e-7 m and 12 756 274 - 1e-7 m and `out` must be given, else an assertion is raised. On the
// polar axis the height is |Z| - b, or -a at the centre.
void EcefToGeodetic(double x, double y, double z, double a, double b, gnss::Geodetic* out);

}  // namespace zev::conv
