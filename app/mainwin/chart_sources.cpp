/*
 * Translates the user's options into what the map engine reads at a style load. The queue
 * functions add source overrides to the settings object, where they wait for the caller's commit,
 * and rebuild the list of style layers to drop; applySettingsToEngine writes units, depths and
 * weather values directly. Options are read afresh on each call, so a changed option takes effect
 * when these functions run again. Within queueBaseMapAndChartSources the order matters, because
 * the base map step empties the layer list that later steps add to.
 */
#include "app/mainwin/chart_sources.hpp"

#include "app/core/app_options.hpp"
#include "app/net/background_sources.hpp"
#include "app/net/map_index.hpp"
#include "app/net/request_builder.hpp"
#include "qtapi/qnav_map_settings.hpp"
#include "tides/db/reader.hpp"

namespace qov {

namespace {

const std::string kBaseMapUrl = "asset://styles/basemap/basemap.json";

std::string tileKey() { return AppOptions::instance().chartTileKey().toStdString(); }
std::string descriptionKey() { return AppOptions::instance().chartDescriptionKey().toStdString(); }

} // namespace

// The two numberings differ, so a network mode must never be passed on as it is: network mode 2
// means network only, but loading mode 2 means local first.
int chartLoadingModeForNetworkMode(int networkMode) {
    switch (networkMode) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 0;
    default: return 2;
    }
}

bool useOffLineBaseMap(QString& name, std::string& url) {
    name = AppOptions::instance().baseMap();
    // Cleared first so that the early return for "basemap" cannot leave a caller's old URL behind.
    url.clear();
    if (name == QLatin1String("basemap")) return true;
    url = BackgroundMapSources::instance().networkUrl(name.toStdString());
    // A key without a URL falls back to the built-in map, yet name still holds that key. Callers
    // must go by the return value, not by comparing name with "basemap".
    return url.empty();
}

const std::vector<std::string>& baseMapLayersHiddenUnderBackgroundMap() {
    // Built once on first use and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> layers = {
        "background",          "road_service_casing", "road_street_casing",  "road_main_casing",
        "road_motorway_casing", "road_major_rail",    "road_service",        "road_street",
        "road_main",           "road_motorway",       "road_major_rail_hatching", "road_label",
        "country_label_1",     "country_label_2",     "place_label_city_lg", "place_label_city_sm",
        "place_label_town",    "place_label_village", "poi_label_1",         "road_path",
    };
    return layers;
}

void setUpMarineSource(QNavMapSettings& settings, const std::string& id, const std::string& key, bool disabled,
                       const std::string& url, const std::string& secondUrl, bool localOnly,
                       const std::string& tileKeyText, const std::string& descriptionKeyText) {
    // localOnly overrides the user's network mode: with network mode 2 a source gets loading mode
    // 0, but 1 when localOnly is set.
    const int mode = localOnly ? 1 : chartLoadingModeForNetworkMode(AppOptions::instance().networkMode());
    // The engine call takes the URL before the disabled flag, the reverse of this function's own
    // order.
    settings.addToTmpParsedSourceUpdate(id, key, url, disabled, mode, secondUrl, tileKeyText, descriptionKeyText);
}

void queueTideCurrentsSource(QNavMapSettings& settings) {
    const bool tides = AppOptions::instance().tideCurrentsEnabled();
    // The source is queued even with tides off, carrying the disabled flag, so the override states
    // the off state outright. Its files are read locally whatever the network mode.
    setUpMarineSource(settings, "qovweather", "qovweather", !tides, "asset://styles/qovweather.json",
                      "asset://styles/qovweather.json", true, std::string(), descriptionKey());
}

void queueBaseMapAndChartSources(QNavMapSettings& settings, const ChartSourceChoices& choices) {
    const AppOptions& options = AppOptions::instance();
    QString baseMapName;
    std::string baseMapUrl;
    if (useOffLineBaseMap(baseMapName, baseMapUrl)) {
        settings.addToTmpParsedSourceUpdate("basemap", "basemap", kBaseMapUrl, false, 0, std::string(),
                                            std::string(), std::string());
        settings.setEnableForeignBaseMap(false);
        settings.clearStyleLayerIDsToRemove();
        settings.addStyleLayerIDToRemove("background_loading");
    } else {
        const std::string name = baseMapName.toStdString();
        // The built-in map is queued under the same identifier in both branches, here as disabled,
        // while the background map comes in as a source of its own.
        settings.addToTmpParsedSourceUpdate("basemap", "basemap", kBaseMapUrl, true, 0, std::string(),
                                            std::string(), std::string());
        settings.addToTmpParsedSourceUpdate("basemap_raster", name, baseMapUrl, false, 2,
                                            BackgroundMapSources::instance().tileJsonFileUrl(name), std::string(),
                                            std::string());
        settings.setEnableForeignBaseMap(true);
        // Both branches empty the list before filling it, so layers dropped for an earlier base
        // map choice do not stay dropped.
        settings.clearStyleLayerIDsToRemove();
        for (const std::string& layer : baseMapLayersHiddenUnderBackgroundMap()) settings.addStyleLayerIDToRemove(layer);
    }
    // Has to follow the base map branches, since their clearing would wipe these entries out
    // again.
    if (options.disableLightArcs()) settings.addStyleLayerIDToRemove("__carc__enc_imak_style");
    if (options.fishingAiDisabled()) {
        settings.addStyleLayerIDToRemove("fishing_break_line");
        settings.addStyleLayerIDToRemove("fishing_break_point");
    }

    const std::vector<std::string>& list = choices.marineListArgs;
    // The size test comes first because list[1] does not exist in an empty list. A choice named
    // "dodiradod" is the built-in chart source: it takes the branch below, which uses the fixed
    // identifier and style with the two keys and ignores the list's own URL.
    if (list.size() >= 3 && list[1] != "dodiradod") {
        setUpMarineSource(settings, list[0], list[1], false, list[2], list[2], false, std::string(), std::string());
    } else {
        setUpMarineSource(settings, "charts", "dodiradod", false, "asset://styles/dodiradod.json",
                          "asset://styles/dodiradod.json", false, tileKey(), descriptionKey());
    }
    // Queued whether raster charts are on or off; the option sets just the disabled flag.
    setUpMarineSource(settings, "qovraster", "qovraster", options.disableRasterSources(),
                      "asset://styles/qovraster.json", "asset://styles/qovraster.json", false, std::string(),
                      descriptionKey());
    if (choices.gridSourceEnabled) {
        // Loading mode 0 is fixed here, so the grid comes from the network even when the user's
        // network mode is strict offline.
        settings.addToTmpParsedSourceUpdate("downloadgrid", "downloadgrid",
                                            ServerRequestBuilder::instance().downloadGridSourceUrl().toStdString(),
                                            false, 0, std::string(), std::string(), std::string());
    }
    queueTideCurrentsSource(settings);
}

void applySettingsToEngine(QNavMapSettings& settings) {
    const AppOptions& options = AppOptions::instance();
    using S = QNavMapSettings;
    // An unknown value leaves the engine's length and speed units as they were. Kilometres set no
    // height unit; that is left to the depth unit below.
    switch (options.distanceUnit()) {
    case 2:
        settings.setHeightUnit(S::Feet);
        settings.setLengthUnit(S::NauticalMiles);
        settings.setSpeedUnit(S::Knots);
        break;
    case 1:
        settings.setHeightUnit(S::Feet);
        settings.setLengthUnit(S::StatuteMiles);
        settings.setSpeedUnit(S::MilesPerHour);
        break;
    case 0:
        settings.setLengthUnit(S::Kilometres);
        settings.setSpeedUnit(S::KilometresPerHour);
        break;
    default: break;
    }
    const int depthUnit = options.depthUnit();
    // Runs after the distance switch, so a depth unit from 0 to 2 also decides the height unit.
    // With distance unit 2 and depth unit 0, height is first set to feet and then to the unit
    // numbered 0. The cast relies on option numbers matching the enumerators, hence the range
    // test.
    if (depthUnit >= 0 && depthUnit <= 2) {
        settings.setDepthUnit(static_cast<S::QovDistanceType>(depthUnit));
        settings.setHeightUnit(static_cast<S::QovDistanceType>(depthUnit));
    }
    const int precipitation = options.precipitationUnit();
    if (precipitation >= 0 && precipitation <= 2)
        settings.setPrecipitationUnit(static_cast<S::QovPrecipitationUnitType>(precipitation));
    const int pressure = options.pressureUnit();
    // Pressure has four units, 0 to 3, where precipitation and temperature have three. A number
    // outside the range leaves the engine's unit unchanged.
    if (pressure >= 0 && pressure <= 3) settings.setPressureUnit(static_cast<S::QovPressureUnitType>(pressure));
    const int temperature = options.temperatureUnit();
    if (temperature >= 0 && temperature <= 2)
        settings.setTemperatureUnit(static_cast<S::QovTemperatureUnitType>(temperature));
    settings.setDepthOffset(options.depthOffset());
    settings.setCustomDepthShadingEnabled(options.customDepthShading());
    // The three shading depths are written even while custom shading is off.
    settings.setShadingShallowDepth(options.shallowShadingDepth());
    settings.setShadingSafetyDepth(options.safetyShadingDepth());
    settings.setShadingDeepDepth(options.deepShadingDepth());
    settings.setAccessibilityModeOn(options.magnifyTextAndIcons());
    // This path is set through a function of the tide database reader, not on the settings object
    // passed in.
    tidedb::setSharedTideDbPath(options.tideDbPath().toStdString());
    // Cleared before the test, so switching weather shading off leaves no comfort values from an
    // earlier call.
    settings.clearSharedTileWorkerData();
    if (!options.weatherShadingDisabled()) {
        auto centis = [&](int kind) { return static_cast<unsigned>(options.comfortableValueCentis(kind)); };
        // The five values go in by position, kinds 1 to 5, so their order must not change.
        settings.addWeatherComfortableValuesToSharedTileWorkerData(centis(1), centis(2), centis(3), centis(4),
                                                                   centis(5));
    }
}

void syncDownloadedDatasetNames(QNavMapSettings& settings) {
    std::vector<QString> names;
    for (const MapIndexEntry& entry : MapIndex::instance()->entries()) names.push_back(entry.name);
    // With no charts in the index an empty list is handed over.
    settings.syncDownloadedDsnsForTileLookup(names);
}

} // namespace qov
