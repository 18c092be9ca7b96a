// Cross-track error, distance to go and the nearest point of a leg against
// an independent geodesic solver: legs of every bearing at the equator,
// 54.5 and 70 degrees, short and long, the boat on either side; the ends of
// a leg; and guidance itself on a 125.7-degree leg at 54.5 degrees north.

#include "app/core/geodesy.hpp"
#include "app/guidance/route_assist.hpp"
#include "tests/app/guidance/geodesic_oracle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qov;
namespace oracle = geodesicoracle;

std::string where(double lat, double bearing, double length, double off) {
    std::ostringstream s;
    s << "latitude " << lat << ", leg " << bearing << " degrees " << length << " m long, boat " << off << " m off";
    return s.str();
}

// The boat `off` metres beside the middle of a leg (positive: right of it),
// the foot at the given latitude; every distance here comes from the solver.
struct Leg {
    oracle::Position a, b, foot, boat; // a.azimuth points away from the leg, b.azimuth along it
    Leg(double lat, double bearing, double length, double off, double fraction = 0.4) {
        foot = {lat, 10.3, bearing};
        a = oracle::destination(lat, 10.3, bearing + 180, fraction * length);
        b = oracle::destination(lat, 10.3, bearing, (1 - fraction) * length);
        boat = oracle::destination(lat, 10.3, bearing + (off > 0 ? 90 : -90), std::fabs(off));
    }
};

TEST(CrossTrack, WithinOnePercentOfTheGeodesicOnLegsOfEveryBearing) {
    int cases = 0;
    for (const double lat : {0.0, 54.5, 70.0, -54.5})
        for (double bearing = 0; bearing < 360; bearing += 15)
            for (const double length : {1500.0, 40000.0})
                for (const double off : {25.0, -25.0, 45.0, -45.0}) {
                    const Leg leg(lat, bearing, length, off);
                    const std::string at = where(lat, bearing, length, off);
                    // The solver's own search agrees with the construction.
                    const oracle::Foot truth = oracle::nearestOnLeg(leg.a.latitude, leg.a.longitude, leg.b.latitude,
                                                                    leg.b.longitude, leg.boat.latitude,
                                                                    leg.boat.longitude);
                    ASSERT_NEAR(truth.distanceMetres, std::fabs(off), 1e-3) << at;

                    const geodesy::Nearest p = geodesy::nearestOnLeg(leg.a.latitude, leg.a.longitude, leg.b.latitude,
                                                                           leg.b.longitude, leg.boat.latitude,
                                                                           leg.boat.longitude);
                    EXPECT_NEAR(p.distanceMetres, std::fabs(off), 0.01 * std::fabs(off)) << at;
                    // The foot where the solver has it, so that the distance
                    // along the leg is right too.
                    EXPECT_LT(oracle::distance(p.point.latitude, p.point.longitude, leg.foot.latitude, leg.foot.longitude),
                              0.01 * std::fabs(off))
                        << at;
                    // The distance to go from the boat to the leg's end.
                    const double toGo = oracle::distance(leg.boat.latitude, leg.boat.longitude, leg.b.latitude,
                                                         leg.b.longitude);
                    EXPECT_NEAR(geodesy::distanceMetres(leg.boat.latitude, leg.boat.longitude, leg.b.latitude,
                                                             leg.b.longitude),
                                toGo, 1e-5 * toGo)
                        << at;
                    ++cases;
                }
    EXPECT_EQ(cases, 4 * 24 * 2 * 4);
}

TEST(CrossTrack, EndsOfALegAndPositionsThatAreNot) {
    struct Case {
        double lat, bearing, length;
        double beyond; // metres past the end (negative: before the start)
    } cases[] = {{54.5, 125.7, 3000, 30}, {54.5, 125.7, 3000, -30}, {0, 90, 500, 2000}, {70, 200, 8000, -400},
                 {-33.9, 350, 1200, 5}};
    for (const Case& c : cases) {
        const Leg leg(c.lat, c.bearing, c.length, 0, 0.0);
        const oracle::Position end = c.beyond > 0 ? leg.b : leg.a;
        const oracle::Position past =
            c.beyond > 0 ? oracle::destination(leg.b.latitude, leg.b.longitude, leg.b.azimuth, c.beyond)
                         : oracle::destination(leg.a.latitude, leg.a.longitude, leg.a.azimuth, -c.beyond);
        const geodesy::Nearest p = geodesy::nearestOnLeg(leg.a.latitude, leg.a.longitude, leg.b.latitude,
                                                               leg.b.longitude, past.latitude, past.longitude);
        const std::string at = where(c.lat, c.bearing, c.length, c.beyond);
        EXPECT_DOUBLE_EQ(p.point.latitude, end.latitude) << at;
        EXPECT_DOUBLE_EQ(p.point.longitude, end.longitude) << at;
        EXPECT_NEAR(p.distanceMetres, std::fabs(c.beyond), 1e-5 * std::fabs(c.beyond)) << at;
    }
    // A leg of no length: its start.
    const geodesy::Nearest none = geodesy::nearestOnLeg(54.5, 10.3, 54.5, 10.3, 54.5001, 10.3);
    EXPECT_DOUBLE_EQ(none.point.latitude, 54.5);
    EXPECT_NEAR(none.distanceMetres, oracle::distance(54.5, 10.3, 54.5001, 10.3), 1e-6);
    // A leg across 180 degrees stays the short leg.
    const geodesy::Nearest dateLine = geodesy::nearestOnLeg(-17, 179.99, -17, -179.99, -17.0002, 180.0);
    EXPECT_NEAR(dateLine.distanceMetres, oracle::nearestOnLeg(-17, 179.99, -17, -179.99, -17.0002, 180).distanceMetres, 0.01);
    EXPECT_NEAR(std::fabs(dateLine.point.longitude), 180.0, 1e-6);
    // Not a position: not a number, no crash.
    EXPECT_TRUE(std::isnan(geodesy::nearestOnLeg(54.5, 10.3, 54.6, 10.3, NAN, 10.3).distanceMetres));
    EXPECT_TRUE(std::isnan(geodesy::distanceMetres(54.5, NAN, 54.6, 10.3)));
}

TEST(CrossTrack, EllipsoidDistanceIsTheGeodesicOne) {
    for (const double lat : {0.0, 54.5, 70.0, -45.0, 89.0})
        for (double bearing = 0; bearing < 360; bearing += 30)
            for (const double metres : {10.0, 1000.0, 100000.0, 1000000.0}) {
                const oracle::Position to = oracle::destination(lat, 10.3, bearing, metres);
                EXPECT_NEAR(geodesy::distanceMetres(lat, 10.3, to.latitude, to.longitude), metres, 1e-6 * metres)
                    << where(lat, bearing, metres, 0);
            }
}

struct Heard : RouteAssistListener {
    double crossTrackMetres = NAN, toGo = NAN;
    char steer = '?';
    int forward = 0;
    void goingForward(int, int, int, double d, long long, double) override {
        ++forward;
        toGo = d;
    }
    void goingBackward(int, int, int, double, long long, double) override {}
    void offRoute(double, double) override {}
    void signalLost() override {}
    void crossTrack(double metres, char side) override {
        crossTrackMetres = metres;
        steer = side;
    }
};

struct Autopilot : SendToAutoPilot {
    std::vector<AutopilotSteering> sent;
    void sendSteering(const AutopilotSteering& s) override { sent.push_back(s); }
    void sendWaypoint(double, double, const QString&) override {}
};

// The boat 25.0 m off a 125.7-degree leg at 54.5 N (it read "XTE 88 feet",
// 26.8 m, and 0.014 NM to the autopilot): guidance tells 25 m, steers back
// to the leg and counts the distance to go on the ellipsoid.
TEST(CrossTrack, GuidanceOnADiagonalLegAtFiftyFourAndAHalfNorth) {
    for (const double off : {25.0, -25.0}) {
        installRouteEdgeIndex();
        const Leg leg(54.5, 125.7, 4500, off, 0.3);
        auto route = makeRouteAugmentedWithAssistance();
        route->editableRoute().appendPointWithName(leg.a.longitude, leg.a.latitude, QStringLiteral("A"));
        route->editableRoute().appendPointWithName(leg.b.longitude, leg.b.latitude, QStringLiteral("B"));
        route->buildEdgeIndex();
        route->computeAssistDistances();
        route->buildWaypointIdentifiers();
        Heard heard;
        auto autopilot = std::make_shared<Autopilot>();
        RouteAssistEnvironment env;
        int64_t now = 1'000'000;
        env.nowMilliseconds = [&now] { return now; };
        env.hasAutopilot = true;
        env.autopilot = autopilot;
        RouteAssistTracker tracker(route, env, heard);
        tracker.processFix(leg.boat.longitude, leg.boat.latitude, 3.0, false, 125.7);
        ASSERT_EQ(heard.forward, 1) << off;
        EXPECT_NEAR(heard.crossTrackMetres, 25.0, 0.25) << off;
        EXPECT_EQ(heard.steer, off > 0 ? 'L' : 'R') << "right of the leg steers left";
        EXPECT_NEAR(heard.toGo, oracle::distance(leg.boat.latitude, leg.boat.longitude, leg.b.latitude, leg.b.longitude),
                    0.5)
            << off;
        ASSERT_EQ(autopilot->sent.size(), 1u);
        EXPECT_DOUBLE_EQ(autopilot->sent[0].crossTrackNauticalMiles, 0.013) << "25.0 m is 0.0135 NM";
        setRouteEdgeIndexFactory(nullptr);
    }
}

} // namespace
