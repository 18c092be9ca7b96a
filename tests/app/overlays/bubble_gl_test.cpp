// Call-out bubbles on the real main window: the pointer's tip above the
// position, the box that counts as a hit, following the chart, and hiding
// (by a tap beside them or by Escape).

#include "app/overlays/bubble_view.hpp"
#include "qtapi/qnav_map.hpp"
#include "tests/app/overlays/overlay_fixture.hpp"

#include <QImage>
#include <QPointer>
#include <QTest>

using namespace qov;
using namespace overlaytest;

namespace {

class Bubbles : public OverlayTest {};

TEST_F(Bubbles, TheTipStandsFortyPixelsAboveThePositionAndFollowsTheChart) {
    start(900, 600);
    BubbleViewController bubble(window.get());
    bubble.layoutBand(QRect(0, 0, 900, 600), 0);
    // Nothing shown yet: there is nothing to hide, so a tap beside the
    // markers of its overlay goes on to the map.
    EXPECT_TRUE(bubble.view()->isHidden());
    EXPECT_FALSE(bubble.hideIfVisible());

    const QNav::Coordinate at = map()->coordinateForPixel(QPointF(450, 300));
    bubble.showAt(at.second, at.first, QStringLiteral("WP 12"));
    BubbleView& view = *bubble.view();
    EXPECT_FALSE(view.isHidden());
    EXPECT_NEAR(view.anchorPixel().x(), 450, 0.5);
    EXPECT_NEAR(view.anchorPixel().y(), 300, 0.5);
    QImage image(900, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    savePng(image, "overlays_bubble.png");
    // Tip at y 260, box bottom at 250; the lowest 10 rows are no hit.
    const QRect hit = view.hitRectangle();
    EXPECT_EQ(hit.bottom(), 300 - 40 - 10 - 10 - 1);
    struct Case {
        int x, y;
        bool hits;
    } cases[] = {{450, 239, true}, {450, 240, false}, {450, 245, false}, {450, 255, false}, {450, hit.top(), true}};
    for (const Case& c : cases) EXPECT_EQ(view.hitRectContains(c.x, c.y), c.hits) << c.y;
    EXPECT_EQ(image.pixel(450, 245) | 0xFF000000u, 0xFFE0FFFFu) << "the box is filled";
    EXPECT_EQ(image.pixel(450, 280) | 0xFF000000u, 0xFFFFFFFFu) << "nothing between tip and position";

    // Panning moves the bubble with the chart on the next frame.
    map()->setCoordinate(map()->coordinateForPixel(QPointF(350, 300)));
    bubble.onRenderFrame();
    EXPECT_NEAR(view.anchorPixel().x(), 550, 1.0);
    EXPECT_TRUE(bubble.hideIfVisible());
}

TEST_F(Bubbles, AnEmptyTextKeepsAMinimumBoxAndOffsetZeroTouchesThePoint) {
    start(900, 600);
    BubbleViewController bubble(window.get());
    bubble.layoutBand(QRect(0, 0, 900, 600), 0);
    BubbleView& view = *bubble.view();
    view.setVerticalOffset(0);
    const QNav::Coordinate at = map()->coordinateForPixel(QPointF(300, 400));
    bubble.showAt(at.second, at.first, QString());
    QImage image(900, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // An empty text measures -1 wide: 21 = -1 + 2 x padding + 2, at least 2 x arrow width.
    EXPECT_EQ(view.hitRectangle().width(), 21);
    EXPECT_EQ(view.hitRectangle().bottom(), 400 - 10 - 10 - 1);
    // The pointer reaches down to the position itself.
    EXPECT_LT(qGray(image.pixel(300, 398)), 128);
    QPointer<BubbleView> goneView;
    {
        BubbleViewController gone(window.get());
        goneView = gone.view();
    }
    EXPECT_TRUE(qovtest::waitForDestroyed(goneView.data())) << "the bubble outlives its controller";
}

// Escape over the map hides every shown call-out of the window, as a tap
// beside it would; Escape with a modifier and other keys leave them.
TEST_F(Bubbles, EscapeHidesTheShownCallOuts) {
    start(900, 600);
    BubbleViewController first(window.get()), second(window.get());
    for (BubbleViewController* bubble : {&first, &second}) window->addOverlayViewController(bubble);
    const QNav::Coordinate at = map()->coordinateForPixel(QPointF(450, 300));
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool hides;
    };
    const Case cases[] = {
        {Qt::Key_Escape, Qt::ShiftModifier, false},
        {Qt::Key_Minus, Qt::NoModifier, false},
        {Qt::Key_Escape, Qt::NoModifier, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << int(c.key) << " modifiers " << int(c.modifiers));
        first.showAt(at.second, at.first, QStringLiteral("WP 1"));
        second.showAt(at.second, at.first, QStringLiteral("WP 2"));
        QTest::keyClick(window.get(), c.key, c.modifiers);
        EXPECT_EQ(first.view()->isHidden(), c.hides);
        EXPECT_EQ(second.view()->isHidden(), c.hides);
    }
    // Nothing shown: Escape changes nothing, and a new call-out shows.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    first.showAt(at.second, at.first, QStringLiteral("WP 1"));
    EXPECT_FALSE(first.view()->isHidden());
    for (BubbleViewController* bubble : {&first, &second}) window->removeOverlayViewController(bubble);
}

} // namespace
