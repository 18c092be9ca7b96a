#pragma once

// The vessel on the chart: the own-position marker, the heading predictor
// while a track with points is being recorded, and the wind-direction marker
// while the instruments report wind. Markers are made once and then moved;
// each group redraws at most once per 300 ms. A boat beyond the chart's
// latitude limit (Web Mercator ends at 85.05 degrees) is drawn at the chart's
// edge at its longitude, with a call-out saying where it truly is. GUI thread
// only.

#include "engine/base/export.hpp"

#include <functional>
#include <memory>

namespace navglh {
class Marker;
class MarkerGroup;
} // namespace navglh

namespace qov {

class BubbleViewController;
class WindowHost;
class TrackManager;

class QOV_EXPORT MyLocationOverlay {
public:
    // `window` is not owned and must outlive the overlay.
    MyLocationOverlay(WindowHost* window, TrackManager& tracks);
    // The track manager whose recording decides the heading predictor.
    TrackManager& trackManager() const { return tracks; }
    ~MyLocationOverlay();
    MyLocationOverlay(const MyLocationOverlay&) = delete;
    MyLocationOverlay& operator=(const MyLocationOverlay&) = delete;

    // NaN in either coordinate hides the own position. `recentre` centres
    // the map on the boat, on the chart's edge for one beyond it.
    void setLocation(double longitude, double latitude, bool recentre, bool showPredictor, float heading);
    void hide();
    void setHidden(bool hidden);
    // While the fix is lost the marker stays at the last position, greyed;
    // the next fix brings the live marker back.
    void setFixLost(bool lost);
    bool isFixLost() const { return fixLost; }
    // Turns an existing wind marker while the own position is shown.
    void setWindDirection(double angle);
    void updateWindMarker(double longitude, double latitude);
    void removeWindMarker();

    // The wind angle in degrees, NaN when unknown; by default the NMEA
    // tracking manager's latest one while it runs. For tests.
    void setWindSource(std::function<double()> source) { windSource = std::move(source); }

    const std::shared_ptr<navglh::MarkerGroup>& positionGroup() const { return group; }
    const std::shared_ptr<navglh::MarkerGroup>& windMarkerGroup() const { return windGroup; }
    const std::shared_ptr<navglh::Marker>& positionMarker() const { return position; }
    const std::shared_ptr<navglh::Marker>& predictorMarker() const { return predictor; }
    const std::shared_ptr<navglh::Marker>& windMarker() const { return wind; }
    // The call-out of a boat beyond the chart; null until one was.
    BubbleViewController* beyondTheChartCallout() const { return callout; }

private:
    void ensureGroup();
    std::string asset(const std::string& relative) const;
    void showBeyondTheChartCallout(double longitude, double latitude);
    void hideBeyondTheChartCallout();

    WindowHost* window;
    TrackManager& tracks;
    std::shared_ptr<navglh::MarkerGroup> group;
    std::shared_ptr<navglh::Marker> position;
    std::shared_ptr<navglh::Marker> predictor;
    std::shared_ptr<navglh::MarkerGroup> windGroup;
    std::shared_ptr<navglh::Marker> wind;
    std::function<double()> windSource;
    BubbleViewController* callout = nullptr;
    // The user closed the call-out (Escape): it stays closed until the boat
    // has been back on the chart or the own position was hidden.
    bool calloutClosed = false;
    bool calloutUp = false;
    bool fixLost = false;
};

} // namespace qov
