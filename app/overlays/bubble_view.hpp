#pragma once

// A call-out bubble: a short text in a balloon whose pointer touches a chart
// position (40 pixels above it as the controller sets it up) and follows it
// as the map moves. GUI thread only.

#include "app/shell/map_view_hooks.hpp"
#include "engine/base/export.hpp"

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>

namespace qov {

class WindowHost;

class QOV_EXPORT BubbleView : public QWidget {
    Q_OBJECT
public:
    explicit BubbleView(WindowHost* window);
    ~BubbleView() override;

    void setContent(double longitude, double latitude, const QString& text);
    void setVerticalOffset(int offset) { verticalOffset = offset; }
    // A bubble with no room above its position stands under it, its
    // pointer's tip `offset` pixels below the position; by default it stays
    // above.
    void setBelowWhenNoRoomAbove(int offset) { belowOffset = offset; }
    // The upper part of the last drawn box (edges included).
    bool hitRectContains(int x, int y) const { return hitRect.contains(QPoint(x, y)); }
    QRect hitRectangle() const { return hitRect; }
    void updateAnchorPixel();
    QPointF anchorPixel() const { return anchor; }
    QString text() const { return content; }

    int penWidth();
    int padding();
    int arrowWidth();
    int arrowHeight();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyStyle();
    void drawBubble(QPainter& painter, int px, int py, const QString& text);

    WindowHost* window;
    int penWidthValue = -1;
    int paddingValue = 10;
    int arrowWidthValue = 10;
    int arrowHeightValue = 10;
    int verticalOffset = 0;
    int belowOffset = -1;
    bool hasPosition = false;
    double longitude;
    double latitude;
    QPointF anchor{-1000, -1000};
    QRect hitRect{QPoint(-1000, -1000), QPoint(-1001, -1001)};
    QString content;
    QFont font;
    QBrush brush;
    QPen pen;
    QPen textPen;
};

class QOV_EXPORT BubbleViewController : public OverlayViewControllerDefaultImpl {
    Q_OBJECT
public:
    explicit BubbleViewController(WindowHost* window);
    ~BubbleViewController() override;

    std::pair<bool, int> layoutBand(const QRect& mapRect, int y) override;
    void onRenderFrame() override;

    void showAt(double longitude, double latitude, const QString& text);
    // True when the bubble was visible and is hidden now; a bubble is
    // visible from showAt on, never before.
    bool hideIfVisible();
    bool dismissCallout() override { return hideIfVisible(); }
    BubbleView* view() const { return bubble; }

private:
    WindowHost* window;
    BubbleView* bubble;
};

} // namespace qov
