/*
 * Draws one route as polylines and two marker groups, then keeps them in step through narrow
 * notifications, each sent after the route itself has changed. Later calls patch a single marker
 * or label where they can, which relies on the markers standing in the same order as the route's
 * points or waypoints. A drag goes round all that: its legs are drawn on a direct layer, and its
 * end applies the final position once to line and markers. The direct legs then stay up until a
 * complete frame arrives late enough to hold the new ones. Changes to the number of points
 * therefore end the drag and drop that layer before they touch anything else.
 */
#include "app/overlays/editable_route_drawing.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/geodesy.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/overlays/overlay_images.hpp"
#include "app/host/window_host.hpp"
#include "app/tracks/editable_route.hpp"
#include "qtapi/direct_line_layer.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace qov {

namespace {

// The same reach serves both marker groups and both directions, so neither kind of point is easier
// to hit.
constexpr int kHitHalfBox = 8;
// Past the sources' redraw throttle.
constexpr qint64 kHandOverMs = 350;

// The one choice of image for an ordinary route point, so that drawing a point and taking its
// highlight away again agree.
void routePointImage(std::string& path, float& ratio) { darkVioletMarkerImagePath(path, ratio); }

} // namespace

// The active index is read once here and from then on changes only in updateActiveWayPoint, which
// compares the route's value with it. A null route starts with -1, none.
AddEditableRouteToMap::AddEditableRouteToMap(WindowHost* layout, EditableRoute* route, bool legLabels,
                                             bool routePointNames, bool alongRouteNames)
    : layout(layout),
      route(route),
      legLabels(legLabels),
      routePointNames(routePointNames),
      alongRouteNames(alongRouteNames),
      active(route ? route->activeWaypointIndex() : -1) {}

// The line and markers leave the map with the drawing, which still needs the layout, so the window
// has to outlive it. After an earlier removeFromMap this finds nothing left to remove.
AddEditableRouteToMap::~AddEditableRouteToMap() {
    traceText("AddEditableRouteToMap::~AddEditableRouteToMap(");
    removeFromMap();
}

// Makes the group on first use and keeps it for later calls. False means that there is no map or
// that it gave no group; the callers then draw nothing.
bool AddEditableRouteToMap::ensureGroup(std::shared_ptr<navglh::MarkerGroup>& group) {
    if (group) return true;
    QNavMap* map = layout ? overlayMap(*layout) : nullptr;
    if (!map) return false;
    group = map->makeAndAddMarkerGroup(false, 300);
    return group != nullptr;
}

// The layout and its map widget are used unchecked, so this is called only once a marker group
// exists, which took a map to make.
std::string AddEditableRouteToMap::assetFile(const std::string& relative) const {
    return overlayAssetFilePath(layout->mapWidget()->settings, relative);
}

// A group not made yet counts as empty, so one index check in the notifications also covers the
// null group.
int AddEditableRouteToMap::markerCount(const std::shared_ptr<navglh::MarkerGroup>& group) {
    return group ? static_cast<int>(group->getUserMarkersV().size()) : 0;
}

// Empty when names are switched off or when no waypoint belongs to the point; the marker then
// carries no text.
std::string AddEditableRouteToMap::routePointLabel(int index) const {
    if (!routePointNames) return std::string();
    const PoiSharedPtr poi = route->waypointOfPoint(index);
    return poi ? poi->name().toStdString() : std::string();
}

void AddEditableRouteToMap::addRoutePointMarker(double longitude, double latitude, const std::string& image,
                                                float ratio, const std::string& label, bool update) {
    // A point beyond the chart's latitude limit stands at its edge, as the
    // boat does; the route's legs and guidance keep its true position.
    pointGroup->addMarkerAtLonLat(false, longitude, latitudeOnTheChart(latitude), image, update, 0, ratio, 0, 0,
                                  label);
}

void AddEditableRouteToMap::drawAll(int kind) {
    drawRouteLine();
    drawRoutePoints(kind);
    drawAlongRouteWayPoints(true);
}

// Unit, magnetic or true, and whether a declination source is at hand: unit 1 with magnetic
// bearings and a usable model gives "1M1". Labels made under another key must not be mixed with
// new ones.
std::string AddEditableRouteToMap::labelSettingsKey() const {
    const AppOptions& options = AppOptions::instance();
    return std::to_string(options.distanceUnit()) + (options.showMagneticBearing() ? "M" : "T") +
           (currentDeclinationSource() ? "1" : "0");
}

void AddEditableRouteToMap::redrawLine(const std::shared_ptr<std::vector<std::string>>& labels) {
    if (!legLabels) {
        // Without leg labels a single polyline does all the work and lineBody stays null.
        line = drawEditableRouteLineWithLabels(*layout, *route, line, true, labels);
        return;
    }
    // A label per leg makes a line feature per leg, which the map can
    // neither join nor thin: 10,000 legs are 10,000 quads in every frame.
    // The line is drawn as one line through every point instead, which the
    // map simplifies at each zoom, made first so that it lies under the
    // labels; the legs only carry the labels.
    lineBody = drawEditableRouteLineWithLabels(*layout, *route, lineBody, true, nullptr);
    // The label polyline is made here rather than left to the builder, so that its line is hidden
    // before any leg is put into it. Later calls reuse it, already hidden.
    if (!line) {
        if (QNavMap* map = overlayMap(*layout)) {
            line = map->makeAndAddPolyline();
            if (line) line->setLineShown(false);
        }
    }
    if (line) line = drawEditableRouteLineWithLabels(*layout, *route, line, true, labels);
}

// Works out every label again and notes the settings they were made with. When there are none the
// cache stays null, which sends a later move of a point through this full draw instead of the
// patching one.
void AddEditableRouteToMap::drawRouteLine() {
    if (!route || !layout) return;
    legLabelCache.reset();
    if (legLabels) {
        std::vector<std::string> labels = editableRouteLegLabels(*route);
        if (!labels.empty()) legLabelCache = std::make_shared<std::vector<std::string>>(std::move(labels));
        legLabelKey = labelSettingsKey();
    }
    redrawLine(legLabelCache);
}

void AddEditableRouteToMap::drawRoutePoints(int kind) {
    if (!route) return;
    const int n = route->size();
    if (n <= 0) return;
    if (!pointGroup) {
        if (!ensureGroup(pointGroup)) return;
        // Points that would lie on top of one another at the current zoom
        // are thinned by the map's placement; the key ones are placed first.
        pointGroup->setAllowOverlap(false);
    }
    std::string relative;
    float ratio = 3;
    routePointImage(relative, ratio);
    const std::string image = assetFile(relative);
    const DoubleVector& longitudes = route->longitudes();
    const DoubleVector& latitudes = route->latitudes();
    // Kind 0 adds to the markers already there without clearing them, so it suits a route that has
    // just grown at its end: with points 0 to 3 drawn and a fifth appended, the new marker becomes
    // marker 4.
    if (kind == 0) {
        drawnKind = 0;
        addRoutePointMarker(longitudes[n - 1], latitudes[n - 1], image, ratio, routePointLabel(n - 1), false);
        placeKeyPointsFirst();
        pointGroup->updateRenderingBucket();
    } else if (kind == 1) {
        drawnKind = 1;
        // Neither the clearing nor the adding refreshes the map; the one update after the loop
        // shows them together.
        pointGroup->clear(false);
        for (int i = 0; i < n; ++i)
            addRoutePointMarker(longitudes[i], latitudes[i], image, ratio, routePointLabel(i), false);
        placeKeyPointsFirst();
        pointGroup->updateRenderingBucket();
    } else if (kind == 2) {
        drawnKind = 2;
        pointGroup->clear(false);
        const PoiCollectionSharedPtr waypoints = route->routeWaypoints();
        if (!waypoints || waypoints->size() == 0) return;
        std::string purpleRelative;
        float purpleRatio = 3;
        purpleMarkerImagePath(purpleRelative, purpleRatio);
        const std::string purple = assetFile(purpleRelative);
        for (int i = 0; i < waypoints->size(); ++i) {
            const PoiSharedPtr poi = waypoints->at(i);
            if (!poi) continue;
            // The highlight follows the index kept here, not the route's current one, so that
            // updateActiveWayPoint can later find the marker it has to set back.
            const bool isActive = i == active;
            addRoutePointMarker(poi->longitude(), poi->latitude(), isActive ? purple : image,
                                isActive ? purpleRatio : ratio,
                                routePointNames ? poi->name().toStdString() : std::string(), false);
        }
        placeKeyPointsFirst();
        pointGroup->updateRenderingBucket();
    }
}

void AddEditableRouteToMap::placeKeyPointsFirst() {
    if (!pointGroup) return;
    std::vector<std::shared_ptr<navglh::Marker>>& markers = pointGroup->getUserMarkersV();
    const int count = static_cast<int>(markers.size());
    // The point in hand first, then the waypoint guidance steers to, then
    // the ends.
    std::vector<std::shared_ptr<navglh::Marker>> key;
    // The edited index counts route points and the active one counts waypoints, so just the one
    // that fits the markers now drawn is used; the other becomes -1 and is skipped. With five
    // point markers and point 2 edited the order is 2, 0, 4. An empty group gives an empty list.
    for (const int i : {drawnKind == 2 ? -1 : edited, drawnKind == 2 ? active : -1, 0, count - 1})
        if (i >= 0 && i < count) key.push_back(markers[static_cast<std::size_t>(i)]);
    // The list holds the markers themselves, not their indexes, so it has to be given anew
    // whenever the group has been cleared and filled again.
    pointGroup->setPlacedFirst(std::move(key));
}

void AddEditableRouteToMap::drawAlongRouteWayPoints(bool all) {
    if (!route) return;
    const PoiCollectionSharedPtr along = route->alongRouteWaypoints();
    if (!along || along->size() == 0) return;
    if (!ensureGroup(alongGroup)) return;
    // The waypoint's description serves as the name of its icon; without one it gets the orange
    // marker.
    auto add = [this](const PoiSharedPtr& poi, bool update) {
        if (!poi) return;
        std::string relative;
        float ratio = 3;
        int anchorKind = 0;
        const QString icon = poi->description();
        if (icon.isEmpty()) orangeMarkerImagePath(relative, ratio);
        else waypointIconImagePath(icon, relative, ratio, anchorKind);
        alongGroup->addMarkerAtLonLat(false, poi->longitude(), latitudeOnTheChart(poi->latitude()),
                                      assetFile(relative), update, 0, ratio, 0, 0,
                                      alongRouteNames ? poi->name().toStdString() : std::string());
    };
    // The group is not cleared here, so the full draw belongs to a group that is still empty;
    // otherwise marker i would no longer be waypoint i.
    if (all) {
        for (const PoiSharedPtr& poi : along->pois) add(poi, false);
        alongGroup->updateRenderingBucket();
    } else {
        // A single marker refreshes the map by itself, as no group update follows in this branch.
        add(along->last(), true);
    }
}

// The index counts markers, so after a draw of kind 2 a result of (0, i) names route waypoint i
// and not route point i.
std::pair<int, int> AddEditableRouteToMap::hitTest(double x, double y) const {
    int index = -1;
    if (pointGroup) {
        pointGroup->getMarkerUnderCursor(x, y, index, kHitHalfBox, kHitHalfBox);
        if (index >= 0) return {0, index};
    }
    if (alongGroup) {
        index = -1;
        alongGroup->getMarkerUnderCursor(x, y, index, kHitHalfBox, kHitHalfBox);
        if (index >= 0) return {1, index};
    }
    return {-1, -1};
}

void AddEditableRouteToMap::routePointMoved(int index) {
    if (route && index >= 0 && index < route->size()) edited = index;
    placeKeyPointsFirst();
    // The point in hand only redraws the direct legs and notes that it has moved, which is what
    // later makes finishDrag pass the move on. A move of another point ends the drag first and
    // then goes to the line and markers.
    if (dragIndex >= 0 && index == dragIndex && route && index < route->size()) {
        dragMoved = true;
        drawDraggedLegs();
        return;
    }
    finishDrag();
    applyRoutePointMove(index);
}

void AddEditableRouteToMap::applyRoutePointMove(int index) {
    const int n = route ? route->size() : 0;
    // Patching is right only while the cache fits the route and the settings: n points need n-1
    // labels and n-1 distances. In a route of six points, moving point 3 rewrites labels 2 and 3,
    // while moving point 0 rewrites label 0 alone.
    const bool patchable = legLabelCache && layout && index >= 0 && index < n &&
                           legLabelCache->size() == static_cast<std::size_t>(n - 1) &&
                           route->edgeDistances().size() == static_cast<std::size_t>(n - 1) &&
                           legLabelKey == labelSettingsKey();
    if (patchable) {
        // Only the legs that end at the moved point change.
        for (int leg : {index - 1, index})
            if (leg >= 0 && leg < n - 1) (*legLabelCache)[static_cast<std::size_t>(leg)] = editableRouteLegLabel(*route, leg);
        // The geometry is still drawn in full; what the cache saves is working out the other legs'
        // labels.
        redrawLine(legLabelCache);
    } else {
        drawRouteLine();
    }
    if (index < 0 || index >= markerCount(pointGroup) || index >= route->size()) return;
    pointGroup->moveMarker(pointGroup->getUserMarkersV()[static_cast<size_t>(index)], route->longitudes()[index],
                           latitudeOnTheChart(route->latitudes()[index]), true);
}

void AddEditableRouteToMap::beginRoutePointDrag(int index) {
    finishDrag();
    // This has to follow finishDrag, which may itself start a new wait. The layer is about to be
    // used again and must not be cleared by a late frame report in the middle of the new drag.
    dropHandOver();
    if (!route || !layout || index < 0 || index >= route->size()) return;
    edited = index;
    placeKeyPointsFirst();
    QNavMap* map = overlayMap(*layout);
    if (!map) return;
    // Set only once a map is known. Without one no drag begins, and moves take the ordinary way.
    dragIndex = index;
    dragMoved = false;
    // The layer is kept from one drag to the next, but its style is set each time, so the legs
    // follow a change of colour scheme.
    if (!dragLines) dragLines = std::make_unique<navglh::DirectLineLayer>(map);
    // As the route line and its point markers look.
    dragLines->setLineStyle(trackLineColour(), 8.0f);
    dragLines->setDotStyle(0xFF9400D3u, 7.0f);
    // Only the dragged legs change from frame to frame: the rest of the map
    // is drawn once into a kept picture, and each move draws that picture
    // and the legs.
    dragLines->setOverKeptPicture(true);
}

void AddEditableRouteToMap::drawDraggedLegs() {
    if (!dragLines) return;
    const DoubleVector& longitudes = route->longitudes();
    const DoubleVector& latitudes = route->latitudes();
    const int n = static_cast<int>(std::min(longitudes.size(), latitudes.size()));
    if (dragIndex >= n) return;
    const std::size_t at = static_cast<std::size_t>(dragIndex);
    // The dragged point on the world copy nearest the map's centre, where
    // the pointer holds it, and its legs the short way from it: the
    // neighbours' longitudes unwrapped against its own, across the 180th
    // meridian onto the next copy where the leg crosses it.
    QNavMap* map = layout ? overlayMap(*layout) : nullptr;
    // With the map's centre at 170, a dragged point at -179 becomes 181. A neighbour at 178 stays
    // 178, so the leg spans 3 degrees instead of 357.
    const double dragged = geodesy::unwrapLongitude(longitudes[at], map ? map->coordinate().second : 0.0);
    std::vector<QNav::Coordinate> legs;
    // At either end of the route the range shrinks to two points and one leg. A route of a single
    // point leaves no leg, and only its dot is drawn.
    for (int i = std::max(0, dragIndex - 1); i <= std::min(n - 1, dragIndex + 1); ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        legs.emplace_back(latitudeOnTheChart(latitudes[k]),
                          k == at ? dragged : geodesy::unwrapLongitude(longitudes[k], dragged));
    }
    std::vector<std::vector<QNav::Coordinate>> lines;
    if (legs.size() >= 2) lines.push_back(std::move(legs));
    dragLines->setGeometry(std::move(lines), {QNav::Coordinate(latitudeOnTheChart(latitudes[at]), dragged)});
}

void AddEditableRouteToMap::endRoutePointDrag() { finishDrag(); }

void AddEditableRouteToMap::finishDrag() {
    // Does nothing outside a drag, so the notifications can call it without asking.
    if (dragIndex < 0) return;
    const int index = dragIndex;
    const bool moved = dragMoved;
    dragIndex = -1;
    dragMoved = false;
    if (dragLines) dragLines->setOverKeptPicture(false);
    // A press without a move has changed nothing, so the layer can go at once and the line need
    // not be redrawn.
    if (!moved) {
        if (dragLines) dragLines->clear();
        return;
    }
    applyRoutePointMove(index);
    QNavMap* map = layout ? overlayMap(*layout) : nullptr;
    if (!dragLines || !map) return;
    // The sources redraw through their 300 ms throttle, then the tile
    // workers lay out the tiles; the first complete frame after that shows
    // the new legs from the sources.
    handOver = std::make_unique<QObject>();
    auto due = std::make_shared<QElapsedTimer>();
    due->start();
    QObject::connect(map, &QNavMap::mapChanged, handOver.get(), [this, due](QNavMap::MapChange change) {
        // A complete frame within the first 350 ms may still show the old legs: one at 200 ms is
        // passed over, one at 360 ms ends the wait.
        if (change != QNavMap::MapChangeDidFinishRenderingFrameFullyRendered || due->elapsed() < kHandOverMs) return;
        if (dragLines) dragLines->clear();
        // Comes last, as it deletes the receiver of the very connection that is running.
        handOver.reset();
    });
    // A map at rest may have no reason to draw again, and without a further frame the legs would
    // stay up. One frame is asked for when the time has passed, if the map still exists.
    QTimer::singleShot(kHandOverMs, handOver.get(), [map = QPointer<QNavMap>(map)] {
        if (map) emit map->needsRendering();
    });
}

// Acts only while a wait is pending. The change about to follow would leave the waiting legs out
// of date, so they go without waiting for tiles.
void AddEditableRouteToMap::dropHandOver() {
    if (!handOver) return;
    handOver.reset();
    if (dragLines) dragLines->clear();
}

void AddEditableRouteToMap::alongRouteWayPointMoved(int index) {
    // Markers exist in this group only if the route was not null when they were drawn, so the
    // check covers the route pointer as well.
    if (index < 0 || index >= markerCount(alongGroup)) return;
    const PoiSharedPtr poi = route->alongRouteWaypoint(index);
    if (!poi) return;
    alongGroup->moveMarker(alongGroup->getUserMarkersV()[static_cast<size_t>(index)], poi->longitude(),
                           latitudeOnTheChart(poi->latitude()), true);
}

void AddEditableRouteToMap::routePointRemoved(int index) {
    finishDrag();
    dropHandOver();
    drawRouteLine();
    // The points after it move down by one.
    if (index >= 0 && edited == index) edited = -1;
    else if (index >= 0 && edited > index) --edited;
    if (index < 0 || index >= markerCount(pointGroup)) return;
    // The marker goes without a refresh, then the list of key markers is made again without it,
    // and only then is the group updated.
    pointGroup->removeMarker(pointGroup->getUserMarkersV()[static_cast<size_t>(index)], false);
    placeKeyPointsFirst();
    pointGroup->updateRenderingBucket();
}

void AddEditableRouteToMap::alongRouteWayPointRemoved(int index) {
    if (index < 0 || index >= markerCount(alongGroup)) return;
    alongGroup->removeMarker(alongGroup->getUserMarkersV()[static_cast<size_t>(index)], true);
}

void AddEditableRouteToMap::routePointRenamed(int index) {
    if (route && index >= 0 && index < route->size()) edited = index;
    // A rename counts as an edit even where no names are shown, so the placing order is renewed
    // before the early return.
    placeKeyPointsFirst();
    if (!routePointNames || index < 0 || index >= markerCount(pointGroup)) return;
    const PoiSharedPtr poi = route->waypointOfPoint(index);
    if (!poi) return;
    pointGroup->changeMarkerTextToShow(pointGroup->getUserMarkersV()[static_cast<size_t>(index)],
                                       poi->name().toStdString(), true);
}

void AddEditableRouteToMap::alongRouteWayPointRenamed(int index) {
    if (!alongRouteNames || index < 0 || index >= markerCount(alongGroup)) return;
    const PoiSharedPtr poi = route->alongRouteWaypoint(index);
    if (!poi) return;
    alongGroup->changeMarkerTextToShow(alongGroup->getUserMarkersV()[static_cast<size_t>(index)],
                                       poi->name().toStdString(), true);
}

// For changes that no single index describes: line, labels and point markers are all made again
// from the route, while the edited index stays as it was.
void AddEditableRouteToMap::routePointsChanged() {
    finishDrag();
    dropHandOver();
    drawRouteLine();
    drawRoutePoints(1);
}

void AddEditableRouteToMap::routePointInserted(int index) {
    finishDrag();
    dropHandOver();
    // The points from it on moved up by one.
    if (edited >= index && index >= 0) ++edited;
    // Set before the points are drawn, because drawRoutePoints picks the markers to place first by
    // it.
    if (route && index >= 0 && index < route->size()) edited = index;
    drawRouteLine();
    drawRoutePoints(1);
}

// Changes two icons instead of drawing the group again. Going from waypoint 2 to 3 sets marker 2
// back and turns marker 3 purple; an index of -1 on either side skips that step.
void AddEditableRouteToMap::updateActiveWayPoint() {
    if (!route) return;
    const int target = route->activeWaypointIndex();
    if (target == active) return;
    if (pointGroup) {
        const int count = markerCount(pointGroup);
        std::vector<std::shared_ptr<navglh::Marker>>& markers = pointGroup->getUserMarkersV();
        if (active >= 0 && active < count) {
            std::string relative;
            float ratio = 3;
            routePointImage(relative, ratio);
            pointGroup->changeMarkerTextOrIcon(markers[static_cast<size_t>(active)], false, assetFile(relative),
                                               false, 3, 0);
        }
        if (target >= 0 && target < count) {
            std::string relative;
            float ratio = 3;
            purpleMarkerImagePath(relative, ratio);
            pointGroup->changeMarkerTextOrIcon(markers[static_cast<size_t>(target)], false, assetFile(relative),
                                               false, 3, 0);
        }
        // Stored before the placing order is renewed, which reads it.
        active = target;
        placeKeyPointsFirst();
        pointGroup->updateRenderingBucket();
    }
    // Reached without a group too, so that the first draw highlights the right waypoint.
    active = target;
}

void AddEditableRouteToMap::removeFromMap() {
    // A running drag is dropped rather than finished, since the line and markers that would take
    // its last move are going away.
    dragIndex = -1;
    dragMoved = false;
    handOver.reset();
    dragLines.reset();
    QNavMap* map = layout ? overlayMap(*layout) : nullptr;
    if (map) {
        if (pointGroup) map->removeMarkerGroup(pointGroup);
        if (alongGroup) map->removeMarkerGroup(alongGroup);
        if (line) map->removePolyline(line);
        if (lineBody) map->removePolyline(lineBody);
    }
    // The pointers are let go even when there is no map to remove them from, so a later draw
    // starts with new groups and lines.
    pointGroup.reset();
    alongGroup.reset();
    line.reset();
    lineBody.reset();
}

} // namespace qov
