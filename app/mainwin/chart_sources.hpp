#pragma once

// What the main window hands the map engine before every style load: the
// user's chart-display settings, the downloaded dataset names, and the
// source overrides and dropped layers that follow from the user's choices
// (base map, network mode, raster charts, tides, fishing layers, light arcs,
// the download grid). The overrides are queued on the settings object and
// made active with one commit by the caller.

#include "engine/base/export.hpp"

#include <QString>

#include <string>
#include <vector>

class QNavMapSettings;

namespace qov {

// The loading mode of the chart sources for the user's network mode:
// 0 (strict offline) -> 1 local files only, 1 (offline charts plus
// network) -> 2 local first, 2 (network only) -> 0 network only, any other
// value -> 2.
QOV_EXPORT int chartLoadingModeForNetworkMode(int networkMode);

// True when the built-in offline base map is in use: the chosen base map is
// "basemap", or a background source of that key has no URL. name receives
// the chosen base map, url the network URL of a background source (empty
// with the built-in base map).
QOV_EXPORT bool useOffLineBaseMap(QString& name, std::string& url);

// The choices that are not options of the settings object.
struct QOV_EXPORT ChartSourceChoices {
    // A replacement marine vector source from the map list: identifier,
    // name, URL; empty for none.
    std::vector<std::string> marineListArgs;
    // The download grid is open: its source is added.
    bool gridSourceEnabled = false;
};

// Queues one chart source override; the loading mode is 1 with localOnly,
// else the mode of the user's network mode.
QOV_EXPORT void setUpMarineSource(QNavMapSettings& settings, const std::string& id, const std::string& key,
                                  bool disabled, const std::string& url, const std::string& secondUrl,
                                  bool localOnly, const std::string& tileKey, const std::string& descriptionKey);

// Queues the base map and chart source overrides and rebuilds the list of
// dropped layers, from the settings object and the choices; the tide and
// current source comes last. Does not commit.
QOV_EXPORT void queueBaseMapAndChartSources(QNavMapSettings& settings, const ChartSourceChoices& choices);

// Queues the tide and current station source (disabled while tides are off).
QOV_EXPORT void queueTideCurrentsSource(QNavMapSettings& settings);

// Writes the user's units, depth offset, depth shading, text size, tide
// database path and weather comfort values into the engine.
QOV_EXPORT void applySettingsToEngine(QNavMapSettings& settings);

// Hands the dataset names of every downloaded chart (in the index's key
// order) to the engine's tile lookup.
QOV_EXPORT void syncDownloadedDatasetNames(QNavMapSettings& settings);

// The 20 layers of the built-in base map dropped while a background map
// shows through, in the order they are dropped.
QOV_EXPORT const std::vector<std::string>& baseMapLayersHiddenUnderBackgroundMap();

} // namespace qov
