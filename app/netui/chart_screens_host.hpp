#pragma once

// What the chart download screens need of the main window and its map:
// the window that parents their dialogs, the download grid on the map, the
// camera, the chart search results on the map and the rebuilding of the
// chart sources. The main window implements it; tests give their own.

#include "engine/base/export.hpp"

#include <QString>

#include <memory>
#include <vector>

class QWidget;

namespace qov {

class SearchResult;
using SearchResultsSharedPtr = std::shared_ptr<std::vector<std::shared_ptr<SearchResult>>>;

class QOV_EXPORT ChartScreensHost {
public:
    virtual ~ChartScreensHost();

    // Parents the dialogs, message boxes and the grid's hint and button.
    virtual QWidget* hostWindow() = 0;

    // Toggles the download-grid cell under the point (map widget pixels)
    // between available and selected; true when the map handled the click.
    virtual bool handleGridClick(double x, double y) = 0;
    virtual void setEnableGridSource(bool enabled) = 0;
    // Reloads the style and the sources.
    virtual void restartMap() = 0;
    // After a successful chart download: closes the grid, removes the chart
    // search results, rebuilds the chart sources.
    virtual void postSuccessfulDownload() = 0;

    // Moves the camera centre, zoom unchanged. Throws std::exception for a
    // latitude outside -90..90 or a value that is not finite.
    virtual void setMapCenter(double latitude, double longitude) = 0;

    virtual void addChartSearchResultsToMap(SearchResultsSharedPtr results) = 0;
    // The results' markers on the map (the red marker, its index in the
    // group that of the result), their removal, and the index of the marker
    // within 8 pixels of a point of the map widget (-1 for none).
    virtual void addSearchResultMarkers(const SearchResultsSharedPtr& results) = 0;
    virtual void removeSearchResultMarkers() = 0;
    virtual int searchResultMarkerAt(int x, int y) = 0;
    virtual void removeChartSearchResultsFromMap() = 0;
    virtual void searchCharts() = 0;

    // The map list's choice of chart source, used when the chart style is
    // rebuilt.
    virtual void addMarineListTxtArgs(const QString& sourceId, const QString& name, const QString& styleUrl) = 0;
};

} // namespace qov
