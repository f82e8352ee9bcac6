#include "sim/synth/geometry.h"

#include <cmath>

#include "format/gps.h"

namespace zev::sim {
namespace {

// Rows: east, north, up unit vectors at a geodetic position.
std::array<Vec3, 3> enuAxes(double lat, double lon) {
    const double sl = std::sin(lat), cl = std::cos(lat);
    const double so = std::sin(lon), co = std::cos(lon);
    return {{{-so, co, 0.0}, {-sl * co, -sl * so, cl}, {cl * co, cl * so, sl}}};
}

// Unit vector from `observer` towards `target` in the east, north, up axes.
Vec3 enuDirection(const std::array<Vec3, 3>& axes, const Vec3& observer, const Vec3& target) {
    const Vec3 d{target[0] - observer[0], target[1] - observer[1], target[2] - observer[2]};
    const double length = norm(d);
    Vec3 enu{};
    for (int k = 0; k < 3; ++k) {
        enu[k] = (d[0] * axes[k][0] + d[1] * axes[k][1] + d[2] * axes[k][2]) / length;
    }
    return enu;
}

std::array<Vec3, 3> enuAxesAt(const Vec3& observer) {
    const Geodetic g = geodeticFromEcef(observer);
    return enuAxes(g.latitude, g.longitude);
}

// Inverts a symmetric positive definite 4x4 matrix in place by Gauss-Jordan; false when singular.
bool invert(std::array<std::array<double, 4>, 4>& m) {
    std::array<std::array<double, 4>, 4> inverse{};
    for (int i = 0; i < 4; ++i) {
        inverse[i][i] = 1;
    }
    for (int c = 0; c < 4; ++c) {
        const double pivot = m[c][c];
        if (std::fabs(pivot) < 1e-12) {
            return false;
        }
        for (int j = 0; j < 4; ++j) {
            m[c][j] /= pivot;
            inverse[c][j] /= pivot;
        }
        for (int i = 0; i < 4; ++i) {
            if (i == c) {
                continue;
            }
            const double f = m[i][c];
            for (int j = 0; j < 4; ++j) {
                m[i][j] -= f * m[c][j];
                inverse[i][j] -= f * inverse[c][j];
            }
        }
    }
    m = inverse;
    return true;
}

}  // namespace

double norm(const Vec3& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

double distance(const Vec3& a, const Vec3& b) {
    return norm({a[0] - b[0], a[1] - b[1], a[2] - b[2]});
}

Vec3 ecefFromEnu(const Geodetic& origin, const Vec3& enu) {
    const Vec3 base = ecefFromGeodetic(origin);
    const auto axes = enuAxes(origin.latitude, origin.longitude);
    Vec3 r = base;
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) {
            r[i] += enu[k] * axes[k][i];
        }
    }
    return r;
}

Vec3 localUp(const Vec3& observer) {
    const Geodetic g = geodeticFromEcef(observer);
    return enuAxes(g.latitude, g.longitude)[2];
}

double elevation(const Vec3& observer, const Vec3& up, const Vec3& target) {
    const Vec3 d{target[0] - observer[0], target[1] - observer[1], target[2] - observer[2]};
    return std::asin((d[0] * up[0] + d[1] * up[1] + d[2] * up[2]) / norm(d));
}

double azimuth(const Vec3& observer, const Vec3& target) {
    const Vec3 enu = enuDirection(enuAxesAt(observer), observer, target);
    // Folded into [0, 2 pi): a hair west of north would otherwise round to 2 pi.
    return std::fmod(std::atan2(enu[0], enu[1]) + 2 * gps::kPi, 2 * gps::kPi);
}

std::optional<Dop> dilutionOfPrecision(const Vec3& observer, std::span<const Vec3> satellites) {
    if (satellites.size() < 4) {
        return std::nullopt;
    }
    const auto axes = enuAxesAt(observer);
    std::array<std::array<double, 4>, 4> normal{};
    for (const Vec3& satellite : satellites) {
        const Vec3 e = enuDirection(axes, observer, satellite);
        const std::array<double, 4> row{-e[0], -e[1], -e[2], 1.0};
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                normal[i][j] += row[i] * row[j];
            }
        }
    }
    if (!invert(normal)) {
        return std::nullopt;
    }
    const double east = normal[0][0], north = normal[1][1], up = normal[2][2];
    return Dop{.gdop = std::sqrt(east + north + up + normal[3][3]),
               .pdop = std::sqrt(east + north + up),
               .hdop = std::sqrt(east + north),
               .vdop = std::sqrt(up)};
}

}  // namespace zev::sim
