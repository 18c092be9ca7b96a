/*
 * Checks the distances, assist points and edge lookup of a route built point by point through its
 * editable route. Distances to the end read as NaN until they are computed, and one computation
 * stays in force when points are appended later. The edge lookup goes through a factory set for
 * the whole process: the second test installs one that makes a simple linear index, builds the
 * route's index with it, and collects the edges reported for a position.
 */
#include "app/tracks/route_assistance.hpp"

#include <gtest/gtest.h>

#include "tests/app/core/wgs84_degrees.hpp"

#include <cmath>

using namespace qov;

namespace {

// Degrees of latitude for a distance north of the equator, on the ellipsoid.
double north(double metres) { return wgs84test::northDegrees(0.0, metres); }

struct Collect : RouteEdgeQueryResult {
    std::vector<int> edges;
    void addEdge(int edgeIndex, double, double, double) override { edges.push_back(edgeIndex); }
};

// Reports every edge whose start lies within a degree of the position.
struct NearStarts : RouteEdgeIndex {
    DoubleVector lons, lats;
    void queryNear(double lon, double lat, RouteEdgeQueryResult& result) const override {
        // The last point starts no edge, so n points give n - 1 candidates; an empty or one-point
        // route gives none.
        for (int i = 0; i + 1 < lons.size(); ++i) {
            if (std::fabs(lons[i] - lon) < 1 && std::fabs(lats[i] - lat) < 1) result.addEdge(i, lons[i], lats[i], 0);
        }
    }
};

} // namespace

TEST(RouteAugmentedWithAssistance, DistancesAlongTheRoute) {
    auto a = makeRouteAugmentedWithAssistance();
    EditableRoute& r = a->editableRoute();
    r.appendPointWithName(0, 0, QStringLiteral("A"));
    r.appendPointWithName(0, north(100), QStringLiteral("B"));
    r.appendPointWithName(0, north(150), QStringLiteral("C"));
    EXPECT_TRUE(std::isnan(a->distanceToEnd(0)));
    a->computeAssistDistances();
    EXPECT_NEAR(a->distanceToEnd(0), 150, 1e-2);
    EXPECT_NEAR(a->distanceToEnd(1), 50, 1e-2);
    EXPECT_NEAR(a->distanceToEnd(2), 0, 1e-6);
    EXPECT_NEAR(a->distanceFromFirst(0), 0, 1e-6);
    EXPECT_NEAR(a->distanceFromFirst(1), 100, 1e-2);
    EXPECT_NEAR(a->distanceFromFirst(2), 150, 1e-2);
    EXPECT_TRUE(std::isnan(a->distanceToEnd(-1)));
    EXPECT_TRUE(std::isnan(a->distanceToEnd(3)));
    r.appendPointWithName(0, north(400), QStringLiteral("D"));
    a->computeAssistDistances(); // already computed: unchanged
    EXPECT_NEAR(a->distanceToEnd(0), 150, 1e-2);

    // With point 1 as the target, only the rest of the first edge counts. With point 3 the sum is
    // 80 m left to B, 50 m to C and 250 m to D, so D counts here although the stored distances
    // predate it.
    EXPECT_DOUBLE_EQ(a->distanceAlongRoute(0, north(20), 0, 1), a->distanceToNextPoint(0, north(20), 0));
    // On the WGS84 ellipsoid: a degree of latitude at the equator is
    // a (1 - e^2) pi / 180 = 110574.27 m there.
    EXPECT_NEAR(a->distanceAlongRoute(0, north(20), 0, 3), 80 + 50 + 250, 1e-2);
    EXPECT_EQ(a->nextPointIndex(2), 3);

    // 9 lies off the route, so a latitude left unwritten would fail the checks below.
    double lon1 = 9, lat1 = 9, lon2 = 9, lat2 = 9;
    a->snappedEdge(1, lon1, lat1, lon2, lat2);
    EXPECT_DOUBLE_EQ(lat1, north(100));
    EXPECT_DOUBLE_EQ(lat2, north(150));
    testing::internal::CaptureStderr();
    // Point 3 is the last of four, so the edges run from 0 to 2 and index 3 is the first one out
    // of range.
    a->snappedEdge(3, lon1, lat1, lon2, lat2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Illegal Argument Exception. Snapped edge is out of bounds.\n");
    testing::internal::CaptureStdout();
    a.reset();
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "RouteAugmentedWithAssistanceImpl::~RouteAugmentedWithAssistanceImpl()\n"),
              std::string::npos);
}

TEST(RouteAugmentedWithAssistance, AssistPointsIdentifiersAndEdgeIndex) {
    const auto a = makeRouteAugmentedWithAssistance();
    EditableRoute& r = a->editableRoute();
    for (int i = 0; i < 10; ++i) r.appendPoint(i * 0.01, 0);
    // The 99, 99 position is not kept: the waypoint takes the place of the route point it is
    // given, as the longitude 0.04 of point 4 shows.
    a->addAssistPoint(99, 99, QStringLiteral("Start, here!"), 0);
    a->addAssistPoint(99, 99, QString(), 4);
    a->addAssistPoint(99, 99, QStringLiteral("The Quick Brown Fox Jump"), 9);
    EXPECT_DOUBLE_EQ(a->routeWaypoints()->at(1)->longitude(), 0.04);
    EXPECT_EQ(a->nextWaypointPointIndex(0), 4);
    EXPECT_EQ(a->nextWaypointPointIndex(3), 4);
    // The search starts after the given point: from 4, itself a waypoint, it gives 9, and from the
    // last one -1.
    EXPECT_EQ(a->nextWaypointPointIndex(4), 9);
    EXPECT_EQ(a->nextWaypointPointIndex(9), -1);
    EXPECT_EQ(a->waypointPositionOfPoint(4), 1);
    EXPECT_EQ(a->waypointIdentifiers(), nullptr);
    a->buildWaypointIdentifiers();
    ASSERT_TRUE(a->waypointIdentifiers());
    // Spaces and punctuation are dropped, a long name is shortened, and the unnamed waypoint at
    // position 1 becomes WP1.
    EXPECT_EQ(*a->waypointIdentifiers(), (QStringList{"Starthere", "WP1", "TheQuickBrown"}));

    Collect none;
    a->buildEdgeIndex(); // no index provider installed: nothing is found
    a->findEdgesNear(0, 0, none);
    EXPECT_TRUE(none.edges.empty());
    setRouteEdgeIndexFactory([](const DoubleVector& lons, const DoubleVector& lats) {
        auto index = std::make_unique<NearStarts>();
        index->lons = lons;
        index->lats = lats;
        return std::unique_ptr<RouteEdgeIndex>(std::move(index));
    });
    a->buildEdgeIndex();
    // Clearing the factory keeps it from reaching other tests; the index already built still
    // answers the query below.
    setRouteEdgeIndexFactory(nullptr);
    Collect found;
    a->findEdgesNear(0.0, 0.0, found);
    EXPECT_EQ(found.edges.size(), 9u);
}
