// The index over route edges: the nearest candidates of a position, their
// order and snap points, the search box and the bounded list.

#include "app/guidance/route_edge_index.hpp"

#include "app/core/geodesy.hpp"
#include "tests/app/guidance/geodesic_oracle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using qov::DoubleVector;
using qov::NearestEdgeList;
using qov::RouteEdgeRtree;

DoubleVector vec(std::initializer_list<double> v) {
    DoubleVector out;
    for (double x : v) out.append(x);
    return out;
}

constexpr double kMetresPerDegree = 111195.18;

TEST(NearestEdgeList, KeepsTheNearestInOrderAndDropsTheFarthest) {
    NearestEdgeList list(3);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.edgeId(0), -1);
    EXPECT_EQ(list.distance(2), std::numeric_limits<double>::max());
    EXPECT_TRUE(std::isnan(list.snapLongitude(1)));
    list.insert(7, 30, 1, 2);
    list.insert(8, 10, 3, 4);
    list.insert(9, 30, 5, 6); // as near as 7: goes after it
    list.insert(10, 5, 7, 8); // the farthest (9) falls off
    list.insert(11, 40, 9, 9); // farther than all three: not kept
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.edgeId(0), 10);
    EXPECT_EQ(list.edgeId(1), 8);
    EXPECT_EQ(list.edgeId(2), 7);
    EXPECT_EQ(list.snapLongitude(1), 3);
    EXPECT_EQ(list.snapLatitude(1), 4);
    list.reset();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.edgeId(0), -1);
}

// A zig-zag of eight short edges all within a few metres of one point: the
// query finds all of them and keeps the six nearest, nearest first.
TEST(RouteEdgeRtree, KeepsTheSixNearestOfManyCandidates) {
    const double lat0 = 50.0, lon0 = -1.0;
    DoubleVector lons, lats;
    // Points on alternate sides of the query point, each pair closer.
    for (int k = 0; k < 9; ++k) {
        const double side = (k % 2 == 0) ? 1.0 : -1.0;
        lons.append(lon0 + side * (0.0001 + 0.00002 * k));
        lats.append(lat0 + 0.00002 * (k - 4) + 0.00001 * (k + 1));
    }
    auto tree = RouteEdgeRtree::create(lons, lats);
    NearestEdgeList list(6);
    tree->findNearestEdges(lon0, lat0, list);
    ASSERT_EQ(list.count(), 6);
    // Brute force over every edge gives the expected six.
    std::vector<std::pair<double, int>> all;
    for (int k = 0; k + 1 < lons.size(); ++k) {
        auto p = qov::geodesy::nearestOnLeg(lats[k], lons[k], lats[k + 1], lons[k + 1], lat0, lon0);
        all.emplace_back(p.distanceMetres, k);
    }
    std::stable_sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list.edgeId(i), all[size_t(i)].second) << i;
        EXPECT_NEAR(list.distance(i), all[size_t(i)].first, 1e-9) << i;
        if (i > 0) {
            EXPECT_LE(list.distance(i - 1), list.distance(i));
        }
    }
}

TEST(RouteEdgeRtree, EdgeCasesOfTheQuery) {
    NearestEdgeList list(6);
    // 0 and 1 points: no edges.
    for (auto n : {0, 1}) {
        DoubleVector lons, lats;
        for (int k = 0; k < n; ++k) {
            lons.append(10);
            lats.append(50);
        }
        RouteEdgeRtree::create(lons, lats)->findNearestEdges(10, 50, list);
        EXPECT_EQ(list.count(), 0) << n;
    }

    // An L: on the shared vertex both edges at distance 0.
    auto l = RouteEdgeRtree::create(vec({10, 10.01, 10.01}), vec({50, 50, 50.01}));
    l->findNearestEdges(10.01, 50, list);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.distance(0), 0);
    EXPECT_EQ(list.distance(1), 0);
    EXPECT_EQ(list.edgeId(0) + list.edgeId(1), 1);

    // Beyond the end of the last edge: snaps to its end vertex.
    l->findNearestEdges(10.01, 50.01 + 30 / kMetresPerDegree, list);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.edgeId(0), 1);
    EXPECT_DOUBLE_EQ(list.snapLongitude(0), 10.01);
    EXPECT_DOUBLE_EQ(list.snapLatitude(0), 50.01);
    EXPECT_NEAR(list.distance(0), 30, 0.01);

    // 60 m beside an edge: outside the 50 m box, nothing.
    l->findNearestEdges(10.005, 50 - 60 / kMetresPerDegree, list);
    EXPECT_EQ(list.count(), 0);

    // A long diagonal whose bounding rectangle covers the box though the line
    // passes about 80 m away: still a candidate. The leg is the geodesic,
    // which half way along its 157 km runs 4.3 m north-west of the straight
    // line in degrees: 84 m from this point.
    auto d = RouteEdgeRtree::create(vec({0, 1}), vec({0, 1}));
    const double off = 80 / kMetresPerDegree / std::sqrt(2.0);
    d->findNearestEdges(0.5 + off, 0.5 - off, list);
    ASSERT_EQ(list.count(), 1);
    EXPECT_NEAR(list.distance(0), geodesicoracle::nearestOnLeg(0, 0, 1, 1, 0.5 - off, 0.5 + off).distanceMetres, 0.05);

    // Not a number: nothing, no crash.
    d->findNearestEdges(std::nan(""), 0.5, list);
    EXPECT_EQ(list.count(), 0);
}

// Edges at the 180th meridian are short and found from either side of it,
// whichever way the longitudes are written: each query finds its edge with
// the geodesic distance to it.
TEST(RouteEdgeRtree, EdgesAtTheDateLineAreFoundFromEitherSide) {
    struct Case {
        const char* what;
        double lon1, lon2; // the edge along 17 S
        double queryLon;   // 20 m north of the edge
    } cases[] = {
        {"across, from the east side", 179.999, -179.999, 179.9999},
        {"across, from the west side", 179.999, -179.999, -179.9999},
        {"across westward", -179.999, 179.999, -179.9995},
        {"ending on 180, from beyond it", 179.999, 180.0, -179.99998},
        {"starting on -180, from the other side", -180.0, -179.999, 179.99998},
        {"west of it, from the east side", -179.9999, -179.999, 179.99999},
        {"written beyond 180", 179.999, 180.001, -179.9995},
    };
    NearestEdgeList list(6);
    const double lat = -17.0, north = 20 / kMetresPerDegree;
    for (const Case& c : cases) {
        auto tree = RouteEdgeRtree::create(vec({c.lon1, c.lon2}), vec({lat, lat}));
        tree->findNearestEdges(c.queryLon, lat + north, list);
        ASSERT_EQ(list.count(), 1) << c.what;
        EXPECT_EQ(list.edgeId(0), 0) << c.what;
        EXPECT_NEAR(list.distance(0),
                    geodesicoracle::nearestOnLeg(lat, c.lon1, lat, c.lon2, lat + north, c.queryLon).distanceMetres, 0.01)
            << c.what;
        EXPECT_LT(list.distance(0), 25) << c.what;
    }
    // A meridian leg on 180 near 80 N, written -180 at one end: found 30 m
    // east of it (across 180) and 30 m west.
    auto meridian = RouteEdgeRtree::create(vec({-180.0, 180.0}), vec({79.97, 79.99}));
    for (const double side : {1.0, -1.0}) {
        const geodesicoracle::Position p = geodesicoracle::destination(79.98, 180.0, 90 * side, 30);
        meridian->findNearestEdges(p.longitude, p.latitude, list);
        ASSERT_EQ(list.count(), 1) << side;
        EXPECT_NEAR(list.distance(0), 30, 0.01) << side;
    }
}

// A degree of longitude shrinks towards the poles: a meridian leg is found
// from 45 m east and west of it at every latitude, however few metres a
// degree of longitude spans there, and up to the pole itself.
TEST(RouteEdgeRtree, MeridianLegsAreFoundBesideThemUpToThePoles) {
    struct Case {
        const char* what;
        double latitude; // the leg's middle, its ends 20 m north and south
    } cases[] = {
        {"equator", 0.0},
        {"Baltic", 54.5},
        {"on a whole degree, the boat a hair south of it", 85.0},
        {"high in the degree", 85.9},
        {"Arctic Ocean", 89.5},
        {"a kilometre from the pole", 89.99},
        {"south of the equator, high in the degree", -85.9},
        {"Antarctic", -89.99},
    };
    NearestEdgeList list(6);
    for (const Case& c : cases) {
        const geodesicoracle::Position a = geodesicoracle::destination(c.latitude, 10.0, 0, -20);
        const geodesicoracle::Position b = geodesicoracle::destination(c.latitude, 10.0, 0, 20);
        auto tree = RouteEdgeRtree::create(vec({a.longitude, b.longitude}), vec({a.latitude, b.latitude}));
        for (const double bearing : {90.0, 270.0}) {
            const geodesicoracle::Position p = geodesicoracle::destination(c.latitude, 10.0, bearing, 45);
            tree->findNearestEdges(p.longitude, p.latitude, list);
            ASSERT_EQ(list.count(), 1) << c.what << ", bearing " << bearing;
            EXPECT_EQ(list.edgeId(0), 0) << c.what;
            EXPECT_NEAR(list.distance(0),
                        geodesicoracle::nearestOnLeg(a.latitude, a.longitude, b.latitude, b.longitude, p.latitude,
                                                     p.longitude)
                            .distanceMetres,
                        0.01)
                << c.what << ", bearing " << bearing;
        }
    }
    // A leg 30 m from the pole, asked from across the pole: the box around a
    // position 20 m from the pole holds every longitude.
    auto nearPole = RouteEdgeRtree::create(vec({100.0, 100.0}), vec({89.9997, 89.9996}));
    nearPole->findNearestEdges(-80.0, 89.99982, list);
    ASSERT_EQ(list.count(), 1);
    EXPECT_NEAR(list.distance(0), geodesicoracle::distance(89.99982, -80.0, 89.9997, 100.0), 0.01);
}

TEST(RouteEdgeRtree, ServesAsTheRoutesEdgeIndex) {
    qov::installRouteEdgeIndex();
    auto route = qov::makeRouteAugmentedWithAssistance();
    route->editableRoute().appendPoint(10, 50);
    route->editableRoute().appendPoint(10.01, 50);
    route->buildEdgeIndex();
    NearestEdgeList list(6);
    qov::findNearestEdges(*route, 10.005, 50 + 10 / kMetresPerDegree, list);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.edgeId(0), 0);
    EXPECT_NEAR(list.distance(0), 10, 0.01);
    qov::setRouteEdgeIndexFactory(nullptr);
}

} // namespace
