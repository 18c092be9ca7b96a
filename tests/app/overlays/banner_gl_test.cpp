// The route assistance banner on the real main window: its texts, the ETA
// button's two modes, its band at the top of the map, and the followed route
// drawn with its waypoints and the active one highlighted.

#include "app/overlays/route_assistance_banner.hpp"
#include "app/core/units.hpp"
#include "app/overlays/editable_route_drawing.hpp"
#include "app/tracks/route_assistance.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/qnav_map.hpp"
#include "tests/app/overlays/overlay_fixture.hpp"

#include <QLabel>
#include <QPushButton>

using namespace qov;
using namespace overlaytest;

namespace {

// Adds only a name to the shared fixture. Each test calls start() first, because the banner is
// built on the window.
class Banner : public OverlayTest {};

TEST_F(Banner, TextsAndTheEtaFollowTheUpdates) {
    start(1000, 800);
    RouteAssistanceUI banner(window.get(), *tracks);
    EXPECT_EQ(banner.firstLabel()->text(), QStringLiteral("--|--"));
    EXPECT_EQ(banner.etaButton()->text(), QStringLiteral("ETA: unknown"));
    EXPECT_TRUE(banner.firstLabel()->wordWrap());

    // A time of -1 means unknown, and an empty second text falls back to the placeholder.
    banner.onAssistanceUpdate(-1, QStringLiteral("Please follow route..."), QString(), -1);
    EXPECT_EQ(banner.firstLabel()->text(), QStringLiteral("Please follow route..."));
    EXPECT_EQ(banner.secondLabel()->text(), QStringLiteral("--|--"));
    EXPECT_EQ(banner.etaButton()->text(), QStringLiteral("ETA: unknown"));

    // Minutes are cut, not rounded, and hours appear from 3600 s on. 4500 s is one hour and 900 s,
    // so "1 hr 15 min"; 3599 s stays at "59 min".
    struct Case {
        long long seconds;
        const char* text;
    } cases[] = {{4500, "1 hr 15 min"}, {3599, "59 min"}, {59, "0 min"}, {3600, "1 hr 0 min"}};
    for (const Case& c : cases) {
        banner.onAssistanceUpdate(2, QStringLiteral("WP 3"), QStringLiteral("0.50 nmi, 47°"), c.seconds);
        EXPECT_EQ(banner.etaButton()->text(), QString::fromUtf8(c.text)) << c.seconds;
    }
    EXPECT_EQ(banner.secondLabel()->text(), QStringLiteral("0.50 nmi, 47°"));

    // A click shows the arrival clock time, a second one the remaining time.
    banner.setSecondsToEnd(4500);
    // The loop above ended at 3600 s, so 4500 was set anew before this click. The expected clock
    // time is worked out right after it, as it depends on the current time.
    banner.etaButton()->click();
    EXPECT_EQ(banner.etaButton()->text(), formatEta(4500, true));
    banner.etaButton()->click();
    EXPECT_EQ(banner.etaButton()->text(), QStringLiteral("1 hr 15 min"));
    // Arrival reads the same in either mode.
    for (int clicks = 0; clicks < 2; ++clicks) {
        banner.onAssistanceUpdate(-1, QStringLiteral("Destination Arrived!!"), QStringLiteral("Arrived at : 12:00"),
                                  kArrivedTimeToEnd);
        EXPECT_EQ(banner.etaButton()->text(), QStringLiteral("Arrived!!"));
        // Two toggles in all, so both modes are seen and the first one is restored.
        banner.toggleEtaMode();
    }
}

TEST_F(Banner, TakesA32PixelBandThatPushesTheCornerButtonsDown) {
    start(1000, 800);
    RouteAssistanceUI banner(window.get(), *tracks);
    // The three parts and two gaps of 5 take 160 + 5 + 224 + 5 + 160 = 554 pixels. Centred in
    // 1000, that leaves 223 on each side, which is where the first label starts.
    EXPECT_EQ(banner.layoutBand(QRect(0, 0, 1000, 800), 0), std::make_pair(true, 32));
    EXPECT_EQ(banner.firstLabel()->geometry(), QRect(223, 0, 160, 32));
    EXPECT_EQ(banner.secondLabel()->geometry(), QRect(388, 0, 224, 32));
    EXPECT_EQ(banner.etaButton()->geometry(), QRect(617, 0, 160, 32));
    // Measured before the banner joins the window's layout, to serve as the base for the shift.
    const int downloadTop = window->downloadGridButton()->geometry().top();
    window->addOverlayViewController(&banner);
    window->doManualLayout(window->size());
    EXPECT_EQ(window->downloadGridButton()->geometry().top(), downloadTop + 32);
    // The window was given the address of a local object, so the banner is taken out before it
    // goes out of scope.
    EXPECT_TRUE(window->removeOverlayViewController(&banner));
}

TEST_F(Banner, DrawsTheFollowedRouteWithTheActiveWaypointHighlighted) {
    start(900, 600);
    map()->setCoordinateZoom(QNav::Coordinate(54.5, 10.31), 14);
    ASSERT_TRUE(waitUntilDrawn());
    RouteAugmentedWithAssistanceSharedPtr followed = makeRouteAugmentedWithAssistance();
    EditableRoute& route = followed->editableRoute();
    // Chosen as pixels and turned into coordinates once the view is fixed, so the test knows where
    // each marker must appear. The coordinate pair is handed to the route second value first.
    const std::vector<QPoint> points{{200, 400}, {450, 250}, {700, 400}};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QNav::Coordinate c = map()->coordinateForPixel(QPointF(points[i]));
        route.appendPointWithName(c.second, c.first, QStringLiteral("WP%1").arg(i));
    }
    tracks->startRouteAssistance(followed);
    ASSERT_NE(tracks->routeAssistanceService(), nullptr);
    // The bare chart, taken while assistance runs but before a banner exists. Later pictures are
    // compared with it.
    const QImage chart = grab();

    // Near the bottom centre of a marker, where its image sits.
    auto markerChanged = [](const QImage& a, const QImage& b, QPoint p) {
        // Counts differing pixels in a patch 7 wide and 11 high, 77 in all, just above the point.
        // More than 5 means that the marker changed.
        int changed = 0;
        for (int dy = -14; dy <= -4; ++dy)
            for (int dx = -3; dx <= 3; ++dx) changed += a.pixel(p + QPoint(dx, dy)) != b.pixel(p + QPoint(dx, dy));
        return changed;
    };
    auto dark = [](QRgb p) { return qRed(p) < 80 && qGreen(p) < 80 && qBlue(p) < 80; };
    QImage plain;
    {
        // Lives in its own block, so its destructor has run before the last picture is taken.
        RouteAssistanceUI banner(window.get(), *tracks);
        ASSERT_NE(banner.routeDrawing(), nullptr);
        ASSERT_NE(banner.routeDrawing()->routePointGroup(), nullptr);
        EXPECT_EQ(banner.routeDrawing()->routePointGroup()->getUserMarkersV().size(), 3u);
        EXPECT_EQ(banner.routeLine(), banner.routeDrawing()->routeLine());
        plain = grab();
        savePng(plain, "banner_route.png");
        // (325, 325) is the midpoint between (200, 400) and (450, 250).
        EXPECT_TRUE(dark(plain.pixel(325, 325))) << "the line half-way along the first leg";
        for (const QPoint& p : points) EXPECT_GT(markerChanged(chart, plain, p), 5) << p.x();
        EXPECT_EQ(plain.pixel(450, 550), chart.pixel(450, 550)) << "the chart away from the route";

        // Guidance moves on to the middle waypoint: it alone turns purple.
        route.setActiveWaypointIndex(1);
        banner.onAssistanceUpdate(1, QStringLiteral("WP1"), QStringLiteral("0.5 km to WP1"), 600);
        const QImage active = grab();
        savePng(active, "banner_route_active.png");
        EXPECT_GT(markerChanged(plain, active, points[1]), 5);
        // The view has not moved, so an unchanged marker must match pixel for pixel.
        EXPECT_EQ(markerChanged(plain, active, points[0]), 0);
        EXPECT_EQ(markerChanged(plain, active, points[2]), 0);
        EXPECT_EQ(banner.routeDrawing()->activeWaypoint(), 1);
    }
    // The banner takes the route off the map with it.
    const QImage after = grab();
    EXPECT_EQ(markerChanged(chart, after, points[1]), 0);
    // Fails only if the pixel is dark now and was not dark on the bare chart, so a dark chart
    // feature at that spot does no harm.
    EXPECT_FALSE(dark(after.pixel(325, 325)) && !dark(chart.pixel(325, 325)));
    tracks->stopRouteAssistance();
}

} // namespace
