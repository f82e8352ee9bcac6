#include "zevconv/postag/ecef_geodetic.h"

#include <cmath>

#include "zevconv/errors/errors.h"

namespace zev::conv {

namespace {
constexpr double kTiny = 1e-7;                       // [m]
constexpr double kLargestAxis = 12756274.0 - kTiny;  // [m]

struct SinCos {
    double sin;
    double cos;
};

// The sine and cosine of atan2(north, east), from the sides of its triangle: the same values to
// the last bits, without the cost of atan2, sin and cos. atan2(0, 0) is 0.
SinCos sinCosOf(double north, double east) {
    const double side = std::sqrt(north * north + east * east);
    return side > 0.0 ? SinCos{north / side, east / side} : SinCos{0.0, 1.0};
}

}  // namespace

void EcefToGeodetic(double x, double y, double z, double a, double b, gnss::Geodetic* out) {
    AssertThat(a > kTiny && a < kLargestAxis && b > kTiny && b < kLargestAxis);
    AssertNotNull(out);
    const double e2 = kReceiverEccentricitySquared;
    const double ep2 = (a * a - b * b) / (b * b);
    const double p = std::sqrt(x * x + y * y);
    // theta = atan2(Z a, p b), the parametric latitude; its sine and cosine (and the latitude's)
    // come from the sides of its triangle.
    const SinCos theta = sinCosOf(z * a, p * b);
    double latitude = 0.0;
    SinCos latitudeSinCos{0.0, 1.0};
    if (std::fabs(z) > kTiny) {
        const double north = z + ep2 * b * theta.sin * theta.sin * theta.sin;
        const double east = p - e2 * a * theta.cos * theta.cos * theta.cos;
        latitude = std::atan2(north, east);
        latitudeSinCos = sinCosOf(north, east);
    }
    double height = 0.0;
    if (p > kTiny) {
        height = p / latitudeSinCos.cos - gnss::primeVerticalRadius(latitudeSinCos.sin, {a, e2});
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
