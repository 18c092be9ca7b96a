// The marker and polyline overlay and the marker symbol layer on the real
// main window: five taps step the line through its styles and remove it,
// the markers turn and move, a marker tap names its record, and the overlay
// leaves the window when the host goes.

#include "app/diagnostics/store_selftests.hpp"
#include "app/diagnostics/test_host.hpp"
#include "app/diagnostics/test_marker_group.hpp"
#include "app/shell/map_window.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"
#include "tests/app/diagnostics/diag_test_support.hpp"
#include "tests/app/overlays/overlay_fixture.hpp"

#include <QTest>

#include <algorithm>
#include <functional>
#include <cmath>

using overlaytest::OverlayTest;
using qov::diag::TestMarkerGroup;
using qov::diag::TestOurClasses;

namespace {

// Holds colour only. Alpha is dropped, so the checks compare the final blended picture and not how
// opaque a layer is.
struct Rgb {
    int r, g, b;
};

// A point outside the image gives an invalid colour that reads as 0,0,0, so it would count as
// drawn line and not as background.
Rgb at(const QImage& image, QPoint p) {
    const QColor c = image.pixelColor(p);
    return {c.red(), c.green(), c.blue()};
}

// The limit holds for each channel separately and includes the bound. With 40, the half blue
// {128,128,255} accepts red and green from 88 to 168, so neither opaque blue (0) nor white (255)
// can pass for it.
bool near(const Rgb& a, const Rgb& b, int tolerance = 40) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string text(const Rgb& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

const Rgb kWhite{255, 255, 255};

class MarkerOverlayTest : public OverlayTest {
protected:
    // A point of the window image on the two-point test line, `offset`
    // pixels across it.
    QPoint onLine(double fraction, double offset = 0.0) const {
        // The end points are projected anew on each call, so the result is right only for an image
        // taken with the present camera. The normal is the line's direction turned a quarter and
        // cut to length 1: for d = (30,40) the length is 50, the normal (-0.8,0.6), and an offset
        // of 5 moves the point by (-4,3). The two ends must not fall on one pixel, or the length
        // is zero.
        std::vector<double> lons, lats;
        qov::diag::testPathCoordinates(0, lons, lats);
        const QPointF a = map()->pixelForCoordinate({lats[0], lons[0]});
        const QPointF b = map()->pixelForCoordinate({lats[1], lons[1]});
        const QPointF d = b - a;
        const double length = std::hypot(d.x(), d.y());
        const QPointF normal(-d.y() / length, d.x() / length);
        const QPointF p = a + fraction * d + offset * normal;
        return window->mapWidget()->mapTo(window.get(), p.toPoint());
    }
    // Thickness of the line in pixels across it at its middle.
    int thickness(const QImage& image) const {
        // Takes 41 samples, one pixel apart, from -20 to 20 across the line and counts those that
        // are not nearly white. Blended edge pixels count too, so a line can measure slightly more
        // than its width, and no result exceeds 41.
        int n = 0;
        for (int k = -20; k <= 20; ++k)
            if (!near(at(image, onLine(0.5, k)), kWhite, 30)) ++n;
        return n;
    }
    // A plain style with glyphs, which symbol layers need to draw.
    bool plainSymbolBackground(const QString& colour = QStringLiteral("#FFFFFF")) {
        // Cleared before the new style is set; otherwise the wait below could end at once on the
        // flag left by the previous style.
        styleLoaded = false;
        // The new style has no sources and one background layer, so whatever an earlier step added
        // to the style is gone. Only %1 is filled in here; {fontstack} and {range} stay as they
        // are for the renderer.
        map()->setStyleJson(
            QStringLiteral(R"({"version": 8, "glyphs": "asset://styles/glyphs/{fontstack}/{range}.pbf",)"
                           R"( "sources": {}, "layers": [{"id": "bg", "type": "background",)"
                           R"( "paint": {"background-color": "%1"}}]})")
                .arg(colour));
        return overlaytest::waitFor([this] { return styleLoaded; }, 20000) && waitUntilDrawn();
    }
    void tapMap() {
        // Near the right edge at half height, in the map widget's own coordinates, so this point
        // needs no mapping to the window as in onLine().
        const QPoint corner(window->mapWidget()->width() - 30, window->mapWidget()->height() / 2);
        QTest::mouseClick(window->mapWidget(), Qt::LeftButton, {}, corner);
    }
};

} // namespace

// The counter stands for the style being shown. It goes 2, 3, 4, 5, 0, 1 over the six taps: the
// fifth removes the line and the sixth begins the round again.
TEST_F(MarkerOverlayTest, FiveTapsStepTheLineStylesThenRemoveIt) {
    start();
    ASSERT_TRUE(plainBackground());
    TestOurClasses host;
    EXPECT_EQ(host.testMarkerGroupOverlay(window.get()), 1);
    TestMarkerGroup* overlay = host.markerOverlay();
    ASSERT_NE(overlay, nullptr);
    const auto& list = window->mapWidget()->overlayViewControllers();
    EXPECT_EQ(std::count(list.begin(), list.end(), static_cast<qov::OverlayViewController*>(overlay)), 1);
    // Every pixel measured below depends on the camera, so the zoom that showing the overlay
    // leaves behind is pinned down first.
    EXPECT_NEAR(map()->zoom(), 14.0, 1e-6);

    QImage image = grab();
    savePng(image, "diag_line_0_shown.png");
    EXPECT_FALSE(near(at(image, onLine(0.5)), kWhite, 30)) << text(at(image, onLine(0.5)));
    const int firstThickness = thickness(image);
    EXPECT_GE(firstThickness, 1);

    struct Step {
        const char* png;
        int counter;
    };
    const Step steps[] = {{"diag_line_1_width4.png", 2},   {"diag_line_2_blue.png", 3},
                          {"diag_line_3_halfblue.png", 4}, {"diag_line_4_red16.png", 5},
                          {"diag_line_5_removed.png", 0},  {"diag_line_6_again.png", 1}};
    // Pictures are kept and judged after the loop. shots[i] is the map after tap i + 1, so
    // shots[4] shows the removed line.
    std::vector<QImage> shots;
    for (const Step& s : steps) {
        tapMap();
        EXPECT_EQ(overlay->stepCounter(), s.counter) << s.png;
        // Compares two truth values: the polyline must be null at counter 0 and must exist at
        // every other step.
        EXPECT_EQ(overlay->polyline() == nullptr, s.counter == 0) << s.png;
        shots.push_back(grab());
        savePng(shots.back(), s.png);
    }
    // Width 4.
    EXPECT_GE(thickness(shots[0]), 4);
    // The upper bound leaves room for blended edge pixels on a slanted line but still rules out
    // the later width of 16.
    EXPECT_LE(thickness(shots[0]), 7);
    // Opaque blue, then blue at half opacity over white.
    EXPECT_TRUE(near(at(shots[1], onLine(0.5)), {0, 0, 255})) << text(at(shots[1], onLine(0.5)));
    // Half opacity over white gives 0.5 * 0 + 0.5 * 255, about 128, for red and green, while blue
    // stays 255.
    EXPECT_TRUE(near(at(shots[2], onLine(0.5)), {128, 128, 255})) << text(at(shots[2], onLine(0.5)));
    // Red of width 16: red six pixels across the line too.
    EXPECT_TRUE(near(at(shots[3], onLine(0.5)), {255, 0, 0})) << text(at(shots[3], onLine(0.5)));
    // A width of 16 reaches 8 pixels to either side, so a point 6 pixels off is inside it. A line
    // of width 4 reaches only 2 and would show white here.
    EXPECT_TRUE(near(at(shots[3], onLine(0.5, 6)), {255, 0, 0})) << text(at(shots[3], onLine(0.5, 6)));
    EXPECT_GE(thickness(shots[3]), 14);
    // Gone, then a new two-point line.
    EXPECT_TRUE(near(at(shots[4], onLine(0.5)), kWhite, 5)) << text(at(shots[4], onLine(0.5)));
    EXPECT_FALSE(near(at(shots[5], onLine(0.5)), kWhite, 30));
}

TEST_F(MarkerOverlayTest, MarkersTurnMoveToggleAndNameTheirTap) {
    start();
    ASSERT_TRUE(plainSymbolBackground());
    TestMarkerGroup overlay(window.get());
    EXPECT_EQ(overlay.addTestMarkers(), 1);
    EXPECT_EQ(overlay.addTestMarkers(), 2);
    EXPECT_EQ(overlay.addTestMarkers(), 3);
    ASSERT_TRUE(overlay.group());
    // Three calls returned 1, 2 and 3, yet there are five markers and not a multiple for each
    // call: the return value counts calls, not markers.
    EXPECT_EQ(overlay.markers().size(), 5u);
    EXPECT_EQ(qov::diag::testMarkerRecords()[3].imagePath,
              (window->mapWidget()->settings.assetPath() + "/styles/naut_images/orange_marker.png").toStdString());

    std::vector<float> angles;
    for (int i = 0; i < 8; ++i) {
        overlay.rotateTestMarker();
        angles.push_back(overlay.turnAngle());
    }
    // Each turn adds 45 degrees and wraps at a full circle, so the eighth gives 0 and not 360.
    // Multiples of 45 are exact in a float, which allows the plain comparison.
    EXPECT_EQ(angles, (std::vector<float>{45, 90, 135, 180, 225, 270, 315, 0}));
    std::vector<int> moves;
    for (int i = 0; i < 5; ++i) {
        overlay.moveTestMarker();
        moves.push_back(overlay.moveIndex());
    }
    EXPECT_EQ(moves, (std::vector<int>{1, 2, 3, 4, 0}));
    EXPECT_EQ(overlay.markers().size(), 5u);

    // The starting state is read and not assumed; two toggles must lead back to it.
    const bool visible = overlay.group()->getVisibility();
    overlay.toggleTestMarkers();
    EXPECT_EQ(overlay.group()->getVisibility(), !visible);
    overlay.toggleTestMarkers();
    EXPECT_EQ(overlay.group()->getVisibility(), visible);

    // A tap on the orange marker names it on the error stream.
    const auto& orange = qov::diag::testMarkerRecords()[3];
    map()->setCoordinateZoom({orange.latitude, orange.longitude}, 15);
    const QImage image = grab();
    savePng(image, "diag_markers.png");
    // Capturing begins only now, so nothing printed by the earlier steps can pass for the tap's
    // line.
    diagtest::Captured c;
    const QPointF p = map()->pixelForCoordinate({orange.latitude, orange.longitude});
    bool named = false;
    // The picture may stand above its coordinate, so up to seven taps climb from 0 to 24 pixels in
    // steps of 4 and stop at the first that hits. Smaller y is higher up.
    for (int dy = 0; dy <= 24 && !named; dy += 4) {
        map()->handleTapForMarkerPins(p.x(), p.y() - dy);
        named = c.errLines().contains(QStringLiteral("Tapped on:orange_marker"));
    }
    EXPECT_TRUE(named) << c.errLines().join(QLatin1Char('|')).toStdString();
}

TEST_F(MarkerOverlayTest, LeavesTheWindowAndTheMapWhenTheHostGoes) {
    start();
    ASSERT_TRUE(plainBackground());
    // Both outlive the block below. After the host has gone, the pointer serves only as an address
    // to look for in the list and must not be followed.
    QString lineLayer;
    qov::OverlayViewController* registered = nullptr;
    {
        TestOurClasses host;
        host.testMarkerGroupOverlay(window.get());
        host.markerOverlay()->addTestMarkers();
        registered = host.markerOverlay();
        lineLayer = host.markerOverlay()->polyline()->getLineLayerId();
        // The line reaches the map through the overlays' redraw throttle.
        overlaytest::waitFor([&] { return map()->layerExists(lineLayer); }, 5000);
        // The layer has to be seen on the map first; otherwise finding it absent later would prove
        // nothing.
        EXPECT_TRUE(map()->layerExists(lineLayer));
    }
    const auto& list = window->mapWidget()->overlayViewControllers();
    EXPECT_EQ(std::count(list.begin(), list.end(), registered), 0);
    // Removal may also take a while to reach the map. The result of the wait is ignored because
    // the check after it gives the verdict.
    overlaytest::waitFor([&] { return !map()->layerExists(lineLayer); }, 5000);
    EXPECT_FALSE(map()->layerExists(lineLayer));
    // Taps after the host went reach nothing of it.
    QTest::mouseClick(window->mapWidget(), Qt::LeftButton, {}, QPoint(40, 40));
}

TEST_F(MarkerOverlayTest, AWindowGoneFirstIsNotTouched) {
    start();
    ASSERT_TRUE(plainBackground());
    TestOurClasses host;
    host.testMarkerGroupOverlay(window.get());
    host.markerOverlay()->addTestMarkers();
    window.reset();
    // Objects handed to deleteLater() are destroyed here, so the steps below meet a window that is
    // wholly gone and not one still waiting for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Every step now finds no map and does nothing; the host then goes.
    TestMarkerGroup* overlay = host.markerOverlay();
    overlay->rotateTestMarker();
    overlay->moveTestMarker();
    EXPECT_EQ(overlay->stepPolylineStyleTest(), 3);
}

TEST_F(MarkerOverlayTest, SymbolLayerFromTheBuiltInFeatures) {
    start();
    // The dark background is (32,48,64). It fails both colour tests further down, whereas a white
    // one would itself be counted as label.
    ASSERT_TRUE(plainSymbolBackground(QStringLiteral("#203040")));
    TestOurClasses host;
    host.testMarkerSymbolLayer(map(), QStringLiteral(QOV_SOURCE_DIR "/assets"));
    EXPECT_TRUE(map()->sourceExists(QStringLiteral("rurodudero_source")));
    EXPECT_TRUE(map()->layerExists(QStringLiteral("markerArrow")));
    map()->setCoordinateZoom({37.8115, -122.3890}, 15);
    const QImage image = grab();
    savePng(image, "diag_symbol_layer.png");
    // The turned purple pin and the white label at the features' place.
    const auto count = [this](const QImage& shot, const std::function<bool(const Rgb&)>& test) {
        const QPoint centre =
            window->mapWidget()->mapTo(window.get(), map()->pixelForCoordinate({37.8115, -122.3890}).toPoint());
        int n = 0;
        // Looks at a square of 81 by 81 pixels and adds 1 for each pixel that passes. The checks
        // ask for more than 10 of these 6561, so the exact shape of pin and letters does not
        // matter.
        for (int dx = -40; dx <= 40; ++dx)
            for (int dy = -40; dy <= 40; ++dy) n += test(at(shot, centre + QPoint(dx, dy)));
        return n;
    };
    const auto purple = [](const Rgb& c) { return c.r > 100 && c.b > 100 && c.g < 60; };
    const auto white = [](const Rgb& c) { return c.r > 230 && c.g > 230 && c.b > 230; };
    EXPECT_GT(count(image, purple), 10);
    EXPECT_GT(count(image, white), 10);

    // Without the developer folder the images are refused; source, layer and
    // the labels stay.
    TestOurClasses bare;
    bare.testMarkerSymbolLayer(nullptr);
    // Setting the style again drops the source and layer of the first host, so the layer found
    // below must come from the second call.
    ASSERT_TRUE(plainSymbolBackground(QStringLiteral("#203040")));
    bare.testMarkerSymbolLayer(map(), QStringLiteral("/nonexistent-developer-folder"));
    EXPECT_TRUE(map()->layerExists(QStringLiteral("markerArrow")));
    const QImage labelsOnly = grab();
    savePng(labelsOnly, "diag_symbol_layer_no_images.png");
    EXPECT_EQ(count(labelsOnly, purple), 0);
    EXPECT_GT(count(labelsOnly, white), 10);
}
