#include "app/tracks/editable_route.hpp"
#include "app/tracks/track.hpp"
#include "tests/app/core/exception_message.hpp"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/app/core/wgs84_degrees.hpp"

using namespace qov;
using qov::test::exceptionMessage;

namespace {

// Degrees of latitude for a distance north of the equator, on the ellipsoid.
double north(double metres) { return wgs84test::northDegrees(0.0, metres); }

QStringList names(const EditableRoute& r) {
    QStringList out;
    const PoiCollectionSharedPtr waypoints = r.routeWaypoints();
    for (const PoiSharedPtr& p : waypoints->pois) out << p->name();
    return out;
}

} // namespace

TEST(EditableRoute, NamedPointsKeepIndexesAndEdgesInStep) {
    const auto r = makeEditableRoute(true);
    r->appendPointWithName(0, 0, QStringLiteral("A"));
    r->appendPointWithName(0, north(100), QStringLiteral("B"));
    r->appendPointWithName(0, north(150), QStringLiteral("C"));
    EXPECT_EQ(names(*r), (QStringList{"A", "B", "C"}));
    ASSERT_EQ(r->edgeDistances().size(), 2u);
    r->insertPointWithName(0, north(50), 1, QStringLiteral("new"));
    EXPECT_EQ(names(*r), (QStringList{"A", "new", "B", "C"}));
    EXPECT_TRUE(r->debugText().contains(QStringLiteral("POIINDICES:[0,1,2,3]\n")));
    ASSERT_EQ(r->edgeDistances().size(), 3u);
    EXPECT_NEAR(r->edgeDistances()[0], 50, 1e-3);
    EXPECT_NEAR(r->edgeDistances()[1], 50, 1e-3);
    EXPECT_NEAR(r->edgeDirections()[0], 0, 1e-3);

    const auto d = r->assistPointDistances();
    ASSERT_TRUE(d);
    EXPECT_NEAR((*d)[0], 150, 1e-2);
    EXPECT_NEAR((*d)[1], 100, 1e-2);
    EXPECT_NEAR((*d)[3], 0, 1e-6);

    r->removePoint(1);
    EXPECT_EQ(names(*r), (QStringList{"A", "B", "C"}));
    ASSERT_EQ(r->edgeDistances().size(), 2u);
    EXPECT_NEAR(r->edgeDistances()[0], 100, 1e-3);
    r->movePoint(2, 0, north(200));
    EXPECT_NEAR(r->edgeDistances()[1], 100, 1e-3);
    EXPECT_DOUBLE_EQ(r->waypointOfPoint(2)->latitude(), north(200));

    testing::internal::CaptureStdout();
    r->insertPoint(0, north(300), r->size());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "This case should never occur because we always shift to right.\n");
    EXPECT_EQ(r->edgeDistances().size(), 3u);
    EXPECT_FALSE(r->everyPointHasWaypoint());
    EXPECT_EQ(r->assistPointDistances()->size(), 3u); // one per route waypoint
}

TEST(EditableRoute, UnnamedPointsShiftTheIndexList) {
    const auto r = makeEditableRoute(false);
    r->appendPointWithName(0, 0, QStringLiteral("A"));
    r->appendPoint(1, 1);
    r->appendPointWithName(2, 2, QStringLiteral("C"));
    r->insertPoint(0.5, 0.5, 1);
    EXPECT_TRUE(r->debugText().contains(QStringLiteral("POIINDICES:[0,3]\n")));
    r->removePoint(1);
    EXPECT_TRUE(r->debugText().contains(QStringLiteral("POIINDICES:[0,2]\n")));
    r->insertMidpointAfter(1);
    EXPECT_EQ(r->waypointOfPoint(2)->name(), QStringLiteral("Marker:1_a"));
    r->insertMidpointBefore(0); // nothing
    EXPECT_EQ(r->size(), 4);
    r->insertMidpointBefore(3);
    EXPECT_EQ(r->waypointOfPoint(3)->name(), QStringLiteral("C_p"));
    EXPECT_TRUE(r->edgeDistances().empty());
    r->enableEdgeData(); // not every point has a waypoint
    EXPECT_TRUE(r->edgeDistances().empty());
    r->setPointName(1, QStringLiteral("B"));
    r->enableEdgeData();
    EXPECT_EQ(r->edgeDistances().size(), 4u);
}

TEST(EditableRoute, SaveAndLoadTheRouteFolder) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/route";
    QDir().mkpath(folder);
    makeEditableRoute(false)->save(folder);
    EXPECT_TRUE(QDir(folder).isEmpty());

    const auto r = makeEditableRoute(false);
    r->appendPointWithName(-2.35, 46.72, QString::fromUtf8("Île d'Yeu"));
    r->appendPoint(-2.30, 46.70);
    r->appendPointWithName(-2.25, 46.68, QStringLiteral("Sables"));
    r->addAlongRouteWaypoint(-2.32, 46.71, QStringLiteral("Buoy"));
    r->save(folder);
    const QStringList tracks = QDir(folder).entryList({QStringLiteral("*.trk")});
    ASSERT_EQ(tracks.size(), 1);
    const auto back = makeEditableRoute(false);
    back->load({folder + "/" + tracks[0]}, folder);
    EXPECT_EQ(back->debugText(), r->debugText());
    back->enableEdgeData();
    EXPECT_TRUE(back->edgeDistances().empty()); // point 1 has no waypoint

    // Two segments of 6000 points exceed the route limit.
    DoubleVector lons, lats;
    for (int i = 0; i < 6000; ++i) {
        lons.append(i * 1e-4);
        lats.append(0);
    }
    for (const char* name : {"/a.trk", "/b.trk"}) {
        FileOutputStream out(folder + name, true);
        out.open("w");
        writeTrackFileFromCoordinates(out, lons, lats, 0, 5999);
        out.close();
    }
    EXPECT_EQ(exceptionMessage([&] { makeEditableRoute(false)->load({folder + "/a.trk", folder + "/b.trk"}, folder); }),
              QStringLiteral("This file has more points than 10000"));
}

// Points placed or dragged on a world copy east or west of the main one are
// stored on their meridian in [-180, 180), with their waypoints; the legs
// across the 180th meridian stay the short way (edge lengths and
// directions), and a point inserted halfway lies on that way, not on the
// far side of the world.
TEST(EditableRoute, PointsAcrossThe180thMeridianAreStoredInRangeAndKeepTheShortWay) {
    const double lat = -17.0;
    const auto r = makeEditableRoute(true);
    r->appendPointWithName(179.8, lat, QStringLiteral("A"));
    r->appendPointWithName(180.2, lat, QStringLiteral("B"));     // placed on the next copy east
    r->insertPointWithName(-180.1, lat, 1, QStringLiteral("M")); // on the copy to the west
    const double expected[] = {179.8, 179.9, -179.8};
    ASSERT_EQ(r->size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(r->longitudes()[i], expected[i], 1e-9);
        EXPECT_NEAR(r->waypointOfPoint(i)->longitude(), expected[i], 1e-9);
    }
    // 0.1 and 0.3 degrees of longitude east along 17 S (a geodesic this
    // short is within millimetres of the parallel).
    const double metresPerDegree = wgs84test::metresPerDegreeEast(lat);
    ASSERT_EQ(r->edgeDistances().size(), 2u);
    EXPECT_NEAR(r->edgeDistances()[0], 0.1 * metresPerDegree, 1.0);
    EXPECT_NEAR(r->edgeDistances()[1], 0.3 * metresPerDegree, 1.0);
    EXPECT_NEAR(r->edgeDirections()[0], 90.0, 0.1);
    EXPECT_NEAR(r->edgeDirections()[1], 90.0, 0.1);

    // Dragged east past 180 on the next copy, and an along-route mark too.
    r->movePoint(1, 180.05, lat);
    EXPECT_NEAR(r->longitudes()[1], -179.95, 1e-9);
    EXPECT_NEAR(r->waypointOfPoint(1)->longitude(), -179.95, 1e-9);
    EXPECT_NEAR(r->edgeDistances()[0], 0.25 * metresPerDegree, 1.0);
    r->addAlongRouteWaypoint(539.9, lat, QStringLiteral("Buoy"));
    EXPECT_NEAR(r->alongRouteWaypoint(0)->longitude(), 179.9, 1e-9);
    r->moveAlongRouteWaypoint(0, -180.3, lat);
    EXPECT_NEAR(r->alongRouteWaypoint(0)->longitude(), 179.7, 1e-9);

    // Halfway along a leg, then halfway again between that point and B.
    struct Midpoint {
        double lonA, lonB, half, threeQuarters;
    };
    for (const Midpoint& m : {Midpoint{179.8, -179.6, -179.9, -179.75}, Midpoint{-179.9, 179.7, 179.9, 179.8},
                              Midpoint{179.9, -179.9, -180.0, -179.95}, Midpoint{10.0, 12.0, 11.0, 11.5}}) {
        SCOPED_TRACE(m.lonA);
        const auto s = makeEditableRoute(false);
        s->appendPointWithName(m.lonA, lat, QStringLiteral("A"));
        s->appendPointWithName(m.lonB, lat, QStringLiteral("B"));
        s->insertMidpointAfter(0);
        s->insertMidpointBefore(2);
        ASSERT_EQ(s->size(), 4);
        EXPECT_NEAR(s->longitudes()[1], m.half, 1e-9);
        EXPECT_NEAR(s->longitudes()[2], m.threeQuarters, 1e-9);
        EXPECT_NEAR(s->waypointOfPoint(1)->longitude(), m.half, 1e-9);
    }
}
