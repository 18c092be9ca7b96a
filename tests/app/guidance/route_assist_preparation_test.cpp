// Preparing a stored route or track for guidance: assist points every 500 m
// (total / 50 on long tracks), routes of waypoints kept as they are, and
// the failure messages.

#include "app/guidance/route_assist_preparation.hpp"

#include "app/guidance/route_edge_index.hpp"

#include <gtest/gtest.h>

#include "tests/app/core/wgs84_degrees.hpp"

#include <cmath>

namespace {

using namespace qov;

// Metres of meridian per degree at the equator, on the ellipsoid.
const double kMetresPerDegree = wgs84test::metresPerDegreeNorth(0.0);

struct Entry : RouteAssistSource {
    bool route = false;
    std::shared_ptr<std::vector<double>> points = std::make_shared<std::vector<double>>();
    bool isRoute() const override { return route; }
    void loadRoute(EditableRoute& r) const override {
        for (size_t i = 0; i + 1 < points->size(); i += 2)
            r.appendPointWithName((*points)[i], (*points)[i + 1], QStringLiteral("W%1").arg(i / 2));
    }
    std::shared_ptr<std::vector<double>> simplifiedPoints() const override { return points; }
    PoiCollectionSharedPtr waypointCollection() const override { return nullptr; }
};

// A track north along the meridian at the equator, one point every `step` metres.
std::shared_ptr<Entry> track(double metres, double step) {
    auto e = std::make_shared<Entry>();
    for (double m = 0; m <= metres + 1e-6; m += step) {
        e->points->push_back(0.0);
        e->points->push_back(m / kMetresPerDegree);
    }
    return e;
}

QStringList names(const RouteAugmentedWithAssistance& r) {
    QStringList out;
    auto w = r.routeWaypoints();
    for (int i = 0; w && i < w->size(); ++i) out << w->at(i)->name();
    return out;
}

TEST(RouteAssistPreparation, AssistPointsAlongATrack) {
    installRouteEdgeIndex();
    struct Case {
        double metres, step;
        int markers;
    } cases[] = {{400, 100, 0}, {3000, 100, 5}, {59994, 101, 49}}; // the last: a marker every 12 points
    for (const auto& c : cases) {
        RouteAssistForTrackEntry p(track(c.metres, c.step), false);
        p.execute();
        ASSERT_FALSE(p.failed()) << p.errorMessage().toStdString();
        const QStringList n = names(*p.result());
        ASSERT_EQ(n.size(), c.markers + 2) << c.metres;
        EXPECT_EQ(n.front(), "Start");
        EXPECT_EQ(n.back(), "End");
        if (c.markers > 0) {
            EXPECT_EQ(n[1], "Marker:0");
            EXPECT_EQ(n[c.markers], QStringLiteral("Marker:%1").arg(c.markers - 1));
        }
        EXPECT_EQ(p.result()->waypointPositionOfPoint(p.result()->editableRoute().size() - 1), c.markers + 1);
        // The index and the distances are ready for guidance.
        NearestEdgeList list(6);
        findNearestEdges(*p.result(), 0, 50 / kMetresPerDegree, list);
        EXPECT_GT(list.count(), 0);
        EXPECT_NEAR(p.result()->distanceToEnd(0), c.metres, c.metres * 1e-6);
    }
    setRouteEdgeIndexFactory(nullptr);
}

TEST(RouteAssistPreparation, RoutesOfWaypointsAndFailures) {
    auto route = track(3000, 1000);
    route->route = true;
    RouteAssistForTrackEntry p(route, true);
    p.execute();
    ASSERT_FALSE(p.failed());
    EXPECT_EQ(names(*p.result()), (QStringList{"W0", "W1", "W2", "W3"}));
    ASSERT_TRUE(p.result()->waypointIdentifiers());

    auto single = track(0, 100);
    RouteAssistForTrackEntry one(single, false);
    one.execute();
    EXPECT_TRUE(one.failed());
    EXPECT_EQ(one.errorMessage(), "This route does not have any *Connected* Route Points/Way Points. Please use a "
                                  "valid route for assistance.");
    EXPECT_FALSE(one.result());

    auto broken = std::make_shared<Entry>();
    broken->points = nullptr;
    RouteAssistForTrackEntry none(broken, false);
    none.execute();
    EXPECT_TRUE(none.failed());
    EXPECT_EQ(none.errorMessage(), "An error ocurred during simplifcation in getSimplifiedTrack");
}

} // namespace
