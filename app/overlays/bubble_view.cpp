/*
 * Draws a text balloon tied to a chart position. The controller lays the view over the map widget
 * and, on each rendered frame, has it turn the stored longitude and latitude into a pixel before
 * asking for a repaint. Painting goes through the shared balloon routine, whose returned box
 * becomes the rectangle that taps are tested against. That rectangle is therefore as old as the
 * last paint.
 */
#include "app/overlays/bubble_view.hpp"

#include "app/core/app_log.hpp"
#include "app/overlays/distance_bearing_tool.hpp"
#include "app/host/window_host.hpp"
#include "qtapi/qnav_map.hpp"

#include <QPainter>

#include <exception>
#include <limits>

namespace qov {

BubbleView::BubbleView(WindowHost* window)
    : QWidget(window->hostWidget()), window(window), longitude(std::numeric_limits<double>::quiet_NaN()),
      latitude(std::numeric_limits<double>::quiet_NaN()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    applyStyle();
    hide();
}

BubbleView::~BubbleView() {
    traceText("BubbleView::~BubbleView()");
}

// A negative field means unset: the first call stores the default and returns it.
int BubbleView::penWidth() { return penWidthValue < 0 ? (penWidthValue = 3) : penWidthValue; }
int BubbleView::padding() { return paddingValue < 0 ? (paddingValue = 10) : paddingValue; }
int BubbleView::arrowWidth() { return arrowWidthValue < 0 ? (arrowWidthValue = 10) : arrowWidthValue; }
int BubbleView::arrowHeight() { return arrowHeightValue < 0 ? (arrowHeightValue = 10) : arrowHeightValue; }

void BubbleView::applyStyle() {
    paddingValue = arrowWidthValue = arrowHeightValue = 10;
    pen = QPen(Qt::black, penWidth());
    textPen = pen;
    brush = QBrush(QColor::fromRgba(0xFFE0FFFFu), Qt::SolidPattern);
    font = QFont();
    font.setWeight(75);
    font.setPointSize(16);
}

void BubbleView::setContent(double lon, double lat, const QString& text) {
    // Set before the anchor is computed, because updateAnchorPixel does nothing without a
    // position.
    hasPosition = true;
    longitude = lon;
    latitude = lat;
    content = text;
    updateAnchorPixel();
}

void BubbleView::updateAnchorPixel() {
    if (!hasPosition || !window || !window->mapWidget()->map) return;
    // The coordinate takes latitude first, while setContent takes longitude first.
    anchor = window->mapWidget()->map->pixelForCoordinate(QNav::Coordinate(latitude, longitude));
}

void BubbleView::paintEvent(QPaintEvent*) {
    try {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        drawBubble(painter, static_cast<int>(anchor.x()), static_cast<int>(anchor.y() - verticalOffset), content);
    } catch (const std::exception& e) {
        warningLine() << "BubbleView::paintEvent: " << e.what();
    }
}

void BubbleView::drawBubble(QPainter& painter, int px, int py, const QString& text) {
    // The tip is already raised by verticalOffset, so going below has to undo that first. With a
    // position at y 100, an offset of 40 and a below offset of 5, py is 60 and the drop 45, which
    // puts the tip at 105.
    const int h = arrowHeight();
    // On the screen whole: moved sideways near its edges, and under the
    // position where one may stand there.
    const CalloutRoom room{rect(), belowOffset >= 0, verticalOffset + belowOffset};
    const QRect box = drawCalloutBalloon(painter, font, pen, textPen, brush, px, py, text, padding(), arrowWidth(), h, room);
    // A box above ends h rows over the tip, so its top can exceed py only when it went below.
    if (box.top() > py)
        hitRect = box;
    else // The box without its lowest h rows.
        hitRect = QRect(QPoint(box.left(), box.top()), QPoint(box.left() + box.width() - 1, py - h - h - 1));
}

// ---------------------------------------------------------------------------

BubbleViewController::BubbleViewController(WindowHost* window) : window(window), bubble(new BubbleView(window)) {
    bubble->setVerticalOffset(40);
    // Hidden until it has something to show: an empty bubble that counted
    // as shown would take the first tap beside the markers for itself.
}

BubbleViewController::~BubbleViewController() {
    bubble->setParent(nullptr);
    delete bubble;
}

std::pair<bool, int> BubbleViewController::layoutBand(const QRect&, int) {
    // Anchor pixels are map pixels, so the view has to cover the same rectangle as the map widget.
    if (window && window->mapWidget()) bubble->setGeometry(window->mapWidget()->geometry());
    return {false, 0};
}

void BubbleViewController::onRenderFrame() {
    bubble->updateAnchorPixel();
    bubble->update();
}

void BubbleViewController::showAt(double longitude, double latitude, const QString& text) {
    bubble->setContent(longitude, latitude, text);
    bubble->show();
    bubble->update();
}

bool BubbleViewController::hideIfVisible() {
    // isHidden reports the bubble's own state, so a bubble under a hidden parent still counts as
    // shown.
    if (bubble->isHidden()) return false;
    bubble->hide();
    return true;
}

} // namespace qov
