#include "app/core/geodesy.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace qov::geodesy;

namespace {
// WGS84: a = 6378137 m; the quarter meridian as published by NIMA (TR8350.2).
constexpr double kDegreeOfEquatorMetres = 6378137.0 * M_PI / 180.0;
constexpr double kQuarterMeridianMetres = 10001965.729;
} // namespace

// Published values, independent of the library: the worked examples of
// Karney, "Algorithms for geodesics" (2013), and WGS84's own figures.
TEST(Geodesy, PublishedValues) {
    const Position p = destination(40, 0, 30, 10000e3);
    EXPECT_NEAR(p.latitude, 41.79331020506, 1e-9);
    EXPECT_NEAR(p.longitude, 137.84490004377, 1e-9);
    EXPECT_NEAR(inverse(40, 0, p.latitude, p.longitude).finalBearingDegrees, 149.09016931807, 1e-8);

    const Geodesic nearlyAntipodal = inverse(-30, 0, 29.9, 179.8);
    EXPECT_NEAR(nearlyAntipodal.distanceMetres, 19989832.82761, 1e-4);
    EXPECT_NEAR(nearlyAntipodal.initialBearingDegrees, 161.890524736, 1e-8);
    EXPECT_NEAR(nearlyAntipodal.finalBearingDegrees, 18.090737246, 1e-8);

    EXPECT_NEAR(distanceMetres(0, 0, 0, 1), kDegreeOfEquatorMetres, 1e-6);
    EXPECT_NEAR(distanceMetres(0, 10, 90, 10), kQuarterMeridianMetres, 1e-3);
}

TEST(Geodesy, TheShortWayAcrossTheDateLine) {
    struct Case {
        double lat1, lon1, lat2, lon2;
    };
    // The same pair of positions written with longitudes either side of 180.
    for (const Case& c : {Case{0, 179.5, 0, -179.5}, Case{0, 179.5, 0, 180.5}, Case{0, -180.5, 0, -179.5}}) {
        const Geodesic g = inverse(c.lat1, c.lon1, c.lat2, c.lon2);
        EXPECT_NEAR(g.distanceMetres, kDegreeOfEquatorMetres, 1e-6);
        EXPECT_NEAR(g.initialBearingDegrees, 90, 1e-9);
    }
    EXPECT_NEAR(bearingDegrees(0, -179.5, 0, 179.5), 270, 1e-9);
    EXPECT_NEAR(destination(0, 179.5, 90, kDegreeOfEquatorMetres).longitude, -179.5, 1e-9);
    EXPECT_DOUBLE_EQ(unwrapLongitude(-179.5, 179.5), 180.5);
    EXPECT_DOUBLE_EQ(unwrapLongitude(179.5, -179.5), -180.5);
    EXPECT_DOUBLE_EQ(unwrapLongitude(10, 20), 10);
    // Normalised to [-180, 180): the 180th meridian is -180 from either side.
    const double normal[][2] = {{180, -180}, {-180, -180}, {180.5, -179.5}, {-180.5, 179.5}, {540.25, -179.75},
                                {359.75, -0.25}, {-0.0, 0}, {12.5, 12.5}};
    for (const auto& c : normal) EXPECT_DOUBLE_EQ(normalLongitude(c[0]), c[1]) << c[0];
    EXPECT_TRUE(std::isnan(normalLongitude(std::nan(""))));
}

// Due north from the 180th meridian written as 180 to it written as -180:
// every bearing is north as +0, not -0.
TEST(Geodesy, DueNorthAcrossTheDateLineIsPlusZero) {
    const Geodesic g = inverse(54.5, 180, 54.6, -180);
    const double bearings[] = {g.initialBearingDegrees, g.finalBearingDegrees, bearingDegrees(54.5, 180, 54.6, -180),
                               rhumbInverse(54.5, 180, 54.6, -180).bearingDegrees};
    for (double b : bearings) {
        EXPECT_EQ(b, 0.0);
        EXPECT_FALSE(std::signbit(b));
    }
}

TEST(Geodesy, RhumbLines) {
    // Due east along a parallel the rhumb bearing is 90 and its length the
    // parallel's arc: a cos(phi) / sqrt(1 - e^2 sin^2 phi) per radian.
    const double e2 = 0.00669437999014;
    const double phi = 60 * M_PI / 180;
    const double arc = 6378137.0 * std::cos(phi) / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi)) * M_PI / 180;
    const Rhumb r = rhumbInverse(60, 179.5, 60, -179.5);
    EXPECT_NEAR(r.bearingDegrees, 90, 1e-9);
    EXPECT_NEAR(r.distanceMetres, arc, 1e-6);
    const Position back = rhumbDestination(60, 179.5, 90, arc);
    EXPECT_NEAR(back.latitude, 60, 1e-9);
    EXPECT_NEAR(back.longitude, -179.5, 1e-9);
}

TEST(Geodesy, FootOnALeg) {
    // Along the equator the foot is straight below the position and the
    // cross-track distance a meridian arc: both known in closed form.
    const LegFoot f = footOnLeg(0, 179, 0, -179, 0.01, 179.5);
    EXPECT_NEAR(f.legLengthMetres, 2 * kDegreeOfEquatorMetres, 1e-6);
    EXPECT_NEAR(f.alongMetres, kDegreeOfEquatorMetres / 2, 1e-5);
    EXPECT_NEAR(f.foot.latitude, 0, 1e-11);
    EXPECT_NEAR(f.foot.longitude, 179.5, 1e-11);
    EXPECT_NEAR(f.crossTrackMetres, -distanceMetres(0, 179.5, 0.01, 179.5), 1e-6); // north of eastward: left
    EXPECT_NEAR(f.legBearingDegrees, 90, 1e-9);

    const LegFoot right = footOnLeg(0, 179, 0, -179, -0.01, -179.5);
    EXPECT_GT(right.crossTrackMetres, 0);
    EXPECT_NEAR(right.alongMetres, 1.5 * kDegreeOfEquatorMetres, 1e-5);

    // Beyond the end: the nearest point is the end itself.
    const Nearest past = nearestOnLeg(0, 179, 0, -179, 0, -178);
    EXPECT_DOUBLE_EQ(past.point.longitude, -179);
    EXPECT_DOUBLE_EQ(past.alongMetres, 2 * kDegreeOfEquatorMetres);
    EXPECT_NEAR(past.distanceMetres, kDegreeOfEquatorMetres, 1e-6);

    // A leg of no length, and NaN.
    EXPECT_DOUBLE_EQ(nearestOnLeg(5, 5, 5, 5, 6, 5).point.latitude, 5);
    EXPECT_TRUE(std::isnan(footOnLeg(NAN, 0, 1, 1, 0, 0).crossTrackMetres));
}
