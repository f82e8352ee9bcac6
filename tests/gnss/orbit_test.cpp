#include "gnss/orbit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "format/gps.h"

namespace zev::gnss {
namespace {

constexpr double kDegree = gps::kPi / 180.0;

// A satellite placed along a known east-north-up direction from the receiver reads back as it.
TEST(LookAngles, RecoverTheDirectionASatelliteWasPlacedIn) {
    const Geodetic site{.latitude = -22.8 * kDegree, .longitude = -47.1 * kDegree, .height = 640};
    const Vec3 receiver = ecefFromGeodetic(site);
    const auto axes = enuAxes(site);
    struct Case {
        double elevationDeg, azimuthDeg;
    };
    for (const Case c :
         {Case{90, 0}, Case{10, 0}, Case{45, 90}, Case{5, 180}, Case{30, 301.5}, Case{-5, 270}}) {
        const Vec3 enu = enuUnitVector({c.elevationDeg * kDegree, c.azimuthDeg * kDegree});
        Vec3 satellite = receiver;
        for (std::size_t k = 0; k < 3; ++k) {
            for (std::size_t i = 0; i < 3; ++i) {
                satellite[i] += 2.2e7 * enu[k] * axes[k][i];
            }
        }
        const LookAngles seen = lookAngles(receiver, satellite);
        EXPECT_NEAR(seen.elevation / kDegree, c.elevationDeg, 1e-9);
        if (c.elevationDeg < 90) {
            EXPECT_NEAR(std::remainder(seen.azimuth / kDegree - c.azimuthDeg, 360.0), 0.0, 1e-9);
        }
    }
}

// Four satellites, one at the zenith and three at the horizon 120 degrees apart: the normal matrix
// is diagonal but for the up/clock pair, so every figure has a closed form.
TEST(Dop, OfASymmetricGeometryHasItsClosedForm) {
    std::vector<Vec3> directions{enuUnitVector({90 * kDegree, 0})};
    for (double az : {0.0, 120.0, 240.0}) {
        directions.push_back(enuUnitVector({0, az * kDegree}));
    }
    const auto dop = dilutionOfPrecision(directions);
    ASSERT_TRUE(dop);
    // East and north: 1.5 each in the normal matrix; up and clock: [[1, -1], [-1, 4]].
    const double east = 1 / 1.5, up = 4.0 / 3.0, clock = 1.0 / 3.0;
    EXPECT_NEAR(dop->hdop, std::sqrt(2 * east), 1e-12);
    EXPECT_NEAR(dop->vdop, std::sqrt(up), 1e-12);
    EXPECT_NEAR(dop->pdop, std::sqrt(2 * east + up), 1e-12);
    EXPECT_NEAR(dop->gdop, std::sqrt(2 * east + up + clock), 1e-12);
}

TEST(Dop, NeedsFourSatellitesInAnOpenGeometry) {
    const std::vector<Vec3> three{enuUnitVector({90 * kDegree, 0}), enuUnitVector({0, 0}),
                                  enuUnitVector({0, 2})};
    EXPECT_FALSE(dilutionOfPrecision(three));
    // Four satellites all at one elevation: up and clock cannot be told apart.
    std::vector<Vec3> cone;
    for (double az : {0.0, 90.0, 180.0, 270.0}) {
        cone.push_back(enuUnitVector({30 * kDegree, az * kDegree}));
    }
    EXPECT_FALSE(dilutionOfPrecision(cone));
}

}  // namespace
}  // namespace zev::gnss
