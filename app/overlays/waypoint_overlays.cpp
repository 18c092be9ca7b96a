/*
 * Puts stored waypoints, tracks and routes on the map and keeps the map, buttons and call-out
 * bubble in step with them. A mouse event passes through the tap detector to a marker hit test;
 * the marker's index then picks the waypoint in a parallel collection, so markers and collection
 * must stay in the same order. The simplified tracks also listen to the map and are drawn again
 * when the zoom has moved too far from the one they were thinned for. Both overlays register
 * themselves and their bubble with the window on construction and undo this on destruction.
 */
#include "app/overlays/waypoint_overlays.hpp"

#include "app/core/app_log.hpp"
#include "app/overlays/bubble_view.hpp"
#include "app/overlays/map_line_builders.hpp"
#include "app/overlays/zoom_line_thinner.hpp"
#include "app/host/window_host.hpp"
#include "app/trackscreens/waypoint_list_dialog.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"

#include <cmath>
#include <QIcon>
#include <QMouseEvent>
#include <QPushButton>

#include <exception>

namespace qov {

namespace {

// A waypoint's call-out. One beyond the chart stands where the map's middle
// is (the chart's edge when the map could go there), on the screen and clear
// of the controls at its edges, and says where the waypoint truly is.
void showWaypointCallout(WindowHost* window, BubbleViewController& bubble, const Poi& waypoint) {
    // Without a window or map there is no middle to stand in, so the waypoint is then shown at its
    // own position under its plain name.
    QNavMap* map = window ? overlayMap(*window) : nullptr;
    if (map && isBeyondTheChart(waypoint.latitude()))
        bubble.showAt(waypoint.longitude(), map->coordinate().first, beyondTheChartText(waypoint));
    else
        bubble.showAt(waypoint.longitude(), waypoint.latitude(), waypoint.name());
}

// The rule both overlays share: a marker within 8 pixels shows its name.
bool tapMarker(WindowHost* window, const std::shared_ptr<navglh::MarkerGroup>& group,
               const PoiCollectionSharedPtr& waypoints, BubbleViewController* bubble, int x, int y) {
    if (!group || !waypoints) return false;
    // Starts below zero so that an index the hit test leaves unset is rejected below.
    int index = -1;
    group->getMarkerUnderCursor(x, y, index, 8, 8);
    if (index < 0 || index >= waypoints->size()) return false;
    const PoiSharedPtr poi = waypoints->at(index);
    if (!poi) return false;
    showWaypointCallout(window, *bubble, *poi);
    return true;
}

bool handleTap(TapDetector& taps, int kind, QMouseEvent* event, const std::function<bool(int, int)>& tap,
               BubbleViewController* bubble) {
    if (!taps.onMouseEvent(kind, *event)) return false;
    bool left = false, right = false;
    QPoint at;
    // The tap is fetched before its button is looked at, so one that is not a left tap is
    // collected too and then reported as unhandled.
    taps.takeTap(left, right, at);
    if (!left) return false;
    if (tap(at.x(), at.y())) return true;
    // A left tap that hits no marker goes to the bubble, whose answer decides whether the event
    // counts as handled.
    return bubble->hideIfVisible();
}

} // namespace

// ---------------------------------------------------------------------------

SimplifiedTrackOverlay::SimplifiedTrackOverlay(WindowHost* window)
    : window(window), callout(new BubbleViewController(window)), linesZoom(std::nan("")) {
    window->addOverlayViewController(callout);
    window->mapWidget()->addMouseEventDelegate(this);
}

SimplifiedTrackOverlay::~SimplifiedTrackOverlay() {
    // The handler captures this and is connected without a context object, so Qt would not drop it
    // by itself when the overlay goes.
    QObject::disconnect(zoomWatch);
    removeFromMap();
    // Empties the collection also for holders of the pointer that waypoints() gave out. It is the
    // overlay's own list, so the tracks keep their waypoints.
    if (shown) shown->clear();
    shown.reset();
    window->removeOverlayViewController(callout);
    delete callout;
    window->mapWidget()->removeMouseEventDelegate(this);
}

// Without a map only the pointers are dropped. The zoom watch stays connected and does nothing
// while there are no lines.
void SimplifiedTrackOverlay::removeFromMap() {
    QNavMap* map = overlayMap(*window);
    if (map && lines) map->removePolyline(lines);
    if (map && group) map->removeMarkerGroup(group);
    lines.reset();
    group.reset();
    linesZoom = std::nan("");
}

void SimplifiedTrackOverlay::drawLines() {
    QNavMap* map = overlayMap(*window);
    // NaN stands until the drawing has succeeded. If it throws, NaN stays, and since comparisons
    // with NaN are false, needsRethinning then asks for no redraw.
    linesZoom = std::nan("");
    if (!shownTracks) return;
    // The same line drawn again keeps its place among the map's layers.
    const bool again = lines != nullptr;
    lines = drawSimplifiedTracks(*window, *shownTracks, lines, again);
    // Connected once, at the first drawing that finds a map; later redraws reuse the connection
    // instead of adding a second handler.
    if (map && !zoomWatch)
        zoomWatch = QObject::connect(map, &QNavMap::mapChanged, [this](QNavMap::MapChange change) {
            if (change == QNavMap::MapChangeRegionDidChange || change == QNavMap::MapChangeRegionDidChangeAnimated)
                onMapRegionChanged();
        });
    // For example, lines drawn at zoom 12 are kept from 10.5 to 12.25 and drawn again outside that
    // range. Without a map the zoom counts as 30.
    if (lines) linesZoom = ZoomLineThinner::thinningZoomFor(map ? map->zoom() : std::nan(""));
}

void SimplifiedTrackOverlay::redrawLines() {
    if (lines) drawLines();
}

void SimplifiedTrackOverlay::onMapRegionChanged() {
    // Runs inside a Qt signal, which an exception must not leave, so a failed redraw is logged.
    try {
        QNavMap* map = overlayMap(*window);
        if (!map || !lines || !ZoomLineThinner::needsRethinning(linesZoom, map->zoom())) return;
        drawLines();
    } catch (const std::exception& e) {
        warningLine() << "SimplifiedTrackOverlay::onMapRegionChanged: " << e.what();
    }
}

void SimplifiedTrackOverlay::showSimplifiedTracks(const std::shared_ptr<std::vector<SimplifiedTrackSharedPtr>>& tracks) {
    removeFromMap();
    if (shown) shown->clear();
    shown.reset();
    // Kept because each redraw reads the tracks again. The vector is shared with the caller, not
    // copied.
    shownTracks = tracks;
    if (!tracks) return;
    drawLines();
    for (const SimplifiedTrackSharedPtr& track : *tracks) {
        if (!track || track->waypoints.size() == 0) continue;
        // A route's points: thinned as the route editor thins them.
        group = drawWaypointMarkers(*window, track->waypoints, group, false, true);
        if (!shown) shown = std::make_shared<PoiCollection>();
        // Added in the order in which the markers are drawn, across all tracks: after a track with
        // 3 waypoints, the next track's first one has index 3 for tapMarker.
        for (const PoiSharedPtr& poi : track->waypoints.pois) shown->add(poi);
    }
}

bool SimplifiedTrackOverlay::tapWaypointMarker(int x, int y) { return tapMarker(window, group, shown, callout, x, y); }

bool SimplifiedTrackOverlay::onMouseEvent(int kind, QMouseEvent* event) {
    try {
        return handleTap(taps, kind, event, [this](int x, int y) { return tapWaypointMarker(x, y); }, callout);
    } catch (const std::exception& e) {
        warningLine() << "SimplifiedTrackOverlay::onMouseEvent: " << e.what();
        return false;
    }
}

// ---------------------------------------------------------------------------

WayPointsOverlay::WayPointsOverlay(WindowHost* window, PoiCollectionSharedPtr collectionArg, WayPointsOverlayArg start,
                                   TrackEntrySharedPtr entryArg, TrackViewHost* host)
    : window(window), collection(std::move(collectionArg)), entry(std::move(entryArg)), host(host),
      count(collection ? collection->size() : 0), previous(new QPushButton(window->hostWidget())),
      next(new QPushButton(window->hostWidget())),
      list(new QPushButton(window->hostWidget())), callout(new BubbleViewController(window)) {
    const QString style = QStringLiteral("border:1px solid #000000;border-radius:2px;background-color:#FFFFFF;");
    const char* icons[3] = {":left_arrow.png", ":right_arrow.png", ":list_icon.png"};
    QPushButton* buttons[3] = {previous, next, list};
    for (int i = 0; i < 3; ++i) {
        buttons[i]->setStyleSheet(style);
        buttons[i]->setIcon(QIcon(QString::fromLatin1(icons[i])));
        // The arrows stay hidden until updateArrowButtons decides; the list button is shown at
        // once, even without waypoints.
        buttons[i]->hide();
    }
    connect(previous, &QPushButton::clicked, this, [this] { previousWaypoint(); });
    connect(next, &QPushButton::clicked, this, [this] { nextWaypoint(); });
    connect(list, &QPushButton::clicked, this, [this] { showWaypointList(); });
    list->show();
    window->addOverlayViewController(callout);
    if (collection) group = drawWaypointMarkers(*window, *collection, nullptr, false);
    // With no waypoints, index 0 is out of range and selectWaypoint only refreshes the arrows.
    if (start == WayPointsOverlayArg::SelectFirstWaypoint)
        selectWaypoint(0);
    else if (start == WayPointsOverlayArg::SelectLastWaypoint && count > 0)
        selectWaypoint(count - 1);
    else
        updateArrowButtons();
    window->mapWidget()->addMouseEventDelegate(this);
}

WayPointsOverlay::~WayPointsOverlay() {
    QNavMap* map = overlayMap(*window);
    if (map && group) map->removeMarkerGroup(group);
    // The buttons are children of the host widget and would otherwise stay on it after the overlay
    // has gone.
    delete previous;
    delete next;
    delete list;
    window->removeOverlayViewController(callout);
    delete callout;
    window->mapWidget()->removeMouseEventDelegate(this);
}

// An index out of range leaves selection, map and bubble alone and only refreshes the arrows; the
// previous and next steps pass -1 for this. A null waypoint still becomes the current one, but the
// map does not move.
void WayPointsOverlay::selectWaypoint(int index) {
    if (index >= first && index < count) {
        current = index;
        const PoiSharedPtr poi = collection->at(index);
        QNavMap* map = overlayMap(*window);
        if (poi && map) {
            // A waypoint beyond the chart's edge near a pole: the map goes to
            // the edge at its longitude, and the call-out there says where
            // the waypoint truly is.
            map->setCoordinate(QNav::Coordinate(latitudeOnTheChart(poi->latitude()), poi->longitude()));
            // Zoomed out, the map keeps the chart's edge at the top (or
            // bottom) of the screen instead of in its middle: the call-out
            // stands in the middle, where the map went, not beyond the
            // screen's edge.
            showWaypointCallout(window, *callout, *poi);
        }
    }
    updateArrowButtons();
}

void WayPointsOverlay::updateArrowButtons() {
    // With 5 waypoints, index 0 shows only next, index 4 only previous, and those between show
    // both. A single waypoint shows neither.
    previous->setVisible(first < current && current <= count);
    next->setVisible(first <= current + 1 && current + 1 < count);
}

void WayPointsOverlay::previousWaypoint() {
    if (first < current && current <= count)
        selectWaypoint(--current);
    else
        selectWaypoint(-1);
}

void WayPointsOverlay::nextWaypoint() {
    if (current + 1 >= first && current + 1 < count)
        selectWaypoint(++current);
    else
        selectWaypoint(-1);
}

void WayPointsOverlay::showWaypointList() {
    auto* dialog = new WayPointsTextListDialog(window->hostWidget(), nullptr, host, collection, entry);
    dialog->show();
}

std::pair<bool, int> WayPointsOverlay::layoutBand(const QRect& mapRect, int y) {
    // QRect::right() is the last pixel inside, hence the +1 for the width. A map from 0 to 799
    // gives c = 400 and buttons at 363, 402 and 442.
    const int c = (mapRect.right() - mapRect.left() + 1) / 2;
    const int lefts[3] = {c - 37, c + 2, c + 42};
    QPushButton* buttons[3] = {previous, next, list};
    for (int i = 0; i < 3; ++i) {
        buttons[i]->setGeometry(lefts[i], y + 5, 35, 35);
        buttons[i]->setIconSize(QSize(35, 35));
    }
    // The band's height: the 35 pixel buttons with 5 above and 5 below.
    return {false, 45};
}

bool WayPointsOverlay::tapWaypointMarker(int x, int y) { return tapMarker(window, group, collection, callout, x, y); }

bool WayPointsOverlay::onMouseEvent(int kind, QMouseEvent* event) {
    // A failure while handling a tap is logged and the event counts as not handled.
    try {
        return handleTap(taps, kind, event, [this](int x, int y) { return tapWaypointMarker(x, y); }, callout);
    } catch (const std::exception& e) {
        warningLine() << "WayPointsOverlay::onMouseEvent: " << e.what();
        return false;
    }
}

} // namespace qov
