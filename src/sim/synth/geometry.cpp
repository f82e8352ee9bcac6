/*
 * Helpers the synthesizer uses over the gnss frame routines: vector length and distance, ENU
 * offsets turned into ECEF, the local up vector, elevation, azimuth and dilution of precision.
 */
#include "sim/synth/geometry.h"

#include <cmath>
#include <vector>

#include "gnss/orbit.h"

namespace zev::sim {

double norm(const Vec3& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

double distance(const Vec3& a, const Vec3& b) {
    return norm({a[0] - b[0], a[1] - b[1], a[2] - b[2]});
}

Vec3 ecefFromEnu(const Geodetic& origin, const Vec3& enu) {
    const Vec3 base = ecefFromGeodetic(origin);
    const auto axes = gnss::enuAxes(origin);
    Vec3 r = base;
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) {
            // Adds each ENU component times its axis (east, north, up, as ECEF unit vectors) to
            // the origin's ECEF position.
            r[i] += enu[k] * axes[k][i];
        }
    }
    return r;
}

Vec3 localUp(const Vec3& observer) {
    return gnss::enuAxes(geodeticFromEcef(observer))[2];
}

double elevation(const Vec3& observer, const Vec3& up, const Vec3& target) {
    const Vec3 d{target[0] - observer[0], target[1] - observer[1], target[2] - observer[2]};
    // The line of sight dotted with the unit up vector, divided by its length, is the sine of
    // elevation, so the result lies in -pi/2..pi/2.
    return std::asin((d[0] * up[0] + d[1] * up[1] + d[2] * up[2]) / norm(d));
}

double azimuth(const Vec3& observer, const Vec3& target) {
    return gnss::lookAngles(observer, target).azimuth;
}

std::optional<Dop> dilutionOfPrecision(const Vec3& observer, std::span<const Vec3> satellites) {
    const gnss::LocalFrame frame(observer);
    std::vector<Vec3> directions;
    for (const Vec3& satellite : satellites) {
        directions.push_back(gnss::enuUnitVector(frame.towards(satellite)));
    }
    return gnss::dilutionOfPrecision(directions);
}

}  // namespace zev::sim
