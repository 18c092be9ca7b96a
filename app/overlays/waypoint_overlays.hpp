#pragma once

// Stored data on the chart: SimplifiedTrackOverlay draws tracks and routes
// from their simplified copies with the waypoints that belong to them (an
// unlabelled line thinned to what the zoom shows, and drawn again when the
// map zooms in past that or well out);
// WayPointsOverlay draws a waypoint collection, centres the map on one
// waypoint at a time and offers previous, next and the text list. Tapping a
// marker of either shows the waypoint's name in a call-out bubble.
// GUI thread only.

#include "app/host/window_host.hpp"
#include "app/shell/map_view_hooks.hpp"
#include "app/shell/tap_detector.hpp"
#include "app/tracks/poi.hpp"
#include "app/tracks/track.hpp"
#include "app/tracks/track_store.hpp"
#include "engine/base/export.hpp"

#include <QMetaObject>

#include <memory>
#include <vector>

class QPushButton;

namespace navglh {
class MarkerGroup;
class Polyline;
} // namespace navglh

namespace qov {

class BubbleViewController;
class WindowHost;
class TrackViewHost;

class QOV_EXPORT SimplifiedTrackOverlay : public MouseEventDelegate {
public:
    explicit SimplifiedTrackOverlay(WindowHost* window);
    ~SimplifiedTrackOverlay() override;

    void showSimplifiedTracks(const std::shared_ptr<std::vector<SimplifiedTrackSharedPtr>>& tracks);
    bool onMouseEvent(int kind, QMouseEvent* event) override;
    bool tapWaypointMarker(int x, int y);
    // The shown lines drawn again in their place, their leg labels in the
    // units the settings hold now.
    void redrawLines();

    const std::shared_ptr<navglh::Polyline>& line() const { return lines; }
    const std::shared_ptr<navglh::MarkerGroup>& markers() const { return group; }
    const PoiCollectionSharedPtr& waypoints() const { return shown; }
    BubbleViewController* bubble() const { return callout; }
    // The zoom the lines are thinned for (NaN while none is shown).
    double thinnedZoom() const { return linesZoom; }

private:
    void removeFromMap();
    void drawLines();
    void onMapRegionChanged();

    WindowHost* window;
    BubbleViewController* callout;
    TapDetector taps;
    PoiCollectionSharedPtr shown;
    std::shared_ptr<std::vector<SimplifiedTrackSharedPtr>> shownTracks;
    std::shared_ptr<navglh::Polyline> lines;
    double linesZoom;
    QMetaObject::Connection zoomWatch;
    std::shared_ptr<navglh::MarkerGroup> group;
};

class QOV_EXPORT WayPointsOverlay : public OverlayViewControllerDefaultImpl, public MouseEventDelegate {
    Q_OBJECT
public:
    // `host` is handed to the waypoint list dialog (may be null).
    WayPointsOverlay(WindowHost* window, PoiCollectionSharedPtr collection, WayPointsOverlayArg start, TrackEntrySharedPtr entry,
                     TrackViewHost* host = nullptr);
    ~WayPointsOverlay() override;

    std::pair<bool, int> layoutBand(const QRect& mapRect, int y) override;
    bool onMouseEvent(int kind, QMouseEvent* event) override;
    void selectWaypoint(int index);
    void previousWaypoint();
    void nextWaypoint();
    void showWaypointList();
    bool tapWaypointMarker(int x, int y);

    int currentIndex() const { return current; }
    QPushButton* previousButton() const { return previous; }
    QPushButton* nextButton() const { return next; }
    QPushButton* listButton() const { return list; }
    BubbleViewController* bubble() const { return callout; }
    const std::shared_ptr<navglh::MarkerGroup>& markers() const { return group; }

private:
    void updateArrowButtons();

    WindowHost* window;
    PoiCollectionSharedPtr collection;
    TrackEntrySharedPtr entry;
    TrackViewHost* host;
    TapDetector taps;
    int current = 0;
    const int first = 0;
    int count = 0;
    std::shared_ptr<navglh::MarkerGroup> group;
    QPushButton* previous;
    QPushButton* next;
    QPushButton* list;
    BubbleViewController* callout;
};

} // namespace qov
