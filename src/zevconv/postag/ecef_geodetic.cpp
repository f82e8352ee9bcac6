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
    const double theta = std::atan2(z * a, p * b);
    const double sinTheta = std::sin(theta);
    const double cosTheta = std::cos(theta);
    const double latitude = std::fabs(z) <= kTiny
                                ? 0.0
                                : std::atan2(z + ep2 * b * sinTheta * sinTheta * sinTheta,
                                             p - e2 * a * cosTheta * cosTheta * cosTheta);
    double height = 0.0;
    if (p > kTiny) {
        const double sinLatitude = std::sin(latitude);
        const double n = a / std::sqrt(1.0 - e2 * sinLatitude * sinLatitude);
        height = p / std::cos(latitude) - n;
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
