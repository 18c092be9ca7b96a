#pragma once

// The measuring tool: a line with two draggable endpoints over the chart,
// labelled with the distance between them and the bearing towards the
// endpoint last touched, true or magnetic by the user's setting. The
// endpoints are kept as chart positions and placed again every frame.
// GUI thread only.

#include "app/overlays/map_line_builders.hpp"
#include "app/shell/map_view_hooks.hpp"
#include "engine/base/export.hpp"

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QPoint>
#include <QPolygonF>
#include <QWidget>

#include <utility>

namespace qov {

class WindowHost;

// Where a call-out balloon may stand: within `screen` (a null rectangle:
// anywhere), its box moved sideways to keep whole on it with the pointer's
// tip on the point, its text broken into lines where one is wider than the
// screen; with `belowWhenNoRoomAbove`, a box that would cross the top stands
// under the point instead, its pointer up and its tip `tipDropWhenBelow`
// pixels lower.
struct CalloutRoom {
    QRect screen;
    bool belowWhenNoRoomAbove = false;
    int tipDropWhenBelow = 0;
};

// The call-out balloon: a box above (px, py) with a pointer whose tip is the
// point, the text inside. Shared with the call-out bubbles. Returns the box
// (without the pointer).
QOV_EXPORT QRect drawCalloutBalloon(QPainter& painter, const QFont& font, const QPen& pen, const QPen& textPen,
                                    const QBrush& brush, int px, int py, const QString& text, int padding,
                                    int arrowWidth, int arrowHeight, const CalloutRoom& room = CalloutRoom());

class QOV_EXPORT DistanceBearingView : public QWidget, public MouseEventDelegate {
    Q_OBJECT
public:
    explicit DistanceBearingView(WindowHost* window);
    ~DistanceBearingView() override;

    bool onMouseEvent(int kind, QMouseEvent* event) override;
    void setLabelledEndpoint(int index) { labelled = index == 0 ? 0 : 1; }
    int labelledEndpoint() const { return labelled; }
    int draggedEndpoint() const { return dragged; }

    void updateEndpointPixels();
    QPoint endpointPixel(int i) const { return QPoint(pixels[i & 1].first, pixels[i & 1].second); }
    double distance() const { return distanceM; }
    double bearing(int i) const { return bearings[i & 1]; }
    // The label as it is drawn now.
    QString labelText() const;
    // The settings' distance unit or bearing reference changed: the
    // bearings are worked out again (declinations taken anew) and the label
    // drawn in them.
    void followSettings();

    int handleRadius();
    int penWidth();
    int grabRadius();
    int calloutPadding();
    int calloutArrowWidth();
    int calloutArrowHeight();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyStyle();
    void updateEndpointCoordinate(int i);
    void updateEndpointPixel(int i);
    void endpointMoved(int i);
    void recomputeBearings();
    bool hitTestEndpoint(int x, int y);
    void clearDrag();
    void paintTool(QPainter& painter);
    // The line between the ends along the geodesic, in widget pixels.
    QPolygonF geodesicPixels() const;

    WindowHost* window;
    double distanceM;
    int handleRadiusValue = -1;
    int labelled = 1;
    int penWidthValue = -1;
    int dragged = -1;
    int lastX = -1, lastY = -1;
    int grabRadiusValue = -1;
    std::pair<int, int> pixels[2];
    std::pair<double, double> positions[2];  // longitude, latitude
    double bearings[2] = {0, 0}; // rhumb line, towards each end
    double declinations[2] = {0, 0};
    bool magneticInForce = false;
    QFont font;
    QBrush brush;
    QPen pen;
    QPen duskPen;
    int padding = -1, arrowWidth = -1, arrowHeight = -1;
};

class QOV_EXPORT DistanceBearingViewController : public OverlayViewControllerDefaultImpl {
    Q_OBJECT
public:
    explicit DistanceBearingViewController(WindowHost* window);
    ~DistanceBearingViewController() override;

    std::pair<bool, int> layoutBand(const QRect& mapRect, int y) override;
    void onRenderFrame() override;

    DistanceBearingView* view() const { return toolView; }

private:
    WindowHost* window;
    DistanceBearingView* toolView;
};

} // namespace qov
