// Call-out bubbles on the real main window: the pointer's tip above the
// position, the box that counts as a hit, following the chart, and hiding
// (by a tap beside them or by Escape).

#include "app/overlays/bubble_view.hpp"
#include "app/overlays/distance_bearing_tool.hpp"
#include "qtapi/qnav_map.hpp"
#include "tests/app/overlays/overlay_fixture.hpp"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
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

// The balloon on a screen of 400 x 300: where it fits it stands centred
// above its point; near an edge it moves sideways, at the top it stands
// under the point when it may, and a text wider than the screen is broken
// into lines. The tip stays on the point (its pixel is the outline's).
TEST_F(Bubbles, TheBalloonKeepsWholeOnItsScreen) {
    app();
    const QRect screen(0, 0, 400, 300);
    QFont font;
    font.setWeight(75);
    font.setPointSize(16);
    const QString shortText = QStringLiteral("1.41 nmi, 53.67\u00b0");
    const QString longText = QStringLiteral("Own position: beyond what the chart shows, at 85.200000, 20.000000");
    const int oneLine = QFontMetrics(font).boundingRect(shortText).height();
    const struct {
        QPoint tip;
        QString text;
        bool mayGoBelow;
        bool centred, below, severalLines;
    } cases[] = {
        {{200, 150}, shortText, true, true, false, false},
        {{395, 150}, shortText, true, false, false, false},
        {{3, 150}, shortText, true, false, false, false},
        {{200, 20}, shortText, true, true, true, false},
        {{200, 20}, shortText, false, true, false, false}, // stays above, as it was asked
        {{390, 10}, shortText, true, false, true, false},
        {{200, 200}, longText, true, false, false, true},
    };
    for (const auto& c : cases) {
        QImage image(screen.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        const QRect box = drawCalloutBalloon(painter, font, QPen(Qt::black, 3), QPen(Qt::black, 3),
                                             QBrush(QColor(0xE0, 0xFF, 0xFF)), c.tip.x(), c.tip.y(), c.text, 10, 10, 10,
                                             CalloutRoom{screen, c.mayGoBelow});
        painter.end();
        const std::string at = std::to_string(c.tip.x()) + "," + std::to_string(c.tip.y());
        if (c.mayGoBelow) {
            EXPECT_TRUE(screen.adjusted(1, 1, -2, -2).contains(box)) << at << ": box " << box.x() << "," << box.y() << " "
                                                                     << box.width() << "x" << box.height();
        }
        EXPECT_EQ(box.center().x() == c.tip.x(), c.centred) << at;
        EXPECT_EQ(box.top() > c.tip.y(), c.below) << at;
        EXPECT_EQ(box.height() > 2 * oneLine + 20, c.severalLines) << at;
        EXPECT_LT(qGray(image.pixel(std::clamp(c.tip.x(), 0, 399), c.tip.y())), 100) << at << ": the tip on the point";
    }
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
