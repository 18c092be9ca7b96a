#pragma once

// One EditableRoute on the chart: the route line (with a label per leg when
// asked), a marker group of the route points and a marker group of the
// along-route waypoints. The drawing never changes the route: its owner
// changes the route, then tells the drawing what changed, and the drawing
// touches only the marker concerned where it can.
//
// Marker i of the route point group is route point i (drawn with kinds 0
// and 1) or route waypoint i (kind 2); marker i of the along-route group is
// along-route waypoint i. Notifications with an index outside the group do
// nothing to the markers. GUI thread only.
//
// Route point markers that would lie on top of one another at the current
// zoom are thinned by the map's symbol placement, so that a dense route
// draws only the points one can tell apart: the point being edited (the
// last one pressed, dragged, moved, renamed or inserted), the active
// waypoint, the first and the last point are placed before the others and
// always drawn. With leg labels the line is drawn as one line through every
// point and the legs carry only their labels.

#include "engine/base/export.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QObject;

namespace navglh {
class DirectLineLayer;
class MarkerGroup;
class Polyline;
} // namespace navglh

namespace qov {

class EditableRoute;
class WindowHost;

class QOV_EXPORT AddEditableRouteToMap {
public:
    // The route must outlive the drawing; nothing is drawn yet.
    AddEditableRouteToMap(WindowHost* layout, EditableRoute* route, bool legLabels, bool routePointNames,
                          bool alongRouteNames);
    ~AddEditableRouteToMap();
    AddEditableRouteToMap(const AddEditableRouteToMap&) = delete;
    AddEditableRouteToMap& operator=(const AddEditableRouteToMap&) = delete;

    // The line, the route points of that kind, then every along-route waypoint.
    void drawAll(int kind);
    void drawRouteLine();
    // 0: the marker of the last point only; 1: every point from the route's
    // coordinates; 2: every route waypoint, the active one highlighted.
    void drawRoutePoints(int kind);
    // Every along-route waypoint (appended to the group), or the last one.
    void drawAlongRouteWayPoints(bool all);
    // (0, i) route point i, (1, i) along-route waypoint i, (-1, -1) nothing;
    // route points win where both are under the point.
    std::pair<int, int> hitTest(double x, double y) const;

    // While a route point is dragged its moves show in the next frame: its
    // legs and the point are drawn straight into the frame, and the line's
    // and markers' sources wait for the end of the drag, which hands them
    // the final geometry once (what routePointMoved gives outside a drag).
    // Any other change ends the drag first. The directly drawn legs stay
    // until the map has drawn the sources' new tiles, so the leg does not
    // jump back meanwhile.
    void beginRoutePointDrag(int index);
    void endRoutePointDrag();
    bool isDragging() const { return dragIndex >= 0; }
    const navglh::DirectLineLayer* dragLayer() const { return dragLines.get(); }

    void routePointMoved(int index);
    void routePointRemoved(int index);
    void routePointRenamed(int index);
    void alongRouteWayPointMoved(int index);
    void alongRouteWayPointRemoved(int index);
    void alongRouteWayPointRenamed(int index);
    // After an insertion: the line and every route point again (kind 1).
    void routePointsChanged();
    // The same after the insertion of point `index`, which is then the
    // point being edited.
    void routePointInserted(int index);
    // Follows the route's active waypoint: the old one back to the route
    // point image, the new one purple.
    void updateActiveWayPoint();
    void removeFromMap();

    const std::shared_ptr<navglh::MarkerGroup>& routePointGroup() const { return pointGroup; }
    const std::shared_ptr<navglh::MarkerGroup>& alongRouteGroup() const { return alongGroup; }
    const std::shared_ptr<navglh::Polyline>& routeLine() const { return line; }
    int activeWaypoint() const { return active; }
    // The route point last edited, -1 for none.
    int editedPoint() const { return edited; }

private:
    bool ensureGroup(std::shared_ptr<navglh::MarkerGroup>& group);
    std::string assetFile(const std::string& relative) const;
    std::string routePointLabel(int index) const;
    void addRoutePointMarker(double longitude, double latitude, const std::string& image, float ratio,
                             const std::string& label, bool update);
    static int markerCount(const std::shared_ptr<navglh::MarkerGroup>& group);
    // What the cached leg labels depend on besides the route.
    std::string labelSettingsKey() const;
    void redrawLine(const std::shared_ptr<std::vector<std::string>>& labels);
    // The sources follow the move of point `index`.
    void applyRoutePointMove(int index);
    void drawDraggedLegs();
    // Ends a drag and hands its last move to the sources.
    void finishDrag();
    // Clears the drawn legs at once when they still wait for the sources.
    void dropHandOver();
    // Tells the route point group which markers to place first.
    void placeKeyPointsFirst();

    WindowHost* layout;
    EditableRoute* route;
    bool legLabels;
    bool routePointNames;
    bool alongRouteNames;
    std::shared_ptr<navglh::MarkerGroup> pointGroup;
    std::shared_ptr<navglh::MarkerGroup> alongGroup;
    std::shared_ptr<navglh::Polyline> line;
    std::shared_ptr<navglh::Polyline> lineBody;
    // The leg labels of the last full line draw, kept so that a moved point
    // rewrites only its two legs' labels (each may need the magnetic model).
    std::shared_ptr<std::vector<std::string>> legLabelCache;
    std::string legLabelKey;
    int active;
    int edited = -1;
    // The kind the route point markers were last drawn with.
    int drawnKind = -1;
    int dragIndex = -1;
    bool dragMoved = false;
    std::unique_ptr<navglh::DirectLineLayer> dragLines;
    // While the drawn legs wait for the sources' tiles: the receiver of the
    // map's frame reports (deleting it disconnects them).
    std::unique_ptr<QObject> handOver;
};

} // namespace qov
