#include "app/core/geo.hpp"
#include "engine/base/latlng.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace qov::geo;

TEST(Geo, Positions) {
    EXPECT_TRUE(samePosition(10, 20, 10.00001, 19.99999));
    EXPECT_FALSE(samePosition(10, 20, 10.00002, 20));
    EXPECT_TRUE(positionsFarApart(0, 0, 10, 0));
    EXPECT_FALSE(positionsFarApart(0, 0, 9.99, -9.99));
    // Across the 180th meridian the longitudes are compared the short way.
    EXPECT_TRUE(samePosition(-17, 179.999996, -17, -179.999996));
    EXPECT_TRUE(samePosition(-17, 180, -17, -180));
    EXPECT_FALSE(samePosition(-17, 179.99, -17, -179.99));
    EXPECT_FALSE(positionsFarApart(-16.5, 179.5, -16, -179.5));
    EXPECT_TRUE(positionsFarApart(-16.5, 175, -16, -175));
}

TEST(Geo, Bearings) {
    EXPECT_DOUBLE_EQ(planarBearingDegrees(0, 0, 0, 1), 90);
    EXPECT_DOUBLE_EQ(planarBearingDegrees(0, 0, 0, -1), 270);
    EXPECT_DOUBLE_EQ(planarBearingDegrees(3, 3, 3, 3), 0);
    EXPECT_DOUBLE_EQ(angleDifferenceDegrees(10, 350), 20);
    EXPECT_DOUBLE_EQ(angleDifferenceDegrees(350, 10), 340);
    // A true 355 with a declination of -12 (west) is 7 magnetic, not 367.
    for (const auto& [in, out] : std::vector<std::pair<double, double>>{
             {355.0 + 12.0, 7.0}, {-5.0, 355.0}, {720.0, 0.0}, {-360.0, 0.0}, {359.5, 359.5}, {-1e-17, 0.0}})
        EXPECT_DOUBLE_EQ(wrapDegrees360(in), out) << in;
    EXPECT_TRUE(std::isnan(wrapDegrees360(std::nan(""))));
}

// North is +0 whatever the way in: a -0 (a course of -0, a bearing less a
// declination of 0) would read "-0.00°".
TEST(Geo, NorthIsNeverNegativeZero) {
    for (double in : {-0.0, 0.0, -360.0, 360.0, -720.0, -1e-17}) {
        const double out = wrapDegrees360(in);
        EXPECT_EQ(out, 0.0) << in;
        EXPECT_FALSE(std::signbit(out)) << in;
    }
}

// The world fraction against the Mercator ordinate written another way,
// asinh(tan(latitude)) (pi at the projection's limit): the square's edges at
// +-LATITUDE_MAX, longitudes beyond +-180 beyond its sides, and the pixels
// at its corners.
TEST(Geo, WorldFractionAtTheLatitudeLimitAndAcrossTheAntimeridian) {
    const double kPi = 3.14159265358979323846, top = navgl::LATITUDE_MAX;
    const struct {
        double latitude, longitude, x;
    } cases[] = {
        {0, 0, 0.5},          {top, 180, 1.0},           {-top, -180, 0.0},      {top, -180, 0.0},
        {-top, 180, 1.0},     {45, 179.9999999, 1 - 0.1 / 360e6}, {-60.5, -179.5, 0.5 / 360},
        {10, 190, 370.0 / 360}, {10, -170, 10.0 / 360},   {-30, 540, 2.0},        {84.99, -0.25, 179.75 / 360},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latitude);
        SCOPED_TRACE(c.longitude);
        const auto [x, y] = mercatorWorldFraction(c.latitude, c.longitude);
        EXPECT_NEAR(x, c.x, 1e-15);
        EXPECT_NEAR(y, 0.5 - std::asinh(std::tan(c.latitude * kPi / 180)) / (2 * kPi), 1e-14);
    }
    EXPECT_NEAR(mercatorWorldFraction(top, 0).second, 0.0, 1e-15);
    EXPECT_NEAR(mercatorWorldFraction(-top, 0).second, 1.0, 1e-15);
    EXPECT_LT(mercatorWorldFraction(89.999, 0).second, -1.0); // past the limit, outside the square
    EXPECT_TRUE(std::isnan(mercatorWorldFraction(std::nan(""), 0).second));
    // A longitude past 180 joins the world's copy: 190 lies where -170 does.
    EXPECT_EQ(latLonToWorldPixel(10, 190, 3, 256), latLonToWorldPixel(10, -170, 3, 256));
    EXPECT_EQ(latLonToWorldPixel(top, -180, 0, 256), std::make_pair(0, 0));
    EXPECT_EQ(latLonToWorldPixel(top, 179.9999999, 0, 256), std::make_pair(255, 0));
    EXPECT_EQ(latLonToWorldPixel(-85, 179.9999999, 2, 512), std::make_pair(2047, 2044));
}

TEST(Geo, WorldPixelsBoxesLinesAndRectangles) {
    EXPECT_EQ(latLonToWorldPixel(0, 0, 0, 256), std::make_pair(128, 128));
    EXPECT_EQ(latLonToWorldPixel(0, 190, 1, 256).first, latLonToWorldPixel(0, -170, 1, 256).first);
    EXPECT_EQ(findPointInRelationToVector(0, 0, 1, 0, 0, 1), -1);
    EXPECT_EQ(findPointInRelationToVector(0, 0, 1, 0, 0, -1), 1);
    EXPECT_EQ(findPointInRelationToVector(0, 0, 1, 0, 5, 0), 0);
    double v = 42;
    EXPECT_FALSE(lineValueAtX(1, 0, 1, 5, 1, v, 1e-9));
    EXPECT_EQ(v, 42);
    EXPECT_TRUE(lineValueAtX(0, 0, 2, 4, 1, v, 1e-9));
    EXPECT_DOUBLE_EQ(v, 2);
    EXPECT_TRUE(rectContainsPoint(0, 0, 10, 5, 9, 4));
    EXPECT_FALSE(rectContainsPoint(0, 0, 10, 5, 10, 4));
    const Box a = boxAroundPoint(10, 45.7, 100, 100);
    const Box b = boxAroundPoint(10, 45.2, 100, 100);
    EXPECT_DOUBLE_EQ(a.east - a.west, b.east - b.west);  // same whole latitude, same factor
    const Box c = boxAroundPoint(10, 46.0, 100, 100);
    EXPECT_GT(c.east - c.west, a.east - a.west);
    EXPECT_NEAR(a.north - a.south, 2 * 0.0009043716709129512, 1e-15);
}
