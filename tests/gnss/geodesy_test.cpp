/*
 * Checks the geodetic-to-ECEF conversion at known WGS-84 points, and that converting to ECEF and
 * back recovers latitude, longitude and height on two ellipsoids, with the poles included.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "gnss/geodesy.h"

namespace zev::gnss {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

TEST(Geodesy, KnownPointsOnWgs84) {
    const Vec3 equator = ecefFromGeodetic({0.0, 0.0, 0.0});
    EXPECT_DOUBLE_EQ(equator[0], 6378137.0);
    const Vec3 pole = ecefFromGeodetic({90 * kDegree, 0.0, 0.0});
    EXPECT_NEAR(pole[2], 6356752.314245, 1e-6);  // the polar semi-axis b
    EXPECT_NEAR(pole[0], 0.0, 1e-6);
}

TEST(Geodesy, RoundTripsEverywhereIncludingThePoles) {
    // This ellipsoid has WGS-84's semi-major axis but a different second parameter, so the round
    // trip is also checked on an ellipsoid other than kWgs84.
    const Ellipsoid receiver{6378137.0, 0.00669438131684};
    for (const Ellipsoid& ellipsoid : {kWgs84, receiver}) {
        for (const double latitude :
             {-90.0, -89.9999, -45.0, -22.8, 0.0, 10.0, 60.0, 89.99, 90.0}) {
            // The heights run from below the ellipsoid out to 20200 km.
            for (const double height : {-100.0, 0.0, 850.0, 20200e3}) {
                const Geodetic start{latitude * kDegree, -47.1 * kDegree, height};
                const Geodetic back =
                    geodeticFromEcef(ecefFromGeodetic(start, ellipsoid), ellipsoid);
                EXPECT_NEAR(back.latitude, start.latitude, 1e-11) << latitude << " " << height;
                EXPECT_NEAR(back.height, height, 1e-4) << latitude << " " << height;
                // At ±90 degrees longitude is undefined, so only latitude and height are compared
                // there.
                if (std::abs(latitude) < 90.0) {
                    EXPECT_NEAR(back.longitude, start.longitude, 1e-11) << latitude;
                }
            }
        }
    }
}

}  // namespace
}  // namespace zev::gnss
