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
    std::vector<int> loadRoute(EditableRoute& r) const override {
        for (size_t i = 0; i + 1 < points->size(); i += 2)
            r.appendPointWithName((*points)[i], (*points)[i + 1], QStringLiteral("W%1").arg(i / 2));
        return {};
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

namespace {

// A stored route along the meridian, a point every 1000 m, with the names
// given ("" unnamed) and the parts given (points per part).
struct NamedRoute : RouteAssistSource {
    std::vector<QString> pointNames;
    std::vector<int> parts;
    bool isRoute() const override { return true; }
    std::vector<int> loadRoute(EditableRoute& r) const override {
        ++loads;
        for (size_t i = 0; i < pointNames.size(); ++i) {
            const double lat = 1000.0 * double(i) / kMetresPerDegree;
            if (pointNames[i].isEmpty()) r.appendPoint(0, lat);
            else r.appendPointWithName(0, lat, pointNames[i]);
        }
        return parts;
    }
    std::shared_ptr<std::vector<double>> simplifiedPoints() const override { return nullptr; }
    PoiCollectionSharedPtr waypointCollection() const override { return nullptr; }
    mutable int loads = 0;
};

} // namespace

// Named points keep their names whatever the others; an unnamed one is
// called by its number in the route. A route of several parts is followed
// along its first part only and says where that part ends.
TEST(RouteAssistPreparation, NamedPointsKeepTheirNamesAndPartsAreNotJoined) {
    installRouteEdgeIndex();
    struct Case {
        const char* what;
        std::vector<QString> points;
        std::vector<int> parts;
        QStringList expected; // assist point names, in order
    };
    const Case cases[] = {
        {"one unnamed", {"HARBOUR", "RED", "", "CHANEND", "GREEN", "BERTH"}, {},
         {"HARBOUR", "RED", "Point 3", "CHANEND", "GREEN", "BERTH"}},
        {"unnamed ends", {"", "RED", ""}, {}, {"Point 1", "RED", "Point 3"}},
        {"all named", {"A", "B", "C"}, {}, {"A", "B", "C"}},
        {"none named", {"", "", "", ""}, {}, {"Start", "Marker:0", "Marker:1", "End"}},
        {"two parts", {"", "", "", "", ""}, {3, 2}, {"Start", "Marker:0", "End of part 1 of 2"}},
        {"two parts, named", {"A", "", "C", "D"}, {3, 1}, {"A", "Point 2", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto entry = std::make_shared<NamedRoute>();
        entry->pointNames = c.points;
        entry->parts = c.parts;
        RouteAssistForTrackEntry p(entry, false);
        p.execute();
        ASSERT_FALSE(p.failed()) << p.errorMessage().toStdString();
        EXPECT_EQ(names(*p.result()), c.expected);
        EXPECT_EQ(entry->loads, 1) << "the stored route is read once";
        // Guidance never runs past the first part: its length is the route.
        const int n = p.result()->editableRoute().size();
        const int expectedPoints = c.parts.empty() ? int(c.points.size()) : c.parts.front();
        EXPECT_EQ(n, expectedPoints);
        EXPECT_NEAR(p.result()->distanceToEnd(0), 1000.0 * (expectedPoints - 1), 1.0);
    }
    setRouteEdgeIndexFactory(nullptr);
}
