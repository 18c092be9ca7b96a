// The real main window moved between two screens of different scale (an
// Xvfb of two heads, the second scaled by 2): the chart follows each
// screen's device pixel ratio at once and fills the view at it, with the
// camera, the positions of things on the screen and the object query under
// the pointer unchanged.

#include "app/mainwin/map_view_layout.hpp"
#include "app/shell/map_window.hpp"
#include "qtapi/qnav_map.hpp"
#include "tests/app/mainwin/window_test_support.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace qov;

namespace {

using qovtest::waitFor;

// The second screen at twice the scale of the first; set before the
// program's application is made, which reads it once.
const char* withScaledScreens(const char* programName) {
    qputenv("QT_SCREEN_SCALE_FACTORS", "1;2");
    return programName;
}

class WindowScreensTest : public qovtest::WindowTest {
protected:
    WindowScreensTest() : WindowTest(withScaledScreens("shell_window_screens_test")) {}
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

} // namespace
