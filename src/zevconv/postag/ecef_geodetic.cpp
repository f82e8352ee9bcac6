#include "zevconv/postag/ecef_geodetic.h"

#include <cmath>

#include "zevconv/errors/errors.h"

namespace zev::conv {

namespace {
constexpr double kTiny = 1e-7;                       // [m]
constexpr double kLargestAxis = 12756274.0 - kTiny;  // [m]
}  // namespace

void EcefToGeodetic(double x, double y, double z, double a, double b, gnss::Geodetic* out) {
    AssertThat(a > kTiny && a < kLargestAxis && b > kTiny && b < kLargestAxis);
    AssertNotNull(out);
    const double e2 = kReceiverEccentricitySquared;
    const double ep2 = (a * a - b * b) / (b * b);
    const double p = std::sqrt(x * x + y * y);
    // The sines and cosines of the parametric latitude theta = atan2(Z a, p b) and of the
    // latitude are taken from the sides of their triangles rather than through atan2, sin and
    // cos: the same values to the last bits or so, at a fraction of the cost of three more
    // transcendental calls per position.
    const double thetaNorth = z * a;
    const double thetaEast = p * b;
    const double thetaSide = std::sqrt(thetaNorth * thetaNorth + thetaEast * thetaEast);
    // At the centre theta = atan2(0, 0) = 0.
    const double sinTheta = thetaSide > 0.0 ? thetaNorth / thetaSide : 0.0;
    const double cosTheta = thetaSide > 0.0 ? thetaEast / thetaSide : 1.0;
    double latitude = 0.0;
    double sinLatitude = 0.0;
    double cosLatitude = 1.0;
    if (std::fabs(z) > kTiny) {
        const double north = z + ep2 * b * sinTheta * sinTheta * sinTheta;
        const double east = p - e2 * a * cosTheta * cosTheta * cosTheta;
        // Not zero: north has the sign of Z and is at least |Z| away from zero.
        const double side = std::sqrt(north * north + east * east);
        latitude = std::atan2(north, east);
        sinLatitude = north / side;
        cosLatitude = east / side;
    }
    double height = 0.0;
    if (p > kTiny) {
        const double n = a / std::sqrt(1.0 - e2 * sinLatitude * sinLatitude);
        height = p / cosLatitude - n;
    } else if (z > kTiny) {
        height = z - b;
    } else if (z < -kTiny) {
        height = -z - b;
    } else {
        height = -a;
    }
    *out = {latitude, std::atan2(y, x), height};
}

}  // namespace zev::conv
