/*
 * Converts between geodetic and ECEF coordinates on a caller-chosen ellipsoid and builds the local
 * east-north-up axes. geodeticFromEcef starts from the latitude a point at zero height would have,
 * then alternately refines height and latitude.
 */
#include "gnss/geodesy.h"

#include <cmath>

namespace zev::gnss {
double primeVerticalRadius(double sinLatitude, const Ellipsoid& e) {
    return e.semiMajorAxis / std::sqrt(1.0 - e.eccentricitySquared * sinLatitude * sinLatitude);
}

Vec3 ecefFromGeodetic(const Geodetic& position, const Ellipsoid& ellipsoid) {
    const double sinLat = std::sin(position.latitude);
    const double n = primeVerticalRadius(sinLat, ellipsoid);
    const double horizontal = (n + position.height) * std::cos(position.latitude);
    return {horizontal * std::cos(position.longitude), horizontal * std::sin(position.longitude),
            (n * (1.0 - ellipsoid.eccentricitySquared) + position.height) * sinLat};
}

Geodetic geodeticFromEcef(const Vec3& position, const Ellipsoid& ellipsoid) {
    const double e2 = ellipsoid.eccentricitySquared;
    const double p = std::hypot(position[0], position[1]);
    // A first guess that takes the height as zero, where the geodetic normal meets z at p(1 -
    // e^2).
    double latitude = std::atan2(position[2], p * (1.0 - e2));
    double height = 0.0;
    // Heights from z near the poles, from p elsewhere, so neither divides by a vanishing cosine.
    for (int i = 0; i < 8; ++i) {
        const double sinLat = std::sin(latitude);
        const double n = primeVerticalRadius(sinLat, ellipsoid);
        // Above |sin| 0.7 (about 44 degrees) the cosine shrinks toward zero at the poles, so
        // height is taken from z there and from p elsewhere.
        height = std::abs(sinLat) > 0.7 ? position[2] / sinLat - n * (1.0 - e2)
                                        : p / std::cos(latitude) - n;
        // Eight passes run with no convergence test; each recomputes latitude from the latest
        // radius and height.
        latitude = std::atan2(position[2], p * (1.0 - e2 * n / (n + height)));
    }
    return {latitude, std::atan2(position[1], position[0]), height};
}

std::array<Vec3, 3> enuAxes(const Geodetic& position) {
    const double sl = std::sin(position.latitude), cl = std::cos(position.latitude);
    const double so = std::sin(position.longitude), co = std::cos(position.longitude);
    // Rows are east, north and up in that order, each expressed in ECEF components.
    return {{{-so, co, 0.0}, {-sl * co, -sl * so, cl}, {cl * co, cl * so, sl}}};
}

}  // namespace zev::gnss
