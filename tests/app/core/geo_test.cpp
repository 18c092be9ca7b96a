#include "app/core/geo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace qov::geo;

TEST(Geo, DistancesAndPositions) {
    EXPECT_NEAR(distanceMetres(0, 0, 0, 1), 111195.18, 1e-6);
    EXPECT_NEAR(distanceMetres(60, 0, 60, 1), 111195.18 / 2, 5);
    EXPECT_TRUE(samePosition(10, 20, 10.00001, 19.99999));
    EXPECT_FALSE(samePosition(10, 20, 10.00002, 20));
    EXPECT_TRUE(positionsFarApart(0, 0, 10, 0));
    EXPECT_FALSE(positionsFarApart(0, 0, 9.99, -9.99));
}

TEST(Geo, NearestPointOfASegment) {
    const NearestPoint beyond = nearestPointOnSegment(0, 0, 0, 1, 0, 2);  // past the end
    EXPECT_DOUBLE_EQ(beyond.longitude, 1);
    // A degree of the equator on the WGS84 ellipsoid: a * pi / 180.
    EXPECT_NEAR(beyond.distanceMetres, 6378137.0 * M_PI / 180.0, 1e-6);
    const NearestPoint start = nearestPointOnSegment(5, 5, 5, 5, 6, 5);  // zero length
    EXPECT_DOUBLE_EQ(start.latitude, 5);
    EXPECT_DOUBLE_EQ(start.longitude, 5);
    const NearestPoint mid = nearestPointOnSegment(0, 0, 0, 2, 1, 1);
    EXPECT_DOUBLE_EQ(mid.longitude, 1);
    EXPECT_DOUBLE_EQ(mid.latitude, 0);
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
    EXPECT_NEAR(mercatorBearingDegrees(50, 0, 51, 0), 0, 1e-3);   // north
    EXPECT_NEAR(mercatorBearingDegrees(50, 0, 50, 1), 90, 1e-3);  // east
    EXPECT_NEAR(mercatorBearingDegrees(50, 0, 49, 0), 180, 1e-3);
    EXPECT_NEAR(mercatorBearingDegrees(50, 1, 50, 0), 270, 1e-3);
    EXPECT_DOUBLE_EQ(mercatorBearingDegrees(50, 1, 50, 1), 0);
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
