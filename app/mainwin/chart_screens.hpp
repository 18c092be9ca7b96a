#pragma once

// The main window's chart screens: the chart download grid over the map (and
// the download button's icon that shows it open), chart search with its
// results and their markers, the map list, the object query of a tap or of
// the context menu, and the one-time offer after start-up to download charts
// when none are installed. It is those screens' host in place of the window:
// their dialogs are the window's children.
//
// Owned by the window and made with it. GUI thread only.

#include "app/netui/chart_screens_host.hpp"
#include "app/mainwin/start_up_download_prompter.hpp"
#include "engine/base/export.hpp"

#include <QPoint>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace navglh {
class CircleMarkerGroup;
}

namespace qov {

class MapTestScreenBuilder;
class ChartPartsHost;
class ObjectQueryTapDelegate;
class SearchQuadUtil;
class WindowOverlayAdapter;

class QOV_EXPORT ChartScreens : public ChartScreensHost, private DownloadPromptHost {
public:
    explicit ChartScreens(ChartPartsHost& window);
    ~ChartScreens() override;

    // The download grid: opens it, or closes it when open.
    void downloadGridAction() override;
    bool isDownloadGridOpen() const { return downloadGrid != nullptr; }
    // Shortly after start-up: offers to download charts when none are
    // installed, once per window. False when nothing was asked.
    bool promptToDownloadIfNecessary();
    bool downloadPromptOffered() const { return downloadPrompter != nullptr; }
    // A start-up that failed offers no download any more.
    void withholdDownloadPrompt();
    // The start's finding whether the storage root can be written, which
    // the download offer takes instead of probing again.
    void setStorageWriteCheck(std::shared_future<QString> check) { storageWriteCheck = std::move(check); }
    void mapListTxtAction();
    // The charted objects under a point of the map widget, in their dialog.
    void objectQueryAction(const QPoint& pos);
    // A tap on the chart that no overlay takes queries the objects under
    // it (not in base-map-only mode); added once the map's views exist.
    void addObjectQueryTap();
    // A source of the map could not be loaded; the download grid tells the
    // user when it is its own.
    void sourceLoadFailed(const QString& sourceId, const QString& reason);
    // The map list's chart source for the chart style (identifier, name,
    // style URL), empty until one was chosen.
    void addMarineListTxtArgs(const std::string& identifier, const std::string& name, const std::string& url);
    const std::vector<std::string>& marineListTxtArgs() const { return marineListArgs; }
    // Unregisters and frees the screens, the tap delegate and the download
    // offer (window destruction).
    void releaseScreens();

    // What the chart download screens ask of the window.
    QWidget* hostWindow() override;
    bool handleGridClick(double x, double y) override;
    void setEnableGridSource(bool enabled) override;
    void restartMap() override;
    void postSuccessfulDownload() override;
    void setMapCenter(double latitude, double longitude) override;
    void addChartSearchResultsToMap(SearchResultsSharedPtr results) override;
    void addSearchResultMarkers(const SearchResultsSharedPtr& results) override;
    void removeSearchResultMarkers() override;
    int searchResultMarkerAt(int x, int y) override;
    void removeChartSearchResultsFromMap() override;
    void searchCharts() override;
    void addMarineListTxtArgs(const QString& sourceId, const QString& name, const QString& styleUrl) override;

private:
    // What the start-up download offer asks of the screens.
    void report(const QString& title, const QString& text, bool isError) override;
    bool ask(const QString& title, const QString& text) override;
    // The magnetic model's refresh, as the Settings dialog's button runs it.
    void refreshMagneticModel() override;
    void removeOverlay(WindowOverlayAdapter*& overlay);

    ChartPartsHost& window;
    std::vector<std::string> marineListArgs;
    // The download grid and the chart search results while they are shown.
    WindowOverlayAdapter* downloadGrid = nullptr;
    WindowOverlayAdapter* searchResults = nullptr;
    SearchResultsSharedPtr searchResultMarkers;
    std::shared_ptr<navglh::CircleMarkerGroup> searchResultCircles;
    // Created on first use, kept until the window goes.
    SearchQuadUtil* chartSearch = nullptr;
    MapTestScreenBuilder* mapListScreen = nullptr;
    // Turns a tap on the chart that no overlay takes into an object query.
    ObjectQueryTapDelegate* objectQueryTap = nullptr;
    StartUpDownloadPrompter* downloadPrompter = nullptr;
    std::shared_future<QString> storageWriteCheck;
};

} // namespace qov
