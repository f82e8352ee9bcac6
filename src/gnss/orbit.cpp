/*
 * Turns a broadcast ephemeris into a satellite's ECEF position and clock offset, then describes
 * satellites as a receiver sees them and rates the geometry of a set of directions. satelliteAt
 * needs only the ephemeris and a time of week. LocalFrame computes the receiver's east-north-up
 * axes once, so towards() only rotates each difference vector, and lookAngles is a one-shot
 * wrapper over it. enuUnitVector turns those angles back into unit vectors, the form
 * dilutionOfPrecision takes.
 */
#include "gnss/orbit.h"

#include <array>
#include <cmath>
#include <utility>

#include "format/gps.h"

namespace zev::gnss {
namespace {

// Half a week: a time difference beyond it is taken to cross a week boundary and is moved by one
// whole week.
constexpr int kHalfWeek = gps::kSecondsPerWeek / 2;

}  // namespace

SatelliteState satelliteAt(const nav::Ephemeris& eph, double timeOfWeek) {
    const double a = eph.sqrtA * eph.sqrtA;
    double tk = timeOfWeek - eph.toe;
    // Example with a 604800-second week: toe 604000 and timeOfWeek 800, just after the rollover,
    // give tk = -603200. That is below -302400, so a week is added and tk becomes 1600 s.
    if (tk > kHalfWeek) {
        tk -= gps::kSecondsPerWeek;
    } else if (tk < -kHalfWeek) {
        tk += gps::kSecondsPerWeek;
    }
    // Mean motion from Kepler's third law, corrected by the broadcast deltaN.
    const double n = std::sqrt(gps::kEarthGM / (a * a * a)) + eph.deltaN;
    const double m = eph.m0 + n * tk;
    // Newton iteration on Kepler's equation E - e sin E = M, starting from E = M. It stops once a
    // step falls below 1e-14 rad or after 30 rounds, whichever comes first, and keeps the last
    // estimate.
    double e = m;
    for (int i = 0; i < 30; ++i) {
        const double step = (e - eph.e * std::sin(e) - m) / (1.0 - eph.e * std::cos(e));
        e -= step;
        if (std::fabs(step) < 1e-14) {
            break;
        }
    }
    const double sinE = std::sin(e), cosE = std::cos(e);
    // atan2 puts the true anomaly in the right quadrant for any eccentric anomaly.
    const double nu = std::atan2(std::sqrt(1.0 - eph.e * eph.e) * sinE, cosE - eph.e);
    const double phi = nu + eph.omega;
    // The sine and cosine of twice the argument of latitude feed all six harmonic corrections to
    // u, r and i.
    const double sin2 = std::sin(2.0 * phi), cos2 = std::cos(2.0 * phi);
    const double u = phi + eph.cus * sin2 + eph.cuc * cos2;
    const double r = a * (1.0 - eph.e * cosE) + eph.crs * sin2 + eph.crc * cos2;
    const double i = eph.i0 + eph.idot * tk + eph.cis * sin2 + eph.cic * cos2;
    const double x = r * std::cos(u), y = r * std::sin(u);
    // Longitude of the ascending node in the Earth-fixed frame: the node rate less Earth's
    // rotation over tk, minus Earth's rotation from the week start to toe.
    const double node = eph.omega0 + (eph.omegaDot - gps::kEarthRotationRate) * tk -
                        gps::kEarthRotationRate * eph.toe;
    const double cosNode = std::cos(node), sinNode = std::sin(node), cosI = std::cos(i);

    // The clock polynomial runs from toc, not toe, and is wrapped across the week the same way as
    // tk.
    double dt = timeOfWeek - eph.toc;
    if (dt > kHalfWeek) {
        dt -= gps::kSecondsPerWeek;
    } else if (dt < -kHalfWeek) {
        dt += gps::kSecondsPerWeek;
    }
    // Relativistic clock term from eccentricity, sqrt(A) and sin E; it vanishes on a circular
    // orbit.
    const double relativistic = gps::kRelativisticF * eph.e * eph.sqrtA * sinE;
    // Rotates the orbital-plane point (x, y) by inclination and node into ECEF.
    return {{x * cosNode - y * cosI * sinNode, x * sinNode + y * cosI * cosNode, y * std::sin(i)},
            eph.af0 + eph.af1 * dt + eph.af2 * dt * dt + relativistic};
}

LocalFrame::LocalFrame(const Vec3& receiver)
    : m_origin(receiver), m_axes(enuAxes(geodeticFromEcef(receiver))) {}

// Projects the receiver-to-satellite vector onto each stored axis. Index 0 is then east, 1 north
// and 2 up, as the azimuth and elevation below read them.
LookAngles LocalFrame::towards(const Vec3& satellite) const {
    const Vec3 d{satellite[0] - m_origin[0], satellite[1] - m_origin[1],
                 satellite[2] - m_origin[2]};
    Vec3 enu{};
    for (std::size_t k = 0; k < 3; ++k) {
        enu[k] = m_axes[k][0] * d[0] + m_axes[k][1] * d[1] + m_axes[k][2] * d[2];
    }
    // Folded into [0, 2 pi): a hair west of north would otherwise read 2 pi.
    const double azimuth = std::fmod(std::atan2(enu[0], enu[1]) + 2.0 * gps::kPi, 2.0 * gps::kPi);
    // Elevation is the angle between the up component and the horizontal distance, so it lies in
    // [-pi/2, pi/2]; a negative value is below the horizon.
    return {std::atan2(enu[2], std::hypot(enu[0], enu[1])), azimuth};
}

LookAngles lookAngles(const Vec3& receiver, const Vec3& satellite) {
    // Builds the frame for one satellite; for many satellites seen from one receiver, keeping a
    // LocalFrame saves rebuilding the axes.
    return LocalFrame(receiver).towards(satellite);
}

Vec3 enuUnitVector(const LookAngles& angles) {
    const double horizontal = std::cos(angles.elevation);
    return {horizontal * std::sin(angles.azimuth), horizontal * std::cos(angles.azimuth),
            std::sin(angles.elevation)};
}

// Each direction adds the outer product of its row (-e, -n, -u, 1) to a 4x4 normal matrix, and
// columns 4 to 7 start as the identity. Full reduction leaves the inverse there, whose diagonal
// holds the east, north, up and clock variance factors.
std::optional<Dop> dilutionOfPrecision(std::span<const Vec3> directions) {
    // Four unknowns (three position coordinates and the clock) need at least four satellites.
    if (directions.size() < 4) {
        return std::nullopt;
    }
    // Normal matrix of the rows (-e, -n, -u, 1), inverted by Gauss-Jordan with partial pivoting.
    using Matrix = std::array<std::array<double, 8>, 4>;
    Matrix m{};
    for (const Vec3& d : directions) {
        const std::array<double, 4> row{-d[0], -d[1], -d[2], 1.0};
        for (std::size_t i = 0; i < 4; ++i) {
            for (std::size_t j = 0; j < 4; ++j) {
                m[i][j] += row[i] * row[j];
            }
        }
    }
    for (std::size_t i = 0; i < 4; ++i) {
        m[i][4 + i] = 1.0;
    }
    for (std::size_t col = 0; col < 4; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < 4; ++r) {
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) {
                pivot = r;
            }
        }
        // Directions all in one cone or plane leave the clock and position inseparable.
        if (std::fabs(m[pivot][col]) < 1e-9) {
            return std::nullopt;
        }
        // The largest entry of the column becomes the divisor, which keeps the rounding error of
        // the division small.
        std::swap(m[col], m[pivot]);
        const double scale = m[col][col];
        for (double& v : m[col]) {
            v /= scale;
        }
        // Clears the column from every other row, above as well as below, so the left half ends as
        // the identity and not merely triangular.
        for (std::size_t r = 0; r < 4; ++r) {
            if (r != col) {
                const double factor = m[r][col];
                for (std::size_t c = 0; c < 8; ++c) {
                    m[r][c] -= factor * m[col][c];
                }
            }
        }
    }
    const double east = m[0][4], north = m[1][5], up = m[2][6], clock = m[3][7];
    return Dop{.gdop = std::sqrt(east + north + up + clock),
               .pdop = std::sqrt(east + north + up),
               .hdop = std::sqrt(east + north),
               .vdop = std::sqrt(up)};
}

}  // namespace zev::gnss
