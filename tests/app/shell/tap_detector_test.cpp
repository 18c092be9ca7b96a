#include "app/shell/tap_detector.hpp"

#include <QMouseEvent>

#include <gtest/gtest.h>

using qov::TapDetector;

namespace {

QMouseEvent mouse(QEvent::Type type, double x, double y, Qt::MouseButtons buttons,
                  Qt::MouseButton button = Qt::LeftButton) {
    return QMouseEvent(type, QPointF(x, y), QPointF(x, y), QPointF(x, y), button, buttons, Qt::NoModifier);
}

bool press(TapDetector& d, double x, double y, Qt::MouseButtons buttons = Qt::LeftButton) {
    return d.onMouseEvent(TapDetector::Press, mouse(QEvent::MouseButtonPress, x, y, buttons));
}
bool move(TapDetector& d, double x, double y) {
    return d.onMouseEvent(TapDetector::Move, mouse(QEvent::MouseMove, x, y, Qt::LeftButton, Qt::NoButton));
}
bool release(TapDetector& d, double x, double y) {
    return d.onMouseEvent(TapDetector::Release, mouse(QEvent::MouseButtonRelease, x, y, Qt::NoButton));
}

} // namespace

TEST(TapDetector, ReleaseWithinFivePixelsOnBothAxesIsATap) {
    struct Case {
        double x, y;
        bool tap;
    } cases[] = {
        {105, 95, true},    {95, 105, true},  {100, 100, true}, {105.0, 105.0, true},
        {105.5, 100, false}, {100, 94.99, false}, {94.5, 100, false},
        {104, 106, false},   // a square, not a circle: one axis out is enough
        {103.9, 103.9, true}, // Euclidean 5.5, still inside the square
    };
    for (const Case& c : cases) {
        TapDetector d;
        EXPECT_FALSE(press(d, 100, 100));
        EXPECT_EQ(release(d, c.x, c.y), c.tap) << c.x << "," << c.y;
    }
}

TEST(TapDetector, ReleaseWithoutPressIsComparedWithTheStartPosition) {
    TapDetector d;
    EXPECT_EQ(d.pressX(), -100.0);
    EXPECT_EQ(d.pressY(), -100.0);
    for (QPointF p : {QPointF(0, 0), QPointF(4, 4), QPointF(400, 300)}) EXPECT_FALSE(release(d, p.x(), p.y()));
    bool left = true, right = true;
    QPoint at;
    d.takeTap(left, right, at);
    EXPECT_FALSE(left);
    EXPECT_FALSE(right);
    EXPECT_EQ(at, QPoint(-100, -100));
}

TEST(TapDetector, MovesAndOtherKindsChangeNothing) {
    TapDetector d;
    press(d, 50, 50);
    EXPECT_FALSE(move(d, 300, 300));
    EXPECT_FALSE(d.onMouseEvent(7, mouse(QEvent::MouseMove, 300, 300, Qt::LeftButton)));
    EXPECT_EQ(d.pressX(), 50.0);
    EXPECT_TRUE(d.leftPressed());
    EXPECT_TRUE(release(d, 52, 48));
    // A release changes nothing either: the same release tests the same press.
    EXPECT_TRUE(release(d, 52, 48));
}

TEST(TapDetector, TakeTapClearsOnlyTheLeftFlag) {
    TapDetector d;
    bool left = false, right = false;
    QPoint at;

    press(d, 10, 10, Qt::RightButton);
    ASSERT_TRUE(release(d, 10, 10));
    d.takeTap(left, right, at);
    EXPECT_FALSE(left);
    EXPECT_TRUE(right);

    // A left press clears the left flag only; the right flag stays set.
    press(d, 20.9, -3.7, Qt::LeftButton);
    ASSERT_TRUE(release(d, 21, -3));
    d.takeTap(left, right, at);
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
    EXPECT_EQ(at, QPoint(20, -3)); // truncated toward zero

    // A second release without a new press still tests the old press, but
    // the tap has been taken.
    ASSERT_TRUE(release(d, 22, -2));
    d.takeTap(left, right, at);
    EXPECT_FALSE(left);
    EXPECT_TRUE(right);
}

TEST(TapDetector, BothButtonsTogetherSetNeitherFlag) {
    TapDetector d;
    press(d, 100, 100, Qt::LeftButton | Qt::RightButton);
    EXPECT_TRUE(release(d, 101, 101));
    bool left = true, right = true;
    QPoint at;
    d.takeTap(left, right, at);
    EXPECT_FALSE(left);
    EXPECT_FALSE(right);

    // After a left tap a chord press clears the left flag again.
    press(d, 100, 100, Qt::LeftButton);
    press(d, 100, 100, Qt::LeftButton | Qt::MiddleButton);
    EXPECT_FALSE(d.leftPressed());
}
