// Stored tracks and waypoint collections on the real main window: one line
// and one marker group for all shown tracks, taps on markers, the waypoint
// selection buttons and their band.

#include "app/core/app_options.hpp"
#include "app/overlays/bubble_view.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/overlays/waypoint_overlays.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"
#include "engine/util/image_convert.hpp"
#include "tests/app/overlays/overlay_fixture.hpp"

#include <QMouseEvent>
#include <QPushButton>

using namespace qov;
using namespace overlaytest;

namespace {

// Waypoints on one parallel, 0.002 degrees apart going east and named from WP1, so the last of n
// lies at longitude + 0.002 * (n - 1). With n = 0 the collection is empty, not null.
PoiCollectionSharedPtr collectionOf(int n, double longitude) {
    auto c = std::make_shared<PoiCollection>();
    for (int i = 0; i < n; ++i)
        c->add(std::make_shared<PoiGeneric>(54.5, longitude + 0.002 * i, QStringLiteral("WP%1").arg(i + 1), QString()));
    return c;
}

// Plays a left click at one spot, with action 0 for the press and 2 for the release, and returns
// whether the delegate consumed the release. The release carries no pressed buttons, since none is
// down any more.
bool tap(MouseEventDelegate& delegate, int x, int y) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, y), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_FALSE(delegate.onMouseEvent(0, &press)) << "presses are never consumed";
    return delegate.onMouseEvent(2, &release);
}

class WaypointOverlays : public OverlayTest {};

// A build of a waypoint group over the whole view (several tiles) asks the
// window for one redraw, and that redraw shows the markers.
TEST_F(WaypointOverlays, AWaypointGroupBuildAsksForOneRedrawThatShowsIt) {
    start(900, 600);
    PoiCollection collection;
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 20; ++column) {
            // A grid of 400 points, 40 pixels apart across and 25 down, from (60, 60) to (820,
            // 535). It is laid out in pixels so that the picture can be checked at known places
            // later. The coordinate pair holds latitude first.
            const QNav::Coordinate c = map()->coordinateForPixel(QPointF(60 + 40 * column, 60 + 25 * row));
            collection.add(std::make_shared<PoiGeneric>(c.first, c.second, QString(), QString()));
        }
    // Passing no group makes a new one; the loop below hands the group back in, so each later
    // build works on the one before.
    std::shared_ptr<navglh::MarkerGroup> group = drawWaypointMarkers(*window, collection, nullptr, false);
    const QImage first = grab();
    int redraws = 0;
    // The lambda refers to the local counter, so it must be disconnected before the counter goes.
    // Doing that right after the loop also keeps the group's removal out of the count.
    const auto counting = QObject::connect(map(), &QNavMap::needsRendering, [&] { ++redraws; });
    for (int build = 0; build < 3; ++build) {
        SCOPED_TRACE(build);
        redraws = 0;
        group = drawWaypointMarkers(*window, collection, group, true);
        // Waits up to five seconds for the first request, then a further 700 ms so that a late
        // second one would still be counted. Checking right after the first would miss it.
        waitFor([&] { return redraws > 0; }, 5000);
        runFor(700); // and no second one
        EXPECT_EQ(redraws, 1);
    }
    QObject::disconnect(counting);
    const QImage image = navgl::util::convertedOnThisThread(window->grabScreenshot(), QImage::Format_RGBA8888);
    savePng(image, "waypoint_group_one_redraw.png");
    map()->removeMarkerGroup(group);
    group.reset(); // leaves the map with its last reference
    const QImage empty = grab();
    // A marker stands above each point (anchored at its bottom centre), in
    // the first build's picture and after the last build's one redraw.
    for (const QPoint& p : {QPoint(60, 60), QPoint(460, 310), QPoint(820, 535)}) {
        // The three points are the first, the middle and the last of the grid: (460, 310) is
        // column 10, row 10. Differing from the empty map shows that a marker is there; equalling
        // the first picture shows that the rebuild drew the same thing.
        const QPoint pin = p + QPoint(0, -10);
        EXPECT_NE(first.pixel(pin), empty.pixel(pin)) << p.x() << "," << p.y();
        EXPECT_EQ(image.pixel(pin), first.pixel(pin)) << p.x() << "," << p.y();
    }
}

// Starts on the last of five, at 10.3 + 0.002 * 4 = 10.308, and clicks back four times to index 0.
// The map centre follows the selection, and the arrow that would lead past either end is hidden.
TEST_F(WaypointOverlays, FiveWaypointsFromTheLastBackToTheFirst) {
    start(800, 600);
    WayPointsOverlay overlay(window.get(), collectionOf(5, 10.3), WayPointsOverlayArg::SelectLastWaypoint, nullptr);
    EXPECT_EQ(overlay.currentIndex(), 4);
    EXPECT_NEAR(map()->coordinate().second, 10.308, 1e-9);
    EXPECT_EQ(overlay.bubble()->view()->text(), QStringLiteral("WP5"));
    EXPECT_FALSE(overlay.previousButton()->isHidden());
    EXPECT_TRUE(overlay.nextButton()->isHidden());
    EXPECT_FALSE(overlay.listButton()->isHidden());
    for (int i = 0; i < 4; ++i) overlay.previousButton()->click();
    EXPECT_EQ(overlay.currentIndex(), 0);
    EXPECT_NEAR(map()->coordinate().second, 10.3, 1e-9);
    EXPECT_TRUE(overlay.previousButton()->isHidden());
    EXPECT_FALSE(overlay.nextButton()->isHidden());
    ASSERT_TRUE(overlay.markers());
    EXPECT_EQ(overlay.markers()->getUserMarkersV().size(), 5u);

    // The band starts at y = 50 and takes 45 pixels: the 35 pixel buttons with 5 above and 5
    // below, hence y = 55. The previous button is hidden at index 0 but still gets its place, so
    // the others do not shift when it appears.
    EXPECT_EQ(overlay.layoutBand(QRect(0, 0, 800, 600), 50), std::make_pair(false, 45));
    EXPECT_EQ(overlay.previousButton()->geometry(), QRect(363, 55, 35, 35));
    EXPECT_EQ(overlay.nextButton()->geometry(), QRect(402, 55, 35, 35));
    EXPECT_EQ(overlay.listButton()->geometry(), QRect(442, 55, 35, 35));
}

TEST_F(WaypointOverlays, OneOrNoWaypointShowsNoArrows) {
    start(800, 600);
    struct Case {
        int n;
        WayPointsOverlayArg start;
    } cases[] = {{1, WayPointsOverlayArg::SelectFirstWaypoint}, {0, WayPointsOverlayArg::SelectFirstWaypoint}, {0, WayPointsOverlayArg::SelectLastWaypoint}, {3, WayPointsOverlayArg::SelectNoWaypoint}};
    for (const Case& c : cases) {
        WayPointsOverlay overlay(window.get(), collectionOf(c.n, 10.3), c.start, nullptr);
        EXPECT_TRUE(overlay.previousButton()->isHidden()) << c.n << " " << static_cast<int>(c.start);
        // The next arrow needs at least two waypoints but no selection: with three and none
        // selected it is there, while the previous arrow is hidden. An empty collection must also
        // cope with being asked for its last waypoint.
        EXPECT_EQ(overlay.nextButton()->isHidden(), c.n < 2) << c.n << " " << static_cast<int>(c.start);
        EXPECT_FALSE(overlay.listButton()->isHidden());
    }
}

TEST_F(WaypointOverlays, TracksShareOneLineAndOneGroupAndTapsShowNames) {
    // The demo chart's style: marker names need its glyphs.
    start(900, 600);
    map()->setCoordinateZoom(QNav::Coordinate(54.5, 10.31), 14);
    // Track coordinates are a flat list of longitude, latitude pairs, the other way round from the
    // waypoints and from QNav::Coordinate.
    auto track = [](double longitude, int waypoints) {
        auto t = std::make_shared<SimplifiedTrack>();
        for (int i = 0; i < 3; ++i) {
            t->coordinates.push_back(longitude + 0.002 * i);
            t->coordinates.push_back(54.5);
        }
        for (int i = 0; i < waypoints; ++i)
            t->waypoints.add(std::make_shared<PoiGeneric>(54.5, longitude + 0.002 * i,
                                                          QStringLiteral("T%1-%2").arg(longitude).arg(i), QString()));
        return t;
    };
    SimplifiedTrackOverlay overlay(window.get());
    overlay.showSimplifiedTracks(std::make_shared<std::vector<SimplifiedTrackSharedPtr>>(
        std::vector<SimplifiedTrackSharedPtr>{track(10.28, 0), track(10.30, 2), track(10.32, 3)}));
    ASSERT_TRUE(overlay.line());
    EXPECT_EQ(overlay.line()->getSegments().size(), 3u);
    ASSERT_TRUE(overlay.markers());
    EXPECT_EQ(overlay.markers()->getUserMarkersV().size(), 5u);
    ASSERT_TRUE(overlay.waypoints());
    // The waypoints of all tracks are joined in track order. The tracks have 0, 2 and 3 of them,
    // so index 2 is the first one of the third track.
    EXPECT_EQ(overlay.waypoints()->at(2)->name(), QStringLiteral("T10.32-0"));
    ASSERT_TRUE(waitUntilDrawn());

    savePng(grab(), "overlays_track_waypoints.png");
    // The first waypoint of the third track.
    const QPointF p = map()->pixelForCoordinate(QNav::Coordinate(54.5, 10.32));
    // Four pixels above the point, because the marker stands on its coordinate and does not
    // surround it.
    EXPECT_TRUE(tap(overlay, int(p.x()), int(p.y()) - 4));
    EXPECT_EQ(overlay.bubble()->view()->text(), QStringLiteral("T10.32-0"));
    // Open water: the first tap hides the bubble, the next goes to the map.
    EXPECT_TRUE(tap(overlay, int(p.x()), int(p.y()) + 60));
    EXPECT_FALSE(tap(overlay, int(p.x()), int(p.y()) + 60));
    // A drag from a marker is no tap.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(p.x(), p.y() - 4), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The release is 40 pixels from the press, too far for a tap, although the press was on a
    // marker.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p.x() + 40, p.y() - 4), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    overlay.onMouseEvent(0, &press);
    EXPECT_FALSE(overlay.onMouseEvent(2, &release));

    // A new list replaces lines and markers.
    const auto oldLine = overlay.line();
    overlay.showSimplifiedTracks(std::make_shared<std::vector<SimplifiedTrackSharedPtr>>(
        std::vector<SimplifiedTrackSharedPtr>{track(10.28, 0)}));
    EXPECT_NE(overlay.line(), oldLine);
    EXPECT_FALSE(map()->removePolyline(oldLine)) << "the old line is off the map";
    // The new track has no waypoints, which leaves no group and no collection at all, not empty
    // ones.
    EXPECT_FALSE(overlay.markers());
    EXPECT_FALSE(overlay.waypoints());
}

// A route shown with its leg labels, drawn again after the settings change
// the distance unit or the bearings: the labels read in what they hold now.
TEST_F(WaypointOverlays, RedrawnLinesLabelTheirLegsInTheUnitsOfTheSettings) {
    start(900, 600);
    AppOptions& options = AppOptions::instance();
    options.setDistanceUnit(2);
    // A fixed declination of 2 degrees makes the magnetic label predictable, 90 - 2 = 88, wherever
    // the route lies.
    setDeclinationSourceOverride([] { return DeclinationSource([](double, double) { return 2.0; }); });
    auto route = std::make_shared<SimplifiedTrack>();
    for (int i = 0; i < 3; ++i) {
        route->coordinates.push_back(10.3 + 0.01 * i);
        route->coordinates.push_back(54.5);
    }
    for (int i = 0; i < 2; ++i) {
        // The leg lengths are in metres: 2778 / 1852 = 1.50 nmi. The labels use these stored
        // values and not the drawn points, which are only about 650 m apart. Two decimals are cut,
        // not rounded: 2.778 km reads 2.77 and 1.726 mi reads 1.72.
        route->legDistances.push_back(2778.f);
        route->legBearings.push_back(90.f);
    }
    SimplifiedTrackOverlay overlay(window.get());
    overlay.showSimplifiedTracks(std::make_shared<std::vector<SimplifiedTrackSharedPtr>>(1, route));
    ASSERT_TRUE(overlay.line());
    const auto line = overlay.line();
    ASSERT_EQ(line->getLabels().size(), 2u);
    EXPECT_EQ(line->getLabels()[0], "1.50 nmi, 90°");

    const struct {
        int distanceUnit;
        bool magnetic;
        const char* label;
    } cases[] = {
        {0, false, "2.77 km, 90°"},
        {1, false, "1.72 mi, 90°"},
        {2, true, "1.50 nmi, 88° M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        options.setDistanceUnit(c.distanceUnit);
        options.setShowMagneticBearing(c.magnetic);
        // The labels are rebuilt from the current options in this call, on the same line object,
        // so whoever holds the line sees the new texts.
        overlay.redrawLines();
        EXPECT_EQ(overlay.line(), line) << "the same line, drawn again in its place";
        ASSERT_EQ(line->getLabels().size(), 2u);
        EXPECT_EQ(line->getLabels()[0], c.label);
        EXPECT_EQ(line->getLabels()[1], c.label);
    }
    // The magnetic option and the declination override outlive this test, so both are put back for
    // whatever runs next in the process.
    options.setShowMagneticBearing(false);
    setDeclinationSourceOverride({});
}

} // namespace
