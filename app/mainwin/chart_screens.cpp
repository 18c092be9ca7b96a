/*
 * Opens, closes and wires up the chart screens that lie over the map, and answers the calls those
 * screens make back to their host. Most requests pass straight to the window or to its map. An
 * overlay is wrapped in an adapter, registered with the map widget and held in a member whose null
 * state means "not shown". Closing goes through removeOverlay, which frees the adapter later
 * because the call may come from inside the screen itself. releaseScreens frees at once and has to
 * run while the map widget still exists.
 */
#include "app/mainwin/chart_screens.hpp"
#include "app/mainwin/window_services.hpp"

#include "app/core/app_options.hpp"
#include "app/core/guarded_call.hpp"
#include "app/netui/chart_search.hpp"
#include "app/netui/download_grid.hpp"
#include "app/netui/map_list.hpp"
#include "app/objquery/object_query_dialog.hpp"
#include "app/mainwin/chart_parts_host.hpp"
#include "app/shell/map_window.hpp"
#include "app/mainwin/start_up_download_prompter.hpp"
#include "app/shell/tap_detector.hpp"
#include "engine/base/nearby_feature.hpp"
#include "qtapi/circle_marker_group.hpp"
#include "qtapi/qnav_map.hpp"

#include <QIcon>
#include <QMouseEvent>
#include <QPushButton>

#include <cmath>
#include <stdexcept>

namespace qov {

ChartPartsHost::~ChartPartsHost() = default;

namespace {

constexpr unsigned int kSearchMarkerColour = 0xFFFF0000u;
// searchResultMarkerAt accepts a click within the same figure, 8, on each axis; change the two
// together or the clickable area no longer fits the drawn circle.
constexpr double kSearchMarkerRadius = 8.0;

} // namespace

// The download grid and the search results are screens of their own that
// lay out a band and see taps or mouse events; this adapter registers one
// with the map widget and owns it.
class WindowOverlayAdapter : public QObject, public OverlayViewController, public MouseEventDelegate {
public:
    explicit WindowOverlayAdapter(DownloadGridController* grid) : grid(grid) {}
    explicit WindowOverlayAdapter(SearchResultsOverlay* results) : results(results) {}
    ~WindowOverlayAdapter() override {
        // An exception that left a destructor would end the program, so the screens are torn down
        // inside the guard. Each constructor sets one pointer and leaves the other null, and
        // deleting null does nothing.
        callGuarded("MapViewLayout", "closeScreen", [this] {
            delete grid;
            delete results;
        });
    }

    // The screen that is set supplies the band; with neither set, the map keeps its controls in
    // place and gives up no height.
    std::pair<bool, int> layoutBand(const QRect& mapRect, int top) override {
        OverlayBand band{false, 0};
        if (grid) band = grid->layoutBand(mapRect, top);
        if (results) band = results->layoutBand(mapRect, top);
        return {band.moveControls, band.height};
    }
    // Taps are answered for the grid alone. Search results take their clicks through onMouseEvent
    // instead, which is why they are registered as a mouse delegate too.
    bool onTap(double x, double y) override { return grid && grid->onTap(x, y); }
    void onRenderFrame() override {}
    void onStyleChanged(bool) override {}
    bool onMouseEvent(int kind, QMouseEvent* event) override {
        return results && event && results->onMouseEvent(kind, *event);
    }

    DownloadGridController* const grid = nullptr;
    SearchResultsOverlay* const results = nullptr;
};

// A left tap on the chart that no overlay takes asks for the charted objects
// under it. It is the first mouse delegate, so every other delegate sees the
// events before it.
class ObjectQueryTapDelegate : public MouseEventDelegate {
public:
    ObjectQueryTapDelegate(ChartScreens& screens, MapWindow& mapWidget) : screens(screens), mapWidget(mapWidget) {}
    bool onMouseEvent(int kind, QMouseEvent* event) override {
        if (!event || !taps.onMouseEvent(kind, *event)) return false;
        bool left = false, right = false;
        QPoint at;
        taps.takeTap(left, right, at);
        if (!left) return false;
        // The overlays have the first say on a tap, as without this delegate.
        const QPointF position = event->localPos();
        // A copy: an overlay may unregister itself or another on a tap.
        const std::vector<OverlayViewController*> overlays = mapWidget.overlayViewControllers();
        // The copied pointers stay valid when a tap closes a screen through removeOverlay, since
        // deleteLater frees the adapter after this handler has returned to the event loop.
        for (OverlayViewController* overlay : overlays)
            if (overlay->onTap(position.x(), position.y())) return true;
        // Reached when each overlay has declined the tap. The query uses the point the tap
        // detector recorded, while the overlays were given the event's own position.
        screens.objectQueryAction(at);
        return true;
    }

private:
    ChartScreens& screens;
    MapWindow& mapWidget;
    TapDetector taps;
};

// Stores the reference and calls nothing on the window, which may itself still be under
// construction.
ChartScreens::ChartScreens(ChartPartsHost& window) : window(window) {}

// The window has released the screens by now (releaseScreens).
ChartScreens::~ChartScreens() = default;

void ChartScreens::report(const QString& title, const QString& text, bool isError) {
    window.report(title, text, isError);
}

bool ChartScreens::ask(const QString& title, const QString& text) {
    return window.ask(title, text);
}

void ChartScreens::refreshMagneticModel() { window.refreshMagneticModel(); }

void ChartScreens::addObjectQueryTap() {
    MapWindow* mapWindow = window.mapWidget();
    // A repeated call changes nothing, and a call made before the map widget exists can simply be
    // made again later.
    if (objectQueryTap || !mapWindow || window.baseMapOnly()) return;
    objectQueryTap = new ObjectQueryTapDelegate(*this, *mapWindow);
    mapWindow->addMouseEventDelegate(objectQueryTap);
}

void ChartScreens::sourceLoadFailed(const QString& sourceId, const QString& reason) {
    if (sourceId != downloadGridSourceId() || !downloadGrid || !downloadGrid->grid) return;
    // An empty text means the grid has nothing to tell the user about this failure, so no message
    // appears.
    const QString text = downloadGrid->grid->gridSourceFailed(reason);
    if (!text.isEmpty()) report(QStringLiteral("Download Grid Error"), text, true);
}

void ChartScreens::removeOverlay(WindowOverlayAdapter*& overlay) {
    if (!overlay) return;
    WindowOverlayAdapter* gone = overlay;
    // The member is cleared before the unregistering calls, so a nested call finds nothing to
    // close and isDownloadGridOpen already answers false.
    overlay = nullptr;
    window.mapWidget()->removeMouseEventDelegate(gone);
    window.removeOverlayViewController(gone);
    // The screen may be the one asking (its close button): it goes later.
    gone->deleteLater();
}

void ChartScreens::releaseScreens() {
    MapWindow* mapWindow = window.mapWidget();
    if (objectQueryTap) mapWindow->removeMouseEventDelegate(objectQueryTap);
    delete objectQueryTap;
    objectQueryTap = nullptr;
    for (WindowOverlayAdapter** overlay : {&downloadGrid, &searchResults}) {
        if (!*overlay) continue;
        mapWindow->removeMouseEventDelegate(*overlay);
        mapWindow->removeOverlayViewController(*overlay);
        // Deleted directly and not with deleteLater: the window is going, and the event loop may
        // not run again to carry out a deferred delete.
        delete *overlay;
        *overlay = nullptr;
    }
    searchResultCircles.reset();
    delete downloadPrompter;
    downloadPrompter = nullptr;
    marineListArgs.clear();
}

// ---------------------------------------------------------------------------
// Chart download, search and the map list

void ChartScreens::downloadGridAction() {
    QPushButton* button = window.downloadGridButton();
    if (downloadGrid) {
        // This also clears downloadGrid, so the next call opens a fresh grid.
        removeOverlay(downloadGrid);
        if (button) button->setIcon(QIcon(QStringLiteral(":download_arrow.png")));
        return;
    }
    // The member is assigned after the controller's constructor has returned; a call back to this
    // host from that constructor still sees the grid as closed.
    downloadGrid = new WindowOverlayAdapter(new DownloadGridController(this));
    window.addOverlayViewController(downloadGrid);
    if (button) button->setIcon(QIcon(QStringLiteral(":cancelmode.png")));
}

QWidget* ChartScreens::hostWindow() { return window.hostWidget(); }

bool ChartScreens::handleGridClick(double x, double y) {
    QNavMap* map = window.mapWidget()->map;
    // Without a map the click counts as not handled.
    return map && map->handleGridClick(x, y);
}

void ChartScreens::setEnableGridSource(bool enabled) { window.setEnableGridSource(enabled); }

void ChartScreens::restartMap() { window.restartMap(); }

void ChartScreens::postSuccessfulDownload() {
    // downloadGridAction is a toggle, so it is called just when the grid is open; otherwise it
    // would open one. The grid that reports the download survives its own closing here because its
    // deletion is deferred.
    if (downloadGrid) downloadGridAction();
    removeChartSearchResultsFromMap();
    window.reloadChartStyle(false);
}

void ChartScreens::setMapCenter(double latitude, double longitude) {
    // The finite checks are needed besides the range check, because NaN > 90 is false and would
    // pass. A latitude of 90 is accepted and 90.5 throws; longitude has no range limit here.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90)
        throw std::invalid_argument("setMapCenter: not a position on the globe");
    if (QNavMap* map = window.mapWidget()->map) map->setCoordinate(QNav::Coordinate(latitude, longitude));
}

void ChartScreens::searchCharts() {
    if (!chartSearch) chartSearch = new SearchQuadUtil(window.hostWidget(), this);
    chartSearch->askAndSearch();
}

void ChartScreens::addChartSearchResultsToMap(SearchResultsSharedPtr results) {
    // The old overlay goes first: overwriting the member would leave it registered with no pointer
    // left to remove it by.
    removeChartSearchResultsFromMap();
    searchResults = new WindowOverlayAdapter(new SearchResultsOverlay(this, std::move(results)));
    window.mapWidget()->addMouseEventDelegate(searchResults);
    window.addOverlayViewController(searchResults);
}

void ChartScreens::removeChartSearchResultsFromMap() { removeOverlay(searchResults); }

void ChartScreens::addSearchResultMarkers(const SearchResultsSharedPtr& results) {
    removeSearchResultMarkers();
    // The list is kept even when there is no map to draw on. Null entries stay in it and are
    // skipped when drawing, so positions in the list remain those of the caller's results.
    searchResultMarkers = results;
    QNavMap* map = window.mapWidget()->map;
    if (!map || !results) return;
    std::vector<std::pair<double, double>> points;
    for (const std::shared_ptr<SearchResult>& result : *results)
        if (result) points.emplace_back(result->xCentroid(), result->yCentroid());
    searchResultCircles = map->makeAndAddCircleGroup(kSearchMarkerRadius, kSearchMarkerColour, 2.0, 0);
    // The map may return no group; the results are then kept without circles.
    if (searchResultCircles) searchResultCircles->setPointWithLonLats(points, true);
}

void ChartScreens::removeSearchResultMarkers() {
    searchResultMarkers.reset();
    if (!searchResultCircles) return;
    // Dropping the handle alone is not enough while the map lives: the group has to be taken off
    // the map before the handle is reset.
    if (QNavMap* map = window.mapWidget()->map) map->removeCircleGroup(searchResultCircles);
    searchResultCircles.reset();
}

// Returns the position in the full result list, null entries included, or -1 for no hit. With a
// null first entry, a hit on the second result gives 1, not 0.
int ChartScreens::searchResultMarkerAt(int x, int y) {
    if (!searchResultMarkers || !window.mapWidget()->map) return -1;
    for (size_t i = 0; i < searchResultMarkers->size(); ++i) {
        const std::shared_ptr<SearchResult>& result = (*searchResultMarkers)[i];
        if (!result) continue;
        double px = 0, py = 0;
        window.latlonToPixel(result->xCentroid(), result->yCentroid(), px, py);
        // The hit area is a square, edges included: a marker at pixel 100 takes clicks from 92 to
        // 108 on that axis. Where markers overlap, the earlier result wins.
        if (std::fabs(px - x) <= 8 && std::fabs(py - y) <= 8) return int(i);
    }
    return -1;
}

void ChartScreens::addMarineListTxtArgs(const std::string& identifier, const std::string& name,
                                        const std::string& url) {
    // Replaces the previous choice and does not append, so the list holds either nothing or
    // exactly three strings. Nothing is reloaded here.
    marineListArgs = {identifier, name, url};
}

void ChartScreens::addMarineListTxtArgs(const QString& sourceId, const QString& name, const QString& styleUrl) {
    addMarineListTxtArgs(sourceId.toStdString(), name.toStdString(), styleUrl.toStdString());
}

void ChartScreens::mapListTxtAction() {
    if (!mapListScreen) mapListScreen = new MapTestScreenBuilder(window.hostWidget(), this);
    mapListScreen->fetchMapList();
}

// ---------------------------------------------------------------------------
// The start-up download offer

bool ChartScreens::promptToDownloadIfNecessary() {
    // An open grid stops the offer without using it up: no prompter is made, so a later call can
    // still ask.
    if (downloadPrompter || downloadGrid) return false;
    // The member is set before run() so that a second call, arriving while a question is on
    // screen, returns false. The storage check is handed over here, so setStorageWriteCheck has to
    // be called earlier.
    downloadPrompter = new StartUpDownloadPrompter(this, storageWriteCheck);
    return downloadPrompter->run();
}

void ChartScreens::withholdDownloadPrompt() {
    // Made but never run here: its mere existence makes promptToDownloadIfNecessary return false.
    if (!downloadPrompter) downloadPrompter = new StartUpDownloadPrompter(this, storageWriteCheck);
}

// ---------------------------------------------------------------------------
// Object query

void ChartScreens::objectQueryAction(const QPoint& pos) {
    // Shared with the dialog, which can outlive this call. Without a map it stays empty and the
    // dialog still opens.
    auto found = std::make_shared<navgl::FeaturesAtPoint>();
    if (QNavMap* map = window.mapWidget()->map)
        map->findFeaturesAtPoint(double(pos.x()), double(pos.y()), "charts", found.get(),
                                 AppOptions::instance().tideCurrentsEnabled());
    objquery::ObjectQueryDetailsDialogImpl* dialog = objquery::createObjectQueryDetailsDialog(window.hostWidget(), found);
    // show() returns at once, so the map stays usable while the dialog is open.
    dialog->show();
}

} // namespace qov
