#pragma once

// The main window's tide and current stations on the map: switching the
// predictions on and off (fetching the station database first when it is
// missing), the handler of taps on charted stations while they are on, and
// the markers of a station list shown on the map ("View On Map").
//
// Owned by the window and made with it. GUI thread only.

#include "app/stations/station_entry.hpp"
#include "engine/base/export.hpp"

#include <QObject>

#include <memory>

namespace qov {

class DownloadTideDbUtil;
class ChartPartsHost;
class StationEntryOverlay;
class TideStnClickController;

class QOV_EXPORT StationLayers : public QObject {
public:
    explicit StationLayers(ChartPartsHost& window);
    ~StationLayers() override;

    // The menu's "Enable" / "Disable": on fetches the station database
    // first when it is missing; nothing while the shipped one is installed
    // (it switches tides on when it is in).
    void toggleTideCurrents();
    // Stores the choice, adds or removes the tap handler and reloads the
    // chart style.
    void enableOrDisableTideCurrents(bool on);
    // The tap handler as the stored choice says; with the chart sources.
    void setUpTideCurrentsSource();

    void tideDbRefreshed(bool succeeded, bool forceRefresh);
    // Taps on charted tide and current stations while predictions are on.
    void addTideStnClickHandler();
    void removeTideStnClickHandler();
    TideStnClickController* tideStationTapHandler() const { return tideStationTaps; }

    // Station lists shown on the map ("View On Map").
    void addStationOverlay(StationEntryList stations);
    void clearStationOverlay();
    StationEntryOverlay* stationEntryOverlay() const { return stationOverlay.get(); }
    // The station lists' "View On Map" shows them on this part's map (the
    // part built last holds the hook, until it goes); the object query opens
    // a station's prediction. Registered by the constructor.
    void installStationHooks();
    // Frees the tap handler and the station markers (window destruction).
    void release();

private:
    ChartPartsHost& window;
    DownloadTideDbUtil* tideDbUpdater = nullptr;
    TideStnClickController* tideStationTaps = nullptr;
    std::shared_ptr<StationEntryOverlay> stationOverlay;
};

} // namespace qov
