/*
 * Opens a station's prediction by its identifier and puts tappable station markers on the map. Two
 * tap paths meet in openStationPrediction: a charted station found by the map's own query, and a
 * marker of the list held by StationEntryOverlay. That function reads the station's row from the
 * shared tide database, and the row's type decides between server predictions and the tide graph.
 * What the user sees goes through the StationOpenUi callbacks, so the lookup creates no dialogs
 * itself. The overlay relies on its station vector and its marker group keeping the same order.
 */
#include "app/stations/station_map.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/file_utils.hpp"
#include "app/shell/map_window.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/stations/prediction_page.hpp"
#include "app/stations/tide_graph.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/qnav_map.hpp"
#include "tides/db/reader.hpp"

#include <QMouseEvent>

#include <cstdio>
#include <exception>

namespace qov {

StationOpenUi StationOpenUi::standard() {
    StationOpenUi ui;
    // The final true marks the box as an error.
    ui.showError = [](QWidget* parent, const QString& title, const QString& text) {
        showMessageBox(title, text, QStringLiteral("Ok"), parent, true);
    };
    ui.openOnline = [](QWidget* parent, const StationEntrySharedPtr& station) {
        showPredictionDataDialog(parent, station);
    };
    ui.openGraph = [](QWidget* parent, const QString& stationId) {
        // Window-modal, deletes itself when closed.
        auto* dialog = new TideGraphDialog(parent, stationId);
        dialog->show();
    };
    return ui;
}

// The result serves both as the online test and as the catalogue type, so 0 is a valid match: "TN"
// gives 0, and callers must test for >= 0, not for non-zero. The comparison is exact and
// case-sensitive.
int isOnlineStationType(const std::string& stationType) {
    if (stationType == "TN") return 0;
    if (stationType == "CN") return 1;
    if (stationType == "AN") return 2;
    return -1;
}

// Each failure shows one message and returns, so at most one callback of `ui` runs per call. The
// row is declared outside the try block because that block covers only the database work; an
// exception from openOnline or openGraph passes on to the caller.
void openStationPrediction(QWidget* parent, const std::string& stationId, const StationOpenUi& ui) {
    const QString id = QString::fromStdString(stationId);
    std::shared_ptr<tidedb::StationRow> row;
    try {
        std::shared_ptr<tidedb::TideDbReader> reader = tidedb::sharedTideDbReader();
        if (!reader) {
            ui.showError(parent, QStringLiteral("Tide Station Db Error"),
                         QStringLiteral("Tide Station Database is not available or could not be open."));
            return;
        }
        row = reader->station(stationId);
    } catch (const std::exception& e) {
        // A failed query is told like a missing row, with the reason.
        warningFormatted("Station query failed for %s: %s", stationId.c_str(), e.what());
        ui.showError(parent, QStringLiteral("Tide Db Query Error"),
                     QStringLiteral("Could not read station : ") + id + QStringLiteral(" (") +
                         QString::fromUtf8(e.what()) + QStringLiteral(")"));
        return;
    }
    if (!row) {
        ui.showError(parent, QStringLiteral("Tide Db Query Error"),
                     QStringLiteral("Could not find row for station : ") + id);
        return;
    }
    const int catalogType = isOnlineStationType(row->stationType);
    // A "CN" row gives 1 and goes to the server with that catalogue type; a type outside the three
    // gives -1 and falls through to the graph, which needs only the identifier.
    if (catalogType >= 0) {
        StationEntrySharedPtr entry = makeStationEntry(id, QString::fromStdString(row->stationName), row->longitude,
                                                       row->latitude, catalogType);
        ui.openOnline(parent, entry);
        return;
    }
    ui.openGraph(parent, id);
}

// ----- TideStnClickController

TideStnClickController::TideStnClickController(QWidget* mainWindow, MapWindow* mapWidget)
    : mainWindow(mainWindow), mapWidget(mapWidget) {}

TideStnClickController::~TideStnClickController() {
    traceText("TideStnClickController::~TideStnClickController()");
}

// Returns true once a station is found under the tap, even if opening it ended in an error
// message. Exceptions are logged and count as a tap not handled.
bool TideStnClickController::onTap(double x, double y) {
    try {
        if (!AppOptions::instance().tideCurrentsEnabled()) return false;
        if (!mapWidget || !mapWidget->map) return false;
        std::shared_ptr<std::string> id = mapWidget->map->getTideStationClicked(x, y);
        if (!id) return false;
        traceFormatted("Clicked on stationid:%s", id->c_str());
        openStationPrediction(mainWindow, *id, ui);
        return true;
    } catch (const std::exception& e) {
        warningFormatted("Station tap failed: %s", e.what());
        return false;
    }
}

// ----- StationEntryOverlay

StationEntryOverlay::StationEntryOverlay(QWidget* mainWindow, MapWindow* mapWidget)
    : mainWindow(mainWindow), mapWidget(mapWidget), stations(std::make_shared<std::vector<StationEntrySharedPtr>>()) {
    // The map widget gets a raw pointer to this object, so the destructor has to take it back. The
    // destructor also uses `mapWidget`, which must therefore still be alive then.
    if (mapWidget) mapWidget->addMouseEventDelegate(this);
}

StationEntryOverlay::~StationEntryOverlay() {
    removeMarkers();
    if (mapWidget) mapWidget->removeMouseEventDelegate(this);
}

// Type 1 gives "current", 2 gives "actcurr", and 0 or any other value falls back to "tide".
std::string StationEntryOverlay::iconFileFor(int catalogType) const {
    const char* name = catalogType == 1 ? "current" : catalogType == 2 ? "actcurr" : "tide";
    const QString asset = mapWidget ? mapWidget->settings.assetPath() : QString();
    return assetFilePath(asset, symbolIconAsset(QLatin1String(name))).toStdString();
}

// With the input A, null, B the vector holds A and B, so marker 1 is B and a tap on it finds the
// right station.
void StationEntryOverlay::setStations(StationEntryList list) {
    // Marker i is station i: entries that are null are left out of both.
    stations = std::make_shared<std::vector<StationEntrySharedPtr>>();
    if (list)
        for (const StationEntrySharedPtr& s : *list)
            if (s) stations->push_back(s);
    // The group is created on first use, since the map may not exist yet when the overlay is
    // built. Without a map the stations are kept but get no markers until a later call.
    if (!group && mapWidget && mapWidget->map) group = mapWidget->map->makeAndAddMarkerGroup(false, kThrottleMs);
    if (!group) return;
    // The group is reused, so old markers must go before new ones are added; otherwise marker
    // indexes would no longer match the new vector.
    group->clear(false);
    for (const StationEntrySharedPtr& s : *stations)
        group->addMarkerAtLonLat(false, s->longitude(), s->latitude(), iconFileFor(s->catalogType()), false, 0, 2.0f,
                                 0.0f, 0, s->stationName().toStdString());
    group->updateRenderingBucket();
}

// Safe to repeat: the reset leaves no group, and a second call returns at once.
void StationEntryOverlay::removeMarkers() {
    if (!group) return;
    if (mapWidget && mapWidget->map) mapWidget->map->removeMarkerGroup(group);
    group.reset();
}

bool StationEntryOverlay::onMouseEvent(int kind, QMouseEvent* event) {
    if (!event) return false;
    try {
        if (!tap.onMouseEvent(kind, *event)) return false;
        bool left = false, right = false;
        QPoint at;
        tap.takeTap(left, right, at);
        // A right-button tap yields false here, as does a left tap that misses the markers.
        return left && handleTapAt(at.x(), at.y());
    } catch (const std::exception& e) {
        warningFormatted("Station marker tap failed: %s", e.what());
        return false;
    }
}

bool StationEntryOverlay::handleTapAt(int x, int y) {
    if (!group) return false;
    int index = -1;
    group->getMarkerUnderCursor(x, y, index, kTapHalfSize, kTapHalfSize);
    // The index starts at -1 and stays negative when no marker is hit; the upper bound keeps an
    // index beyond the vector from being used.
    if (index < 0 || size_t(index) >= stations->size()) return false;
    const StationEntrySharedPtr& s = (*stations)[size_t(index)];
    warningFormatted("Clicked on %s, %s", s->stationId().toUtf8().constData(),
                     s->stationName().toUtf8().constData());
    openStationPrediction(mainWindow, s->stationId().toUtf8().toStdString(), ui);
    return true;
}

} // namespace qov
