#pragma once

// The map side of the tide and current stations: opening a station's
// prediction by its identifier (the tide graph for an offline station, the
// server's predictions for an online one), the overlay controller that turns
// a tap on a charted station into that call, and the markers of a station
// list shown on the map ("View On Map") with taps on them.
//
// GUI thread only.

#include "app/shell/map_view_hooks.hpp"
#include "app/shell/tap_detector.hpp"
#include "app/stations/station_entry.hpp"
#include "engine/base/export.hpp"

#include <QString>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace navglh {
class MarkerGroup;
}

namespace qov {

class MapWindow;

// How a station is shown, and how failures reach the user. The standard set
// shows modal boxes and opens the dialogs; tests replace them.
struct QOV_EXPORT StationOpenUi {
    std::function<void(QWidget* parent, const QString& title, const QString& text)> showError;
    std::function<void(QWidget* parent, const StationEntrySharedPtr& station)> openOnline;
    std::function<void(QWidget* parent, const QString& stationId)> openGraph;
    static StationOpenUi standard();
};

// Catalogue type of an online station type: "TN" 0, "CN" 1, "AN" 2; -1 for
// every other type (an offline station).
QOV_EXPORT int isOnlineStationType(const std::string& stationType);

// Opens the prediction of one station of the tide database. A database that
// cannot be opened, a station it does not hold and a failed query are told
// to the user; nothing opens then.
QOV_EXPORT void openStationPrediction(QWidget* parent, const std::string& stationId,
                                      const StationOpenUi& ui = StationOpenUi::standard());

// A tap on a charted tide or current station opens its prediction, while
// tide and current predictions are switched on.
class QOV_EXPORT TideStnClickController : public OverlayViewControllerDefaultImpl {
    Q_OBJECT
public:
    // `mainWindow` parents the dialogs; `mapWidget` answers the station query.
    TideStnClickController(QWidget* mainWindow, MapWindow* mapWidget);
    ~TideStnClickController() override;

    bool onTap(double x, double y) override;

    StationOpenUi ui = StationOpenUi::standard();

private:
    QWidget* mainWindow;
    MapWindow* mapWidget;
};

// The markers of a station list, one per station in list order, and a
// left-button tap on one opening that station. A mouse-event delegate of the
// map widget from construction to destruction.
class QOV_EXPORT StationEntryOverlay : public MouseEventDelegate {
public:
    static constexpr std::uint64_t kThrottleMs = 300;
    static constexpr int kTapHalfSize = 8;

    StationEntryOverlay(QWidget* mainWindow, MapWindow* mapWidget);
    ~StationEntryOverlay() override;
    StationEntryOverlay(const StationEntryOverlay&) = delete;
    StationEntryOverlay& operator=(const StationEntryOverlay&) = delete;

    // Replaces the stations and their markers (a null list counts as empty,
    // null entries are dropped).
    void setStations(StationEntryList stations);
    bool onMouseEvent(int kind, QMouseEvent* event) override;
    bool handleTapAt(int x, int y);

    const std::shared_ptr<navglh::MarkerGroup>& markerGroup() const { return group; }
    const StationEntryList& stationList() const { return stations; }
    // The icon file of a catalogue type's marker in the map's assets.
    std::string iconFileFor(int catalogType) const;

    StationOpenUi ui = StationOpenUi::standard();

private:
    void removeMarkers();

    QWidget* mainWindow;
    MapWindow* mapWidget;
    TapDetector tap;
    StationEntryList stations;
    std::shared_ptr<navglh::MarkerGroup> group;
};

} // namespace qov
