/*
 * Measures distance and bearing between two handles dragged on the chart, and draws the balloon
 * that other overlays use too. The geographic positions of the ends are the lasting state: a drag
 * rewrites them from the pointer's pixel, and each rendered frame derives the pixels from them
 * again. Distance, bearings and declinations are computed when an end moves or the settings
 * change, and are then only read while painting. Mouse events come from the map widget, where the
 * view registers itself as a delegate, because the view lets them pass through.
 */
#include "app/overlays/distance_bearing_tool.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/geodesy.hpp"
#include "app/core/units.hpp"
#include "app/host/window_host.hpp"
#include "engine/base/web_mercator.hpp"
#include "qtapi/qnav_map.hpp"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace qov {

// Draws a balloon whose pointer touches (px, py) and returns its box without the pointer; p is the
// padding, a the pointer's width and h its height. A null room.screen means no limits: the box
// stays centred above the tip and the text on one line.
QRect drawCalloutBalloon(QPainter& painter, const QFont& font, const QPen& pen, const QPen& textPen,
                         const QBrush& brush, int px, int py, const QString& text, int p, int a, int h,
                         const CalloutRoom& room) {
    const QFontMetrics metrics(font);
    const QRect bounds = metrics.boundingRect(text);
    // One less than the pixel width, since QRect's right edge is inclusive; the 2 added to the box
    // size below makes up for it.
    int tw = bounds.right() - bounds.left();
    int th = bounds.bottom() - bounds.top();
    // The outline's stroke stays on the screen too.
    const int stroke = (pen.width() + 1) / 2;
    // A 3 pixel pen gives a stroke of 2, so a screen from 0 to 799 shrinks to 2 to 797. For a null
    // screen this rectangle means nothing, which is why the tests below ask room.screen.
    const QRect screen = room.screen.adjusted(stroke, stroke, -stroke, -stroke);
    // A text wider than the screen is broken into lines that fit.
    const int widest = screen.width() - 2 * p - 2;
    const bool wrapped = !room.screen.isNull() && tw > widest && widest > 0;
    if (wrapped) {
        // The height of 1 << 20 is practically unlimited, so that the width alone decides where
        // lines break.
        const QRect lines = metrics.boundingRect(QRect(0, 0, widest, 1 << 20), Qt::TextWordWrap, text);
        tw = lines.width();
        th = lines.height();
    }
    // At least twice the pointer's width, so that the pointer's foot has room to slide even under
    // a very short text.
    const int width = std::max(tw + 2 * p + 2, 2 * a);
    const int height = std::max(th + 2 * p + 2, 2 * h);
    int left = px - width / 2;
    bool below = false;
    if (!room.screen.isNull()) {
        // Sideways first: the right edge, then the left one, so a box wider
        // than the screen keeps the start of its text in sight.
        left = std::min(left, screen.right() - width);
        left = std::max(left, screen.left());
        // Tested with the tip where the caller put it, and only then is the tip dropped. With py
        // 30, h 10 and a box 40 high the top would be at -20, so the box goes below.
        below = room.belowWhenNoRoomAbove && py - h - height < screen.top();
        if (below) py += room.tipDropWhenBelow;
    }
    // The pointer's foot stays inside the box, so it joins it wherever the
    // box went.
    const int foot = std::clamp(px, left + a / 2, std::max(left + a / 2, left + width - a / 2));
    // The edge of the box that the pointer joins: its top when below, its bottom when above.
    const int yb = below ? py + h : py - h;
    const int top = below ? yb : yb - height;
    const int bottom = below ? yb + height : yb;
    QPainterPath path;
    // Pointer and box are one outline, starting at the tip and going round, so no line is drawn
    // between them where they meet.
    path.moveTo(px, py);
    path.lineTo(foot - a / 2, yb);
    if (below) {
        path.lineTo(left, yb);
        path.lineTo(left, bottom);
        path.lineTo(left + width, bottom);
        path.lineTo(left + width, yb);
    } else {
        path.lineTo(left, yb);
        path.lineTo(left, top);
        path.lineTo(left + width, top);
        path.lineTo(left + width, yb);
    }
    path.lineTo(foot + a / 2, yb);
    path.closeSubpath();
    painter.setPen(pen);
    painter.setBrush(brush);
    painter.drawPath(path);
    painter.setPen(textPen);
    painter.setFont(font);
    // Wrapped text is laid out in a rectangle centred in the box; a single line is placed by its
    // baseline, p pixels above the box's bottom.
    if (wrapped)
        painter.drawText(QRect(left + (width - tw) / 2, top + (height - th) / 2, tw, th),
                         Qt::TextWordWrap | Qt::AlignHCenter, text);
    else
        painter.drawText(QPoint(left + width / 2 - (tw + 2) / 2, bottom - p), text);
    return QRect(left, top, width, height);
}

// ---------------------------------------------------------------------------

DistanceBearingView::DistanceBearingView(WindowHost* window)
    : QWidget(window->hostWidget()), window(window), distanceM(std::numeric_limits<double>::quiet_NaN()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    MapWindow* widget = window->mapWidget();
    const int w = widget->width();
    const int h = widget->height();
    pixels[0] = {w / 2, h / 2};
    // A third of the map's width to the right, but at least 100 pixels: 450 and 750 on a map 900
    // wide, 120 and 220 on one 240 wide.
    pixels[1] = {w / 2 + std::max(w / 3, 100), h / 2};
    // The order matters: coordinates come from the pixels just set, and the bearings from those
    // coordinates.
    updateEndpointCoordinate(0);
    updateEndpointCoordinate(1);
    recomputeBearings();
    applyStyle();
    font = QFont();
    font.setWeight(75);
    font.setPointSize(16);
    brush = QBrush(QColor::fromRgba(0xFFE0FFFFu), Qt::SolidPattern);
    pen = QPen(Qt::black, 3);
    duskPen = QPen(QColor::fromRgba(0xFFDAA520u), 3);
    widget->addMouseEventDelegate(this);
}

DistanceBearingView::~DistanceBearingView() {
    // The map widget would otherwise keep a pointer to a destroyed delegate.
    if (window && window->mapWidget()) window->mapWidget()->removeMouseEventDelegate(this);
    traceText("DistanceBearingView::~DistanceBearingView()");
}

void DistanceBearingView::applyStyle() {
    padding = arrowWidth = arrowHeight = 10;
    penWidthValue = 3;
}

int DistanceBearingView::handleRadius() { return handleRadiusValue < 0 ? (handleRadiusValue = 8) : handleRadiusValue; }
int DistanceBearingView::penWidth() { return penWidthValue < 0 ? (penWidthValue = 3) : penWidthValue; }
int DistanceBearingView::grabRadius() {
    // Three times the handle's radius, 24 pixels for a radius of 8, so a handle can be caught
    // without hitting it exactly.
    return grabRadiusValue < 0 ? (grabRadiusValue = 3 * handleRadius()) : grabRadiusValue;
}
int DistanceBearingView::calloutPadding() { return padding < 0 ? (padding = 10) : padding; }
int DistanceBearingView::calloutArrowWidth() { return arrowWidth < 0 ? (arrowWidth = 10) : arrowWidth; }
int DistanceBearingView::calloutArrowHeight() { return arrowHeight < 0 ? (arrowHeight = 10) : arrowHeight; }

void DistanceBearingView::updateEndpointCoordinate(int i) {
    if (i != 0 && i != 1) return;
    QNavMap* map = window->mapWidget()->map;
    if (!map) return;
    const QNav::Coordinate c = map->coordinateForPixel(QPointF(pixels[i].first, pixels[i].second));
    // Swapped on purpose: the map gives latitude first, while positions hold longitude first.
    positions[i] = {c.second, c.first};
}

void DistanceBearingView::updateEndpointPixel(int i) {
    QNavMap* map = window->mapWidget()->map;
    if (!map) return;
    // The end's longitude on the world copy nearest the map's centre, so
    // that an end across the 180th meridian stays beside the other.
    const double longitude = geodesy::unwrapLongitude(positions[i].first, map->coordinate().second);
    const QPointF p = map->pixelForCoordinate(QNav::Coordinate(positions[i].second, longitude));
    // The fraction is cut off, but the loss does not build up, because the position itself is not
    // rewritten here.
    pixels[i] = {static_cast<int>(p.x()), static_cast<int>(p.y())};
}

void DistanceBearingView::updateEndpointPixels() {
    updateEndpointPixel(0);
    updateEndpointPixel(1);
}

void DistanceBearingView::endpointMoved(int i) {
    updateEndpointCoordinate(i);
    recomputeBearings();
}

void DistanceBearingView::recomputeBearings() {
    // The distance is the geodesic one, and the line is drawn along the
    // geodesic; the bearing is the rhumb line's, the one an autopilot
    // steers. Both the short way round, across the 180th meridian where
    // that is shorter.
    const double lat0 = positions[0].second, lon0 = positions[0].first;
    const double lat1 = positions[1].second, lon1 = positions[1].first;
    distanceM = geodesy::distanceMetres(lat0, lon0, lat1, lon1);
    // Coinciding ends have no direction, so both bearings are set to 0.
    if (lat0 == lat1 && lon0 == lon1) {
        bearings[0] = bearings[1] = 0;
    } else {
        // Each bearing leads towards the end of its index. For ends on the same parallel, the
        // second 10 degrees east of the first, bearings[1] is 90 and bearings[0] is 270.
        bearings[1] = geodesy::rhumbInverse(lat0, lon0, lat1, lon1).bearingDegrees;
        bearings[0] = geodesy::rhumbInverse(lat1, lon1, lat0, lon0).bearingDegrees;
    }

    // Cleared first, so that both early returns below leave the bearing true. Without a source the
    // old declinations remain, but labelText ignores them.
    magneticInForce = false;
    if (!AppOptions::instance().showMagneticBearing()) {
        declinations[0] = declinations[1] = 0;
        return;
    }
    const DeclinationSource source = currentDeclinationSource();
    if (!source) return;
    declinations[0] = source(positions[0].second, positions[0].first);
    declinations[1] = source(positions[1].second, positions[1].first);
    magneticInForce = true;
}

void DistanceBearingView::followSettings() {
    // The declinations are stored, so a repaint alone would not pick up a newly enabled magnetic
    // setting.
    recomputeBearings();
    update();
}

QString DistanceBearingView::labelText() const {
    const AppOptions& options = AppOptions::instance();
    const bool magnetic = magneticInForce && options.showMagneticBearing();
    double shown = labelled == 1 ? bearings[1] : bearings[0];
    QString suffix;
    if (magnetic) {
        // The declination is the one at the far end, where the leg begins: a label on end 1 shows
        // the bearing from end 0.
        const double declination = labelled == 1 ? declinations[0] : declinations[1];
        // Where the field is too weak to steer by the bearing stays true and says so.
        if (std::isfinite(declination)) {
            shown = magneticBearing(shown, declination);
            suffix = options.bearingSuffix();
        } else {
            suffix = kTrueBearingSuffix;
        }
    }
    // Without a model the bearing is true and says nothing else.
    return options.formatDistanceShort(distanceM) + QStringLiteral(", ") + formatDegrees(shown) + suffix;
}

QPolygonF DistanceBearingView::geodesicPixels() const {
    QPolygonF polygon;
    QNavMap* map = window->mapWidget() ? window->mapWidget()->map : nullptr;
    // Without a map, or with both ends on one position, there is no curve to compute, so the
    // handles are joined directly.
    if (!map || (positions[0] == positions[1])) {
        polygon << QPointF(pixels[0].first, pixels[0].second) << QPointF(pixels[1].first, pixels[1].second);
        return polygon;
    }
    // A pixel at the zoom shown, from the first end (on the world copy
    // nearest the map's centre) the short way to the second.
    const double tolerance = map->metersPerPixelAtLatitude(0.0, map->zoom()) / navgl::EARTH_CIRCUMFERENCE_M;
    const double lon0 = geodesy::unwrapLongitude(positions[0].first, map->coordinate().second);
    const std::vector<geodesy::Position> points =
        geodesy::drawnGeodesic(positions[0].second, lon0, positions[1].second, positions[1].first, tolerance);
    polygon.reserve(static_cast<int>(points.size()));
    for (const geodesy::Position& p : points)
        polygon << map->pixelForCoordinateAsGiven(QNav::Coordinate(p.latitude, p.longitude));
    return polygon;
}

void DistanceBearingView::paintEvent(QPaintEvent*) {
    try {
        QPainter painter(this);
        paintTool(painter);
    } catch (const std::exception& e) {
        warningLine() << "DistanceBearingView::paintEvent: " << e.what();
    }
}

void DistanceBearingView::paintTool(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    const int r = handleRadius();
    for (int i = 0; i < 2; ++i) {
        painter.setBrush(QColor::fromRgba(i == labelled ? 0xFF461B7Eu : 0xFFFF0000u));
        // QRect counts both corners, so r - 1 makes the disc 2 r wide, 16 pixels for a radius of
        // 8.
        painter.drawEllipse(QRect(QPoint(pixels[i].first - r, pixels[i].second - r),
                                  QPoint(pixels[i].first + r - 1, pixels[i].second + r - 1)));
    }
    // Only the line changes with the colour scheme; the balloon has a light fill and keeps the
    // black pen.
    painter.setPen(AppOptions::instance().isDuskColourScheme() ? duskPen : pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(geodesicPixels());
    const std::pair<int, int>& at = pixels[labelled];
    // Near the screen's edge the balloon keeps whole on it.
    drawCalloutBalloon(painter, font, pen, pen, brush, at.first, at.second, labelText(), calloutPadding(),
                       calloutArrowWidth(), calloutArrowHeight(), CalloutRoom{rect(), true});
}

void DistanceBearingView::clearDrag() {
    // The labelled end is left alone, so the balloon stays at the handle that was grabbed last.
    dragged = -1;
    lastX = lastY = -1;
}

bool DistanceBearingView::hitTestEndpoint(int x, int y) {
    const int g = grabRadius();
    for (int i = 0; i < 2; ++i) {
        const int px = pixels[i].first, py = pixels[i].second;
        // The area is a square, half open: with a handle at 100 and g 24, x from 76 to 123 hits.
        // Where both squares overlap, end 0 wins because it is tested first.
        if (x >= px - g && x < px + g && y >= py - g && y < py + g) {
            // Grabbing an end also moves the balloon to it, even if it is not dragged any further.
            dragged = labelled = i;
            lastX = x;
            lastY = y;
            return true;
        }
    }
    return false;
}

bool DistanceBearingView::onMouseEvent(int kind, QMouseEvent* event) {
    const int x = static_cast<int>(event->localPos().x());
    const int y = static_cast<int>(event->localPos().y());
    bool consumed = false;
    switch (kind) {
    case Press:
        clearDrag();
        consumed = hitTestEndpoint(x, y);
        break;
    case Move:
        // A move with no end held can grab one too, so a drag also starts when the pointer comes
        // over a handle without a press there.
        if (dragged < 0) {
            clearDrag();
            consumed = hitTestEndpoint(x, y);
        } else {
            // The handle jumps to the pointer itself; the distance between the two at the grab is
            // not kept.
            pixels[dragged] = {x, y};
            endpointMoved(dragged);
            lastX = x;
            lastY = y;
            consumed = true;
        }
        break;
    case Release:
        // A release is consumed only if it ends a drag; otherwise the caller gets false.
        if (dragged >= 0) {
            clearDrag();
            consumed = true;
        }
        break;
    default: break;
    }
    if (consumed) update();
    return consumed;
}

// ---------------------------------------------------------------------------

DistanceBearingViewController::DistanceBearingViewController(WindowHost* window)
    : window(window), toolView(new DistanceBearingView(window)) {
    toolView->show();
}

DistanceBearingViewController::~DistanceBearingViewController() {
    toolView->setParent(nullptr);
    delete toolView;
}

std::pair<bool, int> DistanceBearingViewController::layoutBand(const QRect&, int) {
    // Handles are kept in map pixels and painted in the view's own, so both need the same
    // geometry.
    if (window && window->mapWidget()) toolView->setGeometry(window->mapWidget()->geometry());
    return {false, 0};
}

void DistanceBearingViewController::onRenderFrame() {
    // Recomputed before the repaint is requested, so that the handles stay on their positions
    // while the chart moves or zooms.
    toolView->updateEndpointPixels();
    toolView->update();
}

} // namespace qov
