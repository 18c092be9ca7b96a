// The real main window moved between two screens of different scale (an
// Xvfb of two heads, the second scaled by 2): the chart follows each
// screen's device pixel ratio at once and fills the view at it, with the
// camera, the positions of things on the screen and the object query under
// the pointer unchanged; the program's markers and the toolbar's icons keep
// their logical size, drawn sharp at the new ratio.

#include "app/core/app_options.hpp"
#include "app/mainwin/chart_screens.hpp"
#include "app/mainwin/live_modes.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/mainwin/track_screens.hpp"
#include "app/overlays/bubble_view.hpp"
#include "app/overlays/waypoint_overlays.hpp"
#include "app/shell/map_window.hpp"
#include "app/tracks/poi.hpp"
#include "qtapi/qnav_map.hpp"
#include "qtapi/qnav_map_p.hpp"
#include "tests/app/mainwin/gps_fix_sentences.hpp"
#include "tests/app/mainwin/window_controls.hpp"
#include "tests/app/mainwin/window_test_support.hpp"
#include "tests/support/loopback_port.hpp"

#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QUdpSocket>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace qov;

namespace {

using qovtest::runPending;
using qovtest::waitFor;
using qov::test::expectControlsInsideAndReachable;
using qov::test::expectToolbarDrawn;
using qov::test::windowPicture;

// The second screen at twice the scale of the first; set before the
// program's application is made, which reads it once.
const char* withScaledScreens(const char* programName) {
    qputenv("QT_SCREEN_SCALE_FACTORS", "1;2");
    return programName;
}

class WindowScreensTest : public qovtest::WindowTest {
protected:
    WindowScreensTest() : WindowTest(withScaledScreens("shell_window_screens_test")) {}

    // The window of 800 x 600 with its GPS on a free loopback UDP port,
    // which it returns (0: none was free, and no window).
    quint16 startWindowWithGps() {
        const quint16 port = qovtest::freeLoopbackUdpPort();
        if (port == 0) return 0;
        AppOptions::instance().setGpsConnection(2, QString(), port);
        startWindow(QSize(800, 600));
        return port;
    }
};

int colourDistance(QRgb p, QRgb q) {
    return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
}

// The share of the pixels of `box` that differ by more than a quarter of
// the range in some channel between two pictures of the same size.
double differingShare(const QImage& a, const QImage& b, const QRect& box) {
    int differing = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            differing += colourDistance(p, q) > 64 ? 1 : 0;
        }
    }
    return double(differing) / double(box.width() * box.height());
}

// The blended pixels of the edges of a line that a column crosses between
// two rows: those near none of the colours at both ends and the line's own
// (the darkest between them). A line drawn for the framebuffer's ratio
// blends about one device pixel at each edge; one drawn for another ratio
// blurs over more.
int blendedEdgePixels(const QImage& image, int x, int top, int bottom) {
    QRgb darkest = image.pixel(x, top);
    for (int y = top; y <= bottom; ++y)
        if (qGray(image.pixel(x, y)) < qGray(darkest)) darkest = image.pixel(x, y);
    const QRgb above = image.pixel(x, top), below = image.pixel(x, bottom);
    int blended = 0;
    for (int y = top; y <= bottom; ++y) {
        const QRgb p = image.pixel(x, y);
        if (std::min({colourDistance(p, above), colourDistance(p, below), colourDistance(p, darkest)}) > 24) ++blended;
    }
    return blended;
}

TEST_F(WindowScreensTest, MovedBetweenScreensOfTwoScalesTheChartFillsTheViewAtEachRatio) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "needs an X server of two heads (QOV_XVFB_SCREENS)";
    ASSERT_DOUBLE_EQ(screens[0]->devicePixelRatio(), 1.0);
    ASSERT_DOUBLE_EQ(screens[1]->devicePixelRatio(), 2.0);

    startWindow(QSize(800, 600));
    QWindow* handle = window->windowHandle();
    ASSERT_NE(handle, nullptr);
    MapWindow* view = window->mapWidget();
    QNavMap* map = view->map;
    if (handle->screen() != screens[0]) handle->setScreen(screens[0]);
    ASSERT_TRUE(waitFor([&] { return view->devicePixelRatioF() == 1.0; }, 5000));
    ASSERT_TRUE(waitUntilSettled());

    // Open water south of the harbour of the demo chart: a depth area.
    const QPoint water = pixelOf(10.33, 54.49);
    ASSERT_TRUE(view->rect().contains(water));
    ASSERT_TRUE(qovtest::waitForChartObjectAt(*map, water, "DEPARE", 20000));
    const QNav::Coordinate centre = map->coordinate();
    const double zoom = map->zoom(), bearing = map->bearing();

    const QImage atOne = qovtest::rgbaOf(window->grabScreenshot());
    ASSERT_EQ(atOne.size(), view->size());
    qovtest::savePng(atOne, "shell_window_screen_scale_1.png");
    const QSize logical = view->size();
    // The dark line between the bay and the harbour's waters, where a
    // column right of the fairway crosses it.
    const int lineColumn = logical.width() * 18 / 25;
    int lineRow = logical.height() / 3;
    for (int y = logical.height() / 3; y < logical.height() * 2 / 3; ++y)
        if (qGray(atOne.pixel(lineColumn, y)) < qGray(atOne.pixel(lineColumn, lineRow))) lineRow = y;
    ASSERT_LT(qGray(atOne.pixel(lineColumn, lineRow)), 96) << "the line between the waters";
    const int blendedAtOne = blendedEdgePixels(atOne, lineColumn, lineRow - 8, lineRow + 8);
    const int halfWidth = logical.width() / 2, halfHeight = logical.height() / 2;
    const QRect quarters[] = {QRect(0, 0, halfWidth, halfHeight), QRect(halfWidth, 0, halfWidth, halfHeight),
                              QRect(0, halfHeight, halfWidth, halfHeight),
                              QRect(halfWidth, halfHeight, halfWidth, halfHeight)};

    struct Move {
        int screen;
        qreal ratio;
        const char* png;
    };
    for (const Move& move : {Move{1, 2.0, "shell_window_screen_scale_2.png"},
                             Move{0, 1.0, "shell_window_screen_scale_1_again.png"}}) {
        SCOPED_TRACE(move.png);
        handle->setScreen(screens[move.screen]);
        ASSERT_TRUE(waitFor([&] { return view->devicePixelRatioF() == move.ratio; }, 5000));
        ASSERT_TRUE(waitUntilSettled());
        EXPECT_DOUBLE_EQ(map->pixelRatio(), move.ratio);

        const QImage frame = qovtest::rgbaOf(window->grabScreenshot());
        qovtest::savePng(frame, move.png);
        ASSERT_EQ(frame.size(), logical * move.ratio) << "one framebuffer pixel per device pixel";
        // The line's edges are as sharp in device pixels as at ratio 1: the
        // programs were made for this ratio.
        EXPECT_LE(blendedEdgePixels(frame, int(lineColumn * move.ratio), int((lineRow - 8) * move.ratio),
                                    int((lineRow + 8) * move.ratio)),
                  blendedAtOne);
        // Brought back to logical pixels, the picture is the one drawn at
        // ratio 1 in every quarter of the view: the chart fills it, and its
        // lines, symbols, text and markers keep their logical size.
        const QImage shrunk = frame.scaled(logical, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (const QRect& quarter : quarters) {
            EXPECT_LT(differingShare(shrunk, atOne, quarter), 0.02)
                << "quarter at " << quarter.x() << "," << quarter.y();
        }

        EXPECT_EQ(map->coordinate(), centre) << "the camera stays";
        EXPECT_DOUBLE_EQ(map->zoom(), zoom);
        EXPECT_DOUBLE_EQ(map->bearing(), bearing);
        EXPECT_EQ(pixelOf(10.33, 54.49), water) << "positions stay in logical pixels";
        EXPECT_TRUE(qovtest::waitForChartObjectAt(*map, water, "DEPARE", 20000))
            << "the object query under the pointer finds what is drawn there";
    }
}

// The object query opened from the window on the screen of scale 2: the
// icons drawn in code (a depth area's fill, a line's sample) have twice the
// device pixels, and are drawn once more when the dialog goes to the screen
// of scale 1 and back.
TEST_F(WindowScreensTest, TheObjectQuerysIconsAreDrawnForTheScreenItIsOn) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "needs an X server of two heads (QOV_XVFB_SCREENS)";
    startWindow(QSize(800, 600));
    QWindow* handle = window->windowHandle();
    MapWindow* view = window->mapWidget();
    handle->setScreen(screens[1]);
    ASSERT_TRUE(waitFor([&] { return view->devicePixelRatioF() == 2.0; }, 5000));
    ASSERT_TRUE(waitUntilSettled());
    const QPoint water = pixelOf(10.33, 54.49);
    ASSERT_TRUE(qovtest::waitForChartObjectAt(*view->map, water, "DEPARE", 20000));

    window->chartScreens().objectQueryAction(water);
    QWidget* shown = nullptr;
    ASSERT_TRUE(waitFor([&] { return (shown = qovtest::shownWindow(QStringLiteral("Object Query Details"))); }, 5000));
    QListWidget* list = shown->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    // The depth area's entry: its icon is a sample of its fill, drawn in
    // code, at first for the screen the dialog opened on (the heads overlap
    // at the origin, so that is the first one's unless named).
    int area = -1;
    for (int i = 0; i < list->count() && area < 0; ++i)
        if (list->item(i)->text().startsWith(QLatin1String("DEPARE"))) area = i;
    ASSERT_GE(area, 0);
    EXPECT_EQ(list->item(area)->icon().availableSizes(), QList<QSize>{QSize(32, 32) * shown->devicePixelRatioF()});

    struct Move {
        int screen;
        qreal ratio;
        const char* png;
    };
    for (const Move& move : {Move{1, 2.0, "shell_window_object_query_scale_2.png"},
                             Move{0, 1.0, "shell_window_object_query_moved_to_scale_1.png"},
                             Move{1, 2.0, "shell_window_object_query_back_to_scale_2.png"}}) {
        SCOPED_TRACE(move.png);
        shown->windowHandle()->setScreen(screens[move.screen]);
        ASSERT_TRUE(waitFor([&] { return shown->devicePixelRatioF() == move.ratio; }, 5000));
        const QSize pixels = QSize(32, 32) * move.ratio;
        ASSERT_TRUE(waitFor([&] { return list->item(area)->icon().availableSizes() == QList<QSize>{pixels}; }, 5000));
        runPending();
        const QImage picture = qovtest::rgbaOf(shown->grab().toImage());
        qovtest::savePng(picture, move.png);
        ASSERT_EQ(picture.size(), shown->size() * move.ratio);
        // Across the middle of the entry: the fill 32 logical pixels wide,
        // its sides sharp (no pixel between it and the list's white).
        const QRect entry = list->visualItemRect(list->item(area)).translated(list->viewport()->mapTo(shown, QPoint()));
        const int row = int(entry.center().y() * move.ratio);
        const QRgb fill = list->item(area)->icon().pixmap(pixels).toImage().pixel(pixels.width() / 2, pixels.height() / 2);
        int filled = 0, between = 0;
        for (int x = int(entry.left() * move.ratio); x < int((entry.left() + 40) * move.ratio); ++x) {
            const QRgb p = picture.pixel(x, row);
            const int toFill = colourDistance(p, fill), toWhite = colourDistance(p, qRgb(255, 255, 255));
            filled += toFill <= 2;
            between += toFill > 2 && toWhite > 2;
        }
        EXPECT_EQ(filled, pixels.width());
        EXPECT_EQ(between, 0);
    }
    shown->close();
}

// The box of the pixels around `centre` (within `reach` of it) that differ
// by more than a quarter of the range from the same picture without what
// is looked for; empty when none do.
QRect boxOfChange(const QImage& with, const QImage& without, QPoint centre, int reach) {
    QRect box;
    for (int y = centre.y() - reach; y <= centre.y() + reach; ++y) {
        for (int x = centre.x() - reach; x <= centre.x() + reach; ++x) {
            if (!with.valid(x, y) || colourDistance(with.pixel(x, y), without.pixel(x, y)) <= 64) continue;
            box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The squared colour steps between neighbouring pixels of each row of
// `box`, summed and divided by the rows. An edge drawn across one pixel
// gives its whole step squared; the same edge smeared over two pixels (an
// image drawn for fewer device pixels and magnified) gives half of it.
double edgeEnergyPerRow(const QImage& image, const QRect& box) {
    double energy = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x < box.right(); ++x) {
            const double step = colourDistance(image.pixel(x, y), image.pixel(x + 1, y));
            energy += step * step;
        }
    }
    return energy / double(std::max(1, box.height()));
}

// The pixels of `box` near none of the colours that fill at least a
// twentieth of `solid` each (the picture's flat colours): the blended ones
// along edges. An image drawn for the device's ratio blends about one
// device pixel along each edge; one of ratio 1 magnified twice blends two.
int blendedPixels(const QImage& image, const QRect& box, const QImage& solid) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < solid.height(); ++y)
        for (int x = 0; x < solid.width(); ++x) ++counts[solid.pixel(x, y) | 0xFF000000u];
    std::vector<QRgb> flat;
    for (const auto& c : counts)
        if (c.second * 20 >= solid.width() * solid.height()) flat.push_back(c.first);
    int blended = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            int nearest = 255;
            for (QRgb c : flat) nearest = std::min(nearest, colourDistance(image.pixel(x, y), c));
            if (nearest > 32) ++blended;
        }
    }
    return blended;
}

// The own ship from a GPS fix over loopback UDP and a waypoint with its
// call-out open: moved to the screen of scale 2, both are drawn at once at
// the same logical size and as sharp in device pixels as at scale 1, where
// they were, the call-out still open; the toolbar's icons likewise.
TEST_F(WindowScreensTest, TheBoatAWaypointAndTheToolbarKeepTheirSizeAndSharpnessOnAScreenOfTwiceTheScale) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "needs an X server of two heads (QOV_XVFB_SCREENS)";
    const quint16 port = startWindowWithGps();
    ASSERT_NE(port, 0);
    QWindow* handle = window->windowHandle();
    ASSERT_NE(handle, nullptr);
    MapWindow* view = window->mapWidget();
    QNavMap* map = view->map;
    const auto moveTo = [&](int screen) {
        handle->setScreen(screens[screen]);
        return waitFor([&] { return view->devicePixelRatioF() == screens[screen]->devicePixelRatio(); }, 5000) &&
               waitUntilSettled();
    };
    // The view centred on the boat, a waypoint right of it, both on open
    // water; pictures of that view without them at both scales.
    const double boatLon = 10.31, boatLat = 54.49, pointLon = 10.33, pointLat = 54.489;
    const QNav::Coordinate centre(boatLat, boatLon);
    map->setCoordinate(centre);
    map->setZoom(13);
    ASSERT_TRUE(moveTo(1));
    const QImage bareAtTwo = qovtest::rgbaOf(window->grabScreenshot());
    ASSERT_TRUE(moveTo(0));
    const QImage bareAtOne = qovtest::rgbaOf(window->grabScreenshot());

    window->liveModes().autoFollowActionBody(false);
    QUdpSocket sender;
    ASSERT_TRUE(qovtest::sendFixUntilTaken(sender, port, true, 0, boatLon, boatLat, 0.0, 0.0));
    auto points = std::make_shared<PoiCollection>();
    points->add(std::make_shared<PoiGeneric>(pointLat, pointLon, QStringLiteral("Buoy"), QString()));
    window->trackScreens().addWayPointsOverlay(points, true, nullptr);
    ASSERT_NE(window->trackScreens().getWayPointsOverlay(), nullptr);
    BubbleView* bubble = window->trackScreens().getWayPointsOverlay()->bubble()->view();
    // The selected waypoint was centred; the view goes back to the boat.
    map->setCoordinate(centre);
    ASSERT_TRUE(waitUntilSettled());
    const QPoint boat = pixelOf(boatLon, boatLat), point = pixelOf(pointLon, pointLat);
    const int reach = 40;
    const QImage atOne = frameShowing([&](const QImage& frame) {
        return !boxOfChange(frame, bareAtOne, boat, reach).isEmpty() &&
               !boxOfChange(frame, bareAtOne, point, reach).isEmpty();
    });
    qovtest::savePng(atOne, "shell_window_boat_and_waypoint_scale_1.png");
    ASSERT_TRUE(bubble->isVisible());
    const QPoint bubbleAt = bubble->pos();
    // The toolbar's first button ("Rec"), its icon drawn from a PNG.
    QToolButton* rec = window->toolButton(0);
    ASSERT_NE(rec, nullptr);
    const QImage recAtOne = qovtest::rgbaOf(rec->grab().toImage());

    ASSERT_TRUE(moveTo(1));
    const QImage atTwo = qovtest::rgbaOf(window->grabScreenshot());
    qovtest::savePng(atTwo, "shell_window_boat_and_waypoint_scale_2.png");
    qovtest::savePng(window->grab().toImage(), "shell_window_boat_and_waypoint_scale_2_window.png");
    ASSERT_EQ(atTwo.size(), view->size() * 2);
    EXPECT_EQ(pixelOf(boatLon, boatLat), boat) << "the markers stay where they were";
    EXPECT_EQ(pixelOf(pointLon, pointLat), point);
    EXPECT_TRUE(bubble->isVisible()) << "the call-out stays open";
    EXPECT_EQ(bubble->pos(), bubbleAt);

    const QImage magnified = atOne.scaled(atTwo.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    struct Marker {
        const char* what;
        QPoint at;
    };
    for (const Marker& marker : {Marker{"the boat", boat}, Marker{"the waypoint", point}}) {
        SCOPED_TRACE(marker.what);
        const QRect one = boxOfChange(atOne, bareAtOne, marker.at, reach);
        const QRect two = boxOfChange(atTwo, bareAtTwo, marker.at * 2, reach * 2);
        ASSERT_FALSE(one.isEmpty());
        ASSERT_FALSE(two.isEmpty()) << "drawn at scale 2";
        // The same logical size: twice the device pixels, give or take the
        // edge pixel that either ratio blends.
        EXPECT_NEAR(two.width(), 2 * one.width(), 3) << one.width();
        EXPECT_NEAR(two.height(), 2 * one.height(), 3) << one.height();
        EXPECT_NEAR(two.center().x(), 2 * one.center().x(), 3);
        EXPECT_NEAR(two.center().y(), 2 * one.center().y(), 3);
        // Sharper than the picture at scale 1 magnified: drawn from images
        // of this ratio, not from those of ratio 1 scaled up.
        EXPECT_GT(edgeEnergyPerRow(atTwo, two), 1.5 * edgeEnergyPerRow(magnified, two))
            << edgeEnergyPerRow(atTwo, two) << " against " << edgeEnergyPerRow(magnified, two);
    }

    // The toolbar's icon too: drawn from its image at the new ratio, as
    // large as before, its edges as narrow in device pixels as at ratio 1.
    const QImage recAtTwo = qovtest::rgbaOf(rec->grab().toImage());
    qovtest::savePng(recAtTwo, "shell_window_toolbar_button_scale_2.png");
    ASSERT_EQ(recAtTwo.size(), recAtOne.size() * 2);
    // The icon stands over the button's text, inside its frame.
    const QRect icon(recAtTwo.width() / 5, recAtTwo.height() / 10, recAtTwo.width() * 3 / 5, recAtTwo.height() / 2);
    const QRect iconAtOne(icon.x() / 2, icon.y() / 2, icon.width() / 2, icon.height() / 2);
    const QImage flatColours = recAtOne.copy(iconAtOne);
    EXPECT_LT(blendedPixels(recAtTwo, icon, flatColours), 3 * blendedPixels(recAtOne, iconAtOne, flatColours))
        << "the icon's edges blend over more than a device pixel";
    window->liveModes().autoFollowActionBody(false);
}

// The frame the map has just drawn, read from the framebuffer still bound:
// called from the map's own report of the finished frame, which comes
// before it returns from drawing it. (`QNavMap::mapChanged` is delivered
// queued, after the paint: a report of the last frame at the old ratio may
// come after the ratio changed, and the GL state is no longer the frame's.)
QImage framebufferNow(GLuint framebuffer, const QSize& pixels) {
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    GLint bound = 0;
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    QImage image(pixels, QImage::Format_RGBA8888);
    gl->glReadPixels(0, 0, pixels.width(), pixels.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    return image.mirrored();
}

// The boat underway over the demo chart, the window moved to the screen of
// scale 2 and back: every frame the map draws at the new ratio, from the
// first (before the chart's tiles are laid out for it) to the one that
// shows the new layouts, shows the depth bands and the boat where they
// were; never the bare background.
TEST_F(WindowScreensTest, MovedToAScreenOfAnotherScaleTheChartAndTheBoatStayInEveryFrame) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "needs an X server of two heads (QOV_XVFB_SCREENS)";
    const quint16 port = startWindowWithGps();
    ASSERT_NE(port, 0);
    QWindow* handle = window->windowHandle();
    ASSERT_NE(handle, nullptr);
    MapWindow* view = window->mapWidget();
    QNavMap* map = view->map;
    if (handle->screen() != screens[0]) handle->setScreen(screens[0]);
    ASSERT_TRUE(waitFor([&] { return view->devicePixelRatioF() == 1.0; }, 5000));

    const double boatLon = 10.31, boatLat = 54.49;
    window->liveModes().autoFollowActionBody(false);
    map->setCoordinate(QNav::Coordinate(boatLat, boatLon));
    map->setZoom(13);
    ASSERT_TRUE(waitUntilSettled());
    const QImage bare = qovtest::rgbaOf(window->grabScreenshot());
    QUdpSocket sender;
    ASSERT_TRUE(qovtest::sendFixUntilTaken(sender, port, true, 0, boatLon, boatLat, 5.0, 90.0));
    // The boat's fix stays fresh however long the moves below take.
    const qovtest::FixFeed feed(sender, port, boatLon, boatLat, 5.0, 90.0);
    map->setCoordinate(QNav::Coordinate(boatLat, boatLon));
    ASSERT_TRUE(waitUntilSettled());
    const QPoint boat = pixelOf(boatLon, boatLat);
    const QImage atOne = frameShowing(
        [&](const QImage& frame) { return colourDistance(frame.pixel(boat), bare.pixel(boat)) > 64; });
    qovtest::savePng(atOne, "shell_window_screen_move_before.png");
    ASSERT_GT(colourDistance(atOne.pixel(boat), bare.pixel(boat)), 64) << "the boat is drawn";

    // Chosen points: the deep water of the bay right of the boat, the
    // shallower band north of it, the boat's middle.
    struct Point {
        const char* what;
        QPoint at;
        QRgb colour;
        int tolerance;
    };
    const QPoint deep(view->width() * 3 / 4, view->height() * 3 / 4), shallow(view->width() * 3 / 4, 30);
    ASSERT_TRUE(qovtest::waitForChartObjectAt(*map, deep, "DEPARE", 20000));
    ASSERT_TRUE(qovtest::waitForChartObjectAt(*map, shallow, "DEPARE", 20000));
    const std::vector<Point> points = {{"the deep water", deep, atOne.pixel(deep), 8},
                                       {"the shallower water", shallow, atOne.pixel(shallow), 8},
                                       {"the boat", boat, atOne.pixel(boat), 48}};
    ASSERT_GT(colourDistance(points[0].colour, points[1].colour), 24) << "the depth bands tell apart";

    struct Frame {
        qreal ratio;
        bool fullyRendered;
        QImage picture;
        QSize viewport; // the GL viewport at the frame's end
    };
    std::vector<Frame> frames;
    QNavMapPrivate* drawing = map->findChild<QNavMapPrivate*>();
    ASSERT_NE(drawing, nullptr);
    const auto recorder = QObject::connect(
        drawing, &QNavMapPrivate::mapChanged, view,
        [&](QNavMap::MapChange change) {
            if (change != QNavMap::MapChangeDidFinishRenderingFrame &&
                change != QNavMap::MapChangeDidFinishRenderingFrameFullyRendered)
                return;
            const qreal ratio = map->pixelRatio();
            const QSize pixels(qRound(view->width() * ratio), qRound(view->height() * ratio));
            GLint viewport[4] = {0, 0, 0, 0};
            QOpenGLContext::currentContext()->functions()->glGetIntegerv(GL_VIEWPORT, viewport);
            frames.push_back({ratio, change == QNavMap::MapChangeDidFinishRenderingFrameFullyRendered,
                              framebufferNow(view->defaultFramebufferObject(), pixels),
                              QSize(viewport[2], viewport[3])});
        },
        Qt::DirectConnection);
    struct Move {
        int screen;
        qreal ratio;
        const char* firstPng;
        const char* settledPng;
    };
    for (const Move& move : {Move{1, 2.0, "shell_window_screen_move_first_frame_scale_2.png",
                                  "shell_window_screen_move_settled_scale_2.png"},
                             Move{0, 1.0, "shell_window_screen_move_first_frame_scale_1.png",
                                  "shell_window_screen_move_settled_scale_1.png"}}) {
        SCOPED_TRACE(move.settledPng);
        frames.clear();
        handle->setScreen(screens[move.screen]);
        ASSERT_TRUE(waitFor([&] { return view->devicePixelRatioF() == move.ratio; }, 5000));
        ASSERT_TRUE(waitUntilSettled());
        const auto first = std::find_if(frames.begin(), frames.end(),
                                        [&](const Frame& f) { return f.ratio == move.ratio; });
        ASSERT_NE(first, frames.end()) << "frames drawn at the new ratio";
        qovtest::savePng(first->picture, move.firstPng);
        qovtest::savePng(frames.back().picture, move.settledPng);
        EXPECT_FALSE(first->fullyRendered) << "the first frame comes before the new layouts";
        EXPECT_TRUE(frames.back().fullyRendered);
        int index = 0;
        for (auto frame = first; frame != frames.end(); ++frame, ++index) {
            ASSERT_EQ(frame->picture.size(), view->size() * move.ratio);
            EXPECT_EQ(frame->viewport, frame->picture.size()) << "the viewport of frame " << index;
            for (const Point& p : points) {
                const QRgb drawn = frame->picture.pixel(p.at * move.ratio);
                EXPECT_LE(colourDistance(drawn, p.colour), p.tolerance)
                    << p.what << " in frame " << index << " of " << (frames.end() - first) << ": "
                    << std::hex << drawn << " for " << p.colour << std::dec;
            }
        }
    }
    QObject::disconnect(recorder);
    window->liveModes().autoFollowActionBody(false);
}

// Moves the window onto a screen, at an offset into its available area,
// and waits until the window follows that screen's ratio. (The heads of the
// test's X server overlap at the origin: the screen is named, as a window
// manager's move across would give it.)
bool moveOnto(MapViewLayout& window, QScreen& screen, const QPoint& offset) {
    window.windowHandle()->setScreen(&screen);
    window.move(screen.availableGeometry().topLeft() + offset);
    return qovtest::waitFor(
        [&] { return window.windowHandle()->screen() == &screen && window.devicePixelRatioF() == screen.devicePixelRatio(); },
        5000);
}

TEST_F(WindowScreensTest, MovedToAScreenOfAnotherScaleTheWindowKeepsTheSizeTheUserSaw) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "needs an X server of two heads (QOV_XVFB_SCREENS)";
    QScreen& first = *screens[0];
    QScreen& second = *screens[1];
    ASSERT_DOUBLE_EQ(second.devicePixelRatio(), 2.0);
    startWindow(QSize(800, 600));
    ASSERT_TRUE(moveOnto(*window, first, QPoint(30, 30)));
    runPending();
    ASSERT_EQ(window->size(), QSize(800, 600));

    struct Move {
        QScreen* screen;
        const char* png;
    };
    for (const Move& move : {Move{&second, "shell_window_moved_to_scale_2.png"},
                             Move{&first, "shell_window_moved_back_to_scale_1.png"}}) {
        SCOPED_TRACE(move.png);
        ASSERT_TRUE(moveOnto(*window, *move.screen, QPoint(30, 30)));
        // The platform's size for the new screen comes first; the window's
        // own follows it.
        EXPECT_TRUE(waitFor([&] { return window->windowHandle()->geometry().size() == QSize(800, 600); }, 5000))
            << window->windowHandle()->geometry().width() << "x" << window->windowHandle()->geometry().height();
        runPending();
        EXPECT_EQ(window->size(), QSize(800, 600));
        EXPECT_EQ(window->windowHandle()->geometry().size(), QSize(800, 600)) << "the size on the screen";
        EXPECT_TRUE(move.screen->availableGeometry().contains(window->frameGeometry()));
        expectControlsInsideAndReachable(*window);
        ASSERT_TRUE(waitUntilSettled());
        const QImage picture = windowPicture(*window);
        qovtest::savePng(picture, move.png);
        EXPECT_EQ(picture.size(), QSize(800, 600) * move.screen->devicePixelRatio());
        expectToolbarDrawn(*window, picture);
    }

    // Larger than the scaled screen holds (1024 x 768), it is cut to it and
    // lies on it, its toolbar whole.
    const QSize large = first.availableGeometry().size() - QSize(40, 40);
    window->resize(large);
    ASSERT_TRUE(waitFor([&] { return window->size() == large; }, 5000));
    ASSERT_TRUE(moveOnto(*window, second, QPoint(20, 20)));
    const QRect area = second.availableGeometry();
    EXPECT_TRUE(waitFor([&] { return window->size() == large.boundedTo(area.size()); }, 5000))
        << window->width() << "x" << window->height() << " on " << area.width() << "x" << area.height();
    runPending();
    EXPECT_TRUE(area.contains(window->frameGeometry()));
    EXPECT_EQ(window->windowHandle()->geometry().size(), window->size());
    expectControlsInsideAndReachable(*window);
}

// Maximised or full screen, the window keeps that state on the new screen.
TEST_F(WindowScreensTest, AMaximisedOrFullScreenWindowStaysSoOnAScreenOfAnotherScale) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "needs an X server of two heads (QOV_XVFB_SCREENS)";
    startWindow(QSize(800, 600));
    for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
        SCOPED_TRACE(int(state));
        ASSERT_TRUE(moveOnto(*window, *screens[0], QPoint(30, 30)));
        window->setWindowState(state);
        runPending();
        ASSERT_TRUE(moveOnto(*window, *screens[1], QPoint(30, 30)));
        runPending();
        EXPECT_EQ(window->windowState(), state);
        window->setWindowState(Qt::WindowNoState);
        runPending();
    }
}

// Made as small as it goes (any smaller size is taken as its least one),
// in every width and height from there, the toolbar, the read-outs and the
// buttons at the edges lie inside the window, clear of one another.
TEST_F(WindowScreensTest, DownToItsLeastSizeEveryControlLiesInsideTheWindow) {
    startWindow(QSize(800, 600));
    const QSize least = MapViewLayout::kLeastWindowSize;
    EXPECT_EQ(window->minimumSize(), least);
    AppOptions::instance().setShowZoomControls(true);
    window->setZoomControlsVisiblity();
    window->enableClearControl(true);
    window->liveModes().setSpeedFeedbackView(2.0, 45.0, true, 54.5, 10.3);
    window->liveModes().setUpTrackingStatusLabel(true, false);
    window->liveModes().setMyLocLabel(QStringLiteral("LOCATING..."), true);

    struct Case {
        QSize asked, shown;
        const char* png;
    };
    for (const Case& c : {Case{QSize(100, 80), least, "shell_window_least_size.png"},
                          Case{QSize(least.width(), 600), QSize(least.width(), 600), "shell_window_least_width.png"},
                          Case{QSize(800, 100), QSize(800, least.height()), "shell_window_least_height.png"},
                          Case{QSize(440, 400), QSize(440, 400), "shell_window_narrow.png"},
                          Case{QSize(800, 600), QSize(800, 600), "shell_window_usual_size.png"}}) {
        SCOPED_TRACE(c.png);
        window->resize(c.asked);
        ASSERT_TRUE(waitFor([&] { return window->size() == c.shown; }, 5000))
            << window->width() << "x" << window->height();
        runPending();
        expectControlsInsideAndReachable(*window);
        // Without the tracking status and the speed read-out, the my-location
        // stack and the Clear button come down to the toolbar.
        window->liveModes().setUpTrackingStatusLabel(false, false);
        window->liveModes().setSpeedFeedbackView(NAN, NAN, false, NAN, NAN);
        runPending();
        expectControlsInsideAndReachable(*window);
        window->liveModes().setSpeedFeedbackView(2.0, 45.0, true, 54.5, 10.3);
        window->liveModes().setUpTrackingStatusLabel(true, false);
        runPending();
        ASSERT_TRUE(waitUntilDrawn());
        const QImage picture = windowPicture(*window);
        qovtest::savePng(picture, c.png);
        expectToolbarDrawn(*window, picture);
    }
    // The usual size keeps the usual places: the status beside the toolbar.
    EXPECT_EQ(window->trackingStatus()->geometry().bottom(), 594);
}

} // namespace
