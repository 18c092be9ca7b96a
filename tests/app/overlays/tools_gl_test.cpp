// The distance and bearing tool, the cross-hair and the position bar on the
// real main window under Xvfb, and a screenshot of the overlays together
// over the demo chart.

#include "app/core/app_options.hpp"
#include "app/overlays/anchor_alarm_overlay.hpp"
#include "app/overlays/cross_hair.hpp"
#include "app/overlays/distance_bearing_tool.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/overlays/my_location_overlay.hpp"
#include "app/overlays/realtime_track_overlay.hpp"
#include "qtapi/qnav_map.hpp"
#include "tests/app/overlays/overlay_fixture.hpp"

#include <QPointer>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QApplication>
#include <QtTest/QTest>

#include <tuple>

#include <cmath>
#include <limits>

#include "tests/app/core/wgs84_degrees.hpp"

using namespace qov;
using namespace overlaytest;

namespace {

// Builds an event at widget-local coordinates. A move names no button, since none changed, but
// reports the left one as held; a release names the left button and reports none as held.
QMouseEvent mouse(QEvent::Type type, int x, int y) {
    return QMouseEvent(type, QPointF(x, y), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                       type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
}

// Hands the event straight to the view, past the map widget. `kind` is 0 for a press, 1 for a move
// and anything else for a release; the result says whether the view took the event.
bool send(DistanceBearingView& view, int kind, int x, int y) {
    const QEvent::Type type = kind == 0 ? QEvent::MouseButtonPress
                              : kind == 1 ? QEvent::MouseMove
                                          : QEvent::MouseButtonRelease;
    QMouseEvent event = mouse(type, x, y);
    return view.onMouseEvent(kind, &event);
}

class Tools : public OverlayTest {
protected:
    // The declination override and the options outlive a test, so both are put back here, before
    // the base class takes down the rest.
    void TearDown() override {
        setDeclinationSourceOverride({});
        AppOptions::instance().setShowMagneticBearing(false);
        OverlayTest::TearDown();
    }
};

TEST_F(Tools, DistanceToolStartsAtTheCentreAndGrabsWithinItsSquare) {
    start(900, 600);
    // Every pixel expected below depends on this exact size, so the test stops here if the window
    // came out different.
    ASSERT_EQ(window->mapWidget()->size(), QSize(900, 600));
    DistanceBearingViewController tool(window.get());
    DistanceBearingView& view = *tool.view();
    EXPECT_EQ(view.endpointPixel(0), QPoint(450, 300));
    EXPECT_EQ(view.endpointPixel(1), QPoint(750, 300));
    EXPECT_EQ(view.labelledEndpoint(), 1);
    EXPECT_EQ(view.grabRadius(), 24);
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    // The tool takes no height from the band, unlike the position bar, which reports its own
    // height there.
    EXPECT_EQ(tool.layoutBand(QRect(0, 0, 900, 600), 0), std::make_pair(false, 0));

    struct Case {
        int dx, dy;
        // The grab square is half open: across, offsets -24 to 23 hit and -25 and 24 miss, which
        // makes 48 pixels for a radius of 24.
        bool grabs;
    } cases[] = {{23, 0, true}, {24, 0, false}, {0, 23, true}, {0, 24, false}, {-24, 0, true}, {-25, 0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(send(view, 0, 750 + c.dx, 300 + c.dy), c.grabs) << c.dx << "," << c.dy;
        // Ends any drag the press began. No move comes between, and the next case counts on the
        // endpoint still being at (750, 300).
        send(view, 2, 750 + c.dx, 300 + c.dy);
    }
    // A release without a drag is left to the map.
    EXPECT_FALSE(send(view, 2, 10, 10));
}

TEST_F(Tools, DraggingAnEndpointLabelsItAndZoomKeepsTheChartPositions) {
    start(900, 600);
    DistanceBearingViewController tool(window.get());
    DistanceBearingView& view = *tool.view();
    // `bearing(1)` looks from endpoint 0 towards endpoint 1, here due east; `bearing(0)` looks
    // back the other way.
    EXPECT_NEAR(view.bearing(1), 90.0, 1e-6);
    EXPECT_NEAR(view.bearing(0), 270.0, 1e-6);
    const double before = view.distance();
    EXPECT_GT(before, 0);

    // The press is 2 pixels right of the endpoint and 1 below it. After the move the endpoint must
    // lie exactly under the pointer, so this offset is not carried along.
    ASSERT_TRUE(send(view, 0, 452, 301));
    EXPECT_EQ(view.labelledEndpoint(), 0);
    EXPECT_TRUE(send(view, 1, 450, 150));
    EXPECT_EQ(view.endpointPixel(0), QPoint(450, 150));
    EXPECT_TRUE(send(view, 2, 450, 150));
    EXPECT_EQ(view.draggedEndpoint(), -1);
    // The ends are now 300 pixels apart across and 150 up, about 335 in a straight line against
    // 300 before, so the distance must grow.
    const double dragged = view.distance();
    EXPECT_GT(dragged, before);
    // From endpoint 1 towards endpoint 0: up and to the left.
    EXPECT_GT(view.bearing(0), 270.0);
    EXPECT_LT(view.bearing(0), 360.0);

    const double zoom = map()->zoom();
    map()->setZoom(zoom + 1);
    // Called by hand, so the check need not wait for the map to draw a frame at the new zoom.
    tool.onRenderFrame();
    EXPECT_NEAR(view.distance(), dragged, 1e-9);
    const QPoint p0 = view.endpointPixel(0), p1 = view.endpointPixel(1);
    // Zoomed about the centre: each endpoint twice as far from it.
    EXPECT_NEAR(p0.y(), 300 - 2 * 150, 2);
    // One zoom level doubles the scale: endpoint 0 goes from y 150 to 0, endpoint 1 from x 750 to
    // 1050. The latter is outside the 900-pixel window, so the old zoom must return before the
    // discs are sampled.
    EXPECT_NEAR(p1.x(), 450 + 2 * 300, 2);

    // The view paints its discs: the labelled one violet, the other red.
    map()->setZoom(zoom);
    tool.layoutBand(QRect(0, 0, 900, 600), 0);
    tool.onRenderFrame();
    QImage image(900, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image);
    const QPoint a = view.endpointPixel(0), b = view.endpointPixel(1);
    // Away from the line (down to the right of 0) and the call-out (above 0).
    EXPECT_EQ(image.pixel(a.x() - 4, a.y() + 2) | 0xFF000000u, 0xFF461B7Eu);
    // Setting the alpha bits leaves only red, green and blue to compare. Endpoint 1 is the
    // unlabelled one here, because endpoint 0 was dragged last.
    EXPECT_EQ(image.pixel(b.x() + 3, b.y() + 3) | 0xFF000000u, 0xFFFF0000u);
    savePng(image, "overlays_distance_tool.png");
}

// Across the 180th meridian the tool measures the short way: its ends on one
// parallel either side of it read their distance along it (on the
// ellipsoid) and 90 and 270 degrees.
TEST_F(Tools, TheToolAcrossTheDateLineMeasuresTheShortWay) {
    start(900, 600);
    // The centre, where endpoint 0 starts, is 0.001 degrees west of the meridian, so endpoint 1,
    // to the east, lands beyond it.
    map()->setCoordinateZoom(QNav::Coordinate(-16.5, 179.999), 16);
    ASSERT_TRUE(waitUntilDrawn());
    DistanceBearingViewController tool(window.get());
    DistanceBearingView& view = *tool.view();
    const QNav::Coordinate a = map()->coordinateForPixel(QPointF(view.endpointPixel(0)));
    const QNav::Coordinate b = map()->coordinateForPixel(QPointF(view.endpointPixel(1)));
    // The expected length is degrees of longitude times metres per degree at one latitude, which
    // holds only if both ends share it.
    ASSERT_DOUBLE_EQ(a.first, b.first) << "one parallel";
    // `remainder` folds the difference into -180 to 180: from 179.999 to -179.999 is -359.998 by
    // subtraction, but 0.002 after folding.
    const double east = std::remainder(b.second - a.second, 360.0);
    // Measures how far the second end lies past 180, folded too, so it works whether the map gives
    // 180.001 or -179.999.
    ASSERT_GT(std::remainder(a.second + east - 180.0, 360.0), 0) << "the second end lies across 180";
    ASSERT_GT(east, 0);
    EXPECT_NEAR(view.distance(), east * wgs84test::metresPerDegreeEast(a.first), 0.01);
    EXPECT_NEAR(view.bearing(1), 90.0, 1e-6);
    EXPECT_NEAR(view.bearing(0), 270.0, 1e-6);
}

TEST_F(Tools, DistanceToolBearingsTurnMagneticWithinOneTurn) {
    start(900, 600);
    AppOptions& o = AppOptions::instance();
    o.setDistanceUnit(0);
    // The tool points due east, so each magnetic bearing is 90 less the declination: 90 - 95 = -5
    // reads 355, 90 + 275 = 365 reads 5, and 90 - 87 reads 3.
    struct Case {
        bool magnetic;
        bool model;
        double declination;
        const char* bearing;
    } cases[] = {
        {false, true, 5.0, "90°"},
        {true, true, 95.0, "355° M"},   // below zero wraps up
        {true, true, -275.0, "5° M"},   // past 360 wraps down
        {true, true, 87.0, "3° M"},
        {true, false, 5.0, "90°"},      // no model: true, no suffix
        {true, true, std::nan(""), "90° T"}, // field too weak to steer by: true, and says so
    };
    for (const Case& c : cases) {
        o.setShowMagneticBearing(c.magnetic);
        // A local copy lets the lambdas capture the value, so the stored override keeps no
        // reference to the loop's case.
        const double d = c.declination;
        if (c.model)
            setDeclinationSourceOverride([d] { return DeclinationSource([d](double, double) { return d; }); });
        else
            setDeclinationSourceOverride([] { return DeclinationSource(); });
        // Built after the options and the source are set, so its first label must already show
        // them, without a call to `followSettings`.
        DistanceBearingViewController tool(window.get());
        const QString text = tool.view()->labelText();
        // The leading comma matters: without it "5° M" would also match a label ending in "355°
        // M".
        EXPECT_TRUE(text.endsWith(QStringLiteral(", ") + QString::fromUtf8(c.bearing))) << text.toStdString();
    }
}

// The tool on while the settings change: told, its label takes the distance
// unit and bearing reference now chosen, the declination taken anew, with
// no endpoint moved.
TEST_F(Tools, TheLabelFollowsTheUnitAndBearingReferenceOfTheSettings) {
    start(900, 600);
    window->setZoom(10);
    window->setCenterCoordinate(10.3, 54.5);
    AppOptions& o = AppOptions::instance();
    o.setDistanceUnit(0);
    o.setShowMagneticBearing(false);
    // With 5 degrees of declination the eastward line reads 90 true and 85 magnetic, so the label
    // shows which reference is in use.
    setDeclinationSourceOverride([] { return DeclinationSource([](double, double) { return 5.0; }); });
    DistanceBearingViewController tool(window.get());
    DistanceBearingView& view = *tool.view();
    ASSERT_TRUE(view.labelText().endsWith(QStringLiteral(" km, 90\u00b0"))) << view.labelText().toStdString();
    // The rows run in sequence on one tool: the first and last change both settings, the second
    // only the unit, the third only the bearing reference.
    const struct {
        int unit;
        bool magnetic;
        const char* end;
    } cases[] = {
        {2, true, " nmi, 85\u00b0 M"},
        {1, true, " mi, 85\u00b0 M"},
        {1, false, " mi, 90\u00b0"},
        {0, true, " km, 85\u00b0 M"},
    };
    for (const auto& c : cases) {
        o.setDistanceUnit(c.unit);
        o.setShowMagneticBearing(c.magnetic);
        // The tool already exists, so it has to be told of the change before its label is read.
        view.followSettings();
        EXPECT_TRUE(view.labelText().endsWith(QString::fromUtf8(c.end)))
            << view.labelText().toStdString() << " for " << c.end;
    }
    // TearDown resets the bearing option but not the unit, so the unit is set here.
    o.setDistanceUnit(2);
}

TEST_F(Tools, DraggingAnEndpointThroughTheMapWidgetDoesNotPan) {
    start(900, 600);
    // On the heap because it must go before the test ends: removing it from the window does not
    // delete it, and the test does that itself.
    auto* tool = new DistanceBearingViewController(window.get());
    window->addOverlayViewController(tool);
    const QNav::Coordinate centre = map()->coordinate();
    QWidget* widget = window->mapWidget();
    const auto drag = [widget] {
        for (auto [type, x, y] : {std::make_tuple(QEvent::MouseButtonPress, 750, 300),
                                  std::make_tuple(QEvent::MouseMove, 725, 275),
                                  std::make_tuple(QEvent::MouseMove, 700, 250),
                                  std::make_tuple(QEvent::MouseButtonRelease, 700, 250)}) {
            QMouseEvent event(type, QPointF(x, y), widget->mapToGlobal(QPoint(x, y)), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            // Sent to the map widget rather than the view, so this also covers the way the tool
            // gets its events ahead of the map's own panning.
            QApplication::sendEvent(widget, &event);
        }
    };
    drag();
    EXPECT_NEAR(map()->coordinate().first, centre.first, 1e-9);
    EXPECT_NEAR(map()->coordinate().second, centre.second, 1e-9);
    EXPECT_EQ(tool->view()->endpointPixel(1), QPoint(700, 250));
    EXPECT_TRUE(window->removeOverlayViewController(tool));
    // Taken while the controller still exists; the QPointer turns null once the view is destroyed.
    const QPointer<DistanceBearingView> view = tool->view();
    delete tool;
    // The view must be gone before the second drag, which is meant to reach the map alone.
    EXPECT_TRUE(qovtest::waitForDestroyed(view.data())) << "the tool's view outlives it";
    // Without the tool the same drag pans the map.
    drag();
    // The pan may show only after some events are processed. The wait ends after 5 seconds at the
    // latest, and the check below decides.
    waitFor([&] { return std::fabs(map()->coordinate().second - centre.second) > 1e-6; }, 5000);
    EXPECT_GT(std::fabs(map()->coordinate().second - centre.second), 1e-6);
}

TEST_F(Tools, CrossHairIsSmallDrawnAndTransparentForTheMouse) {
    // Qt needs its application object before any widget; this test opens no map window.
    app();
    QWidget parent;
    CrossHairView cross(&parent);
    EXPECT_EQ(cross.preferredSize(), QSize(50, 50));
    EXPECT_EQ(cross.openCentreRadius(), 15);
    EXPECT_EQ(cross.tickLengthPixels(), 9);
    EXPECT_TRUE(cross.testAttribute(Qt::WA_TransparentForMouseEvents));
    cross.resize(cross.preferredSize());
    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    cross.render(&image);
    savePng(image, "overlays_cross_hair.png");
    const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    // Four ticks, right, left, below and above the centre.
    EXPECT_TRUE(dark(25 + 16, 25)) << "right tick";
    // Ticks start 15 pixels from the centre and are 9 long, so they span 15 to 24, and a sample at
    // 16 falls just inside.
    EXPECT_TRUE(dark(25 - 16, 25)) << "left tick";
    EXPECT_TRUE(dark(25, 25 + 16)) << "lower tick";
    EXPECT_TRUE(dark(25, 25 - 16)) << "upper tick";
    // The open centre: nothing within 14 px of the centre is drawn.
    int drawn = 0;
    // The limit of 14 stays one pixel inside the opening's radius of 15, clear of the ticks' inner
    // ends.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            if (std::hypot(x - 25, y - 25) <= 14 && dark(x, y)) ++drawn;
    EXPECT_EQ(drawn, 0) << "pixels drawn in the open centre";
    EXPECT_FALSE(dark(1, 1));
}

TEST_F(Tools, PositionBarFollowsTheCentreAndTakesItsBand) {
    start(800, 600);
    LatLonBarController bar(window.get(), window->mapWidget());
    const QSize size = bar.labelSize();
    EXPECT_GT(size.width(), 0);
    const std::pair<bool, int> band = bar.layoutBand(QRect(0, 0, 800, 600), 0);
    // The bar asks for its label's height plus 5 pixels above and below: a label 20 high would
    // take 30.
    EXPECT_EQ(band, std::make_pair(false, size.height() + 10));
    EXPECT_EQ(bar.label()->geometry(), QRect(400 - size.width() / 2, 5, size.width(), size.height()));
    const AppOptions& o = AppOptions::instance();
    const QNav::Coordinate c = map()->coordinate();
    // The expected text comes from the same formatters, so the check holds for whichever
    // coordinate type is set.
    EXPECT_EQ(bar.label()->text(), o.formatLatitude(c.first) + "," + o.formatLongitude(c.second));
    const int changes = bar.textChanges();
    bar.onRenderFrame();
    EXPECT_EQ(bar.textChanges(), changes) << "an unmoved centre leaves the label alone";
    map()->setCoordinate(QNav::Coordinate(c.first + 0.5, c.second));
    bar.onRenderFrame();
    EXPECT_EQ(bar.textChanges(), changes + 1);
    // The centre stays put here: a new coordinate format alone must also rewrite the text.
    AppOptions::instance().setCoordinateType(2);
    bar.onRenderFrame();
    EXPECT_EQ(bar.textChanges(), changes + 2);
    // The label keeps its size in the new format, so the height it takes from the band stays the
    // same.
    EXPECT_EQ(bar.labelSize(), size);
    // TearDown leaves the coordinate type alone, so it is put back here.
    AppOptions::instance().setCoordinateType(0);
}

TEST_F(Tools, ScreenshotOfOwnPositionLiveTrackAnchorAndDistanceTool) {
    start(900, 600);
    map()->setCoordinateZoom(QNav::Coordinate(54.50, 10.30), 14);
    window->mapWidget()->setMovedByUser(true);
    RealtimeTrackOverlay live(window.get(), *tracks);
    live.myLocation()->setWindSource([] { return 60.0; });
    tracks->addFollower(&live);
    tracks->startTracking();
    int64_t time = 0;
    // Twenty-one fixes with rising times; the longitude runs from 10.28 to 10.30, so the track
    // ends at the longitude of the view's centre.
    for (int i = 0; i <= 20; ++i)
        tracks->onLocation(10.28 + 0.001 * i, 54.49 + north(25.0 * i), 45.0, 2.0, time += 1000);
    tracks->startAnchorWatch(10.30, 54.50);
    AnchorAlarmOverlay anchor(window.get(), *tracks);
    // Centres the map again after the fixes and the anchor watch, so the screenshot's view does
    // not depend on what they did to the camera.
    map()->setCoordinateZoom(QNav::Coordinate(54.50, 10.30), 14);
    auto* tool = new DistanceBearingViewController(window.get());
    window->addOverlayViewController(tool);
    window->updateGeometry();
    waitUntilDrawn();
    // The map's frame with the tool's widget over it.
    const QImage image = window->grab().toImage();
    savePng(image, "overlays_all_over_demo_chart.png");
    // A new tool labels endpoint 1, so that handle is the violet one. The sample is a few pixels
    // off its middle, away from the line.
    const QPoint handle = tool->view()->endpointPixel(1);
    EXPECT_EQ(image.pixel(handle.x() + 4, handle.y() + 3) | 0xFF000000u, 0xFF461B7Eu) << "the tool is drawn over the chart";
    EXPECT_TRUE(live.trackLine());
    EXPECT_TRUE(live.myLocation()->positionMarker());
    EXPECT_TRUE(anchor.circle());
    window->removeOverlayViewController(tool);
    delete tool;
    // `live` is a local that `tracks` was given by address, so it must be removed before it goes
    // out of scope.
    tracks->removeFollower(&live);
    tracks->stopTracking();
    tracks->stopAnchorWatch();
}

} // namespace
