/*
 * Switches the weather overlays of a chart window on and off and gives them access to the window's
 * map. A forecast overlay and a lake temperature overlay can be on together, but there is at most
 * one of each, and a null member pointer means that it is off. Starting creates a controller,
 * registers it with the window and only then starts its fetch. Switching off clears the pointer,
 * cuts the fetch's connection and hands the controller to a list that deletes it later. Map calls
 * go to the map the window has at that moment and do nothing, or return a default value, when
 * there is none.
 */
#include "app/mainwin/forecast_overlays.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/guarded_call.hpp"
#include "app/mainwin/chart_parts_host.hpp"
#include "app/shell/map_window.hpp"
#include "app/weather/forecast_layers.hpp"
#include "app/weather/lake_temp_json.hpp"
#include "app/weather/lake_temps_overlay.hpp"
#include "app/weather/weather_settings.hpp"
#include "qtapi/qnav_map.hpp"

#include <exception>

namespace qov {

namespace {

// Null both when the window has no map widget and when the widget has no map yet, so callers test
// the result before each use and do not store it.
QNavMap* mapOf(const ChartPartsHost& window) {
    MapWindow* view = window.mapWidget();
    return view ? view->map : nullptr;
}

// The style of whatever map the window shows at the moment of each call: the
// map is made only once the OpenGL context exists and may be made again, so
// the overlays never keep a map of their own. Without a map every change is
// dropped (the overlays add everything again when a style loads).
class WindowWeatherStyle : public weather::WeatherStyleTarget {
public:
    explicit WindowWeatherStyle(const ChartPartsHost& window) : window(window) {}

    // Without a map the answer is false, as it is from sourceExists. The adapter is a temporary
    // built around the current map for this one call, so no map pointer outlives it.
    bool addImage(const QString& name, const QImage& image, float pixelRatio) override {
        QNavMap* map = mapOf(window);
        return map && weather::QNavMapStyleTarget(map).addImage(name, image, pixelRatio);
    }
    void removeImage(const QString& name) override {
        if (QNavMap* map = mapOf(window)) weather::QNavMapStyleTarget(map).removeImage(name);
    }
    bool sourceExists(const QString& id) const override {
        QNavMap* map = mapOf(window);
        return map && weather::QNavMapStyleTarget(map).sourceExists(id);
    }
    void addSource(const QString& id, const QVariantMap& params, std::shared_ptr<std::vector<uint8_t>> tileKey,
                   std::shared_ptr<std::vector<uint8_t>> descriptionKey, int mode) override {
        if (QNavMap* map = mapOf(window))
            weather::QNavMapStyleTarget(map).addSource(id, params, std::move(tileKey), std::move(descriptionKey), mode);
    }
    void removeSource(const QString& id) override {
        if (QNavMap* map = mapOf(window)) weather::QNavMapStyleTarget(map).removeSource(id);
    }
    void addLayer(const QVariantMap& params) override {
        if (QNavMap* map = mapOf(window)) weather::QNavMapStyleTarget(map).addLayer(params);
    }
    void removeLayer(const QString& id) override {
        if (QNavMap* map = mapOf(window)) weather::QNavMapStyleTarget(map).removeLayer(id);
    }
    void setLayoutProperty(const QString& layer, const QString& name, const QVariant& value) override {
        if (QNavMap* map = mapOf(window)) weather::QNavMapStyleTarget(map).setLayoutProperty(layer, name, value);
    }
    void setPaintProperty(const QString& layer, const QString& name, const QVariant& value) override {
        if (QNavMap* map = mapOf(window)) weather::QNavMapStyleTarget(map).setPaintProperty(layer, name, value);
    }
    void setFilter(const QString& layer, const QVariant& filter) override {
        if (QNavMap* map = mapOf(window)) weather::QNavMapStyleTarget(map).setFilter(layer, filter);
    }
    void setAllFilter(const QString& layer, const std::vector<QVariant>& filters) override {
        if (QNavMap* map = mapOf(window)) weather::QNavMapStyleTarget(map).setAllFilter(layer, filters);
    }

private:
    // Held by reference: the window must outlive this object, which ForecastOverlays keeps once it
    // is made.
    const ChartPartsHost& window;
};

} // namespace

ForecastOverlays::ForecastOverlays(ChartPartsHost& window) : window(window) {}

// The window has deleted the overlays by now (deleteWeatherOverlays).
ForecastOverlays::~ForecastOverlays() = default;

// ---------------------------------------------------------------------------
// The host interface

QWidget* ForecastOverlays::hostWidget() { return window.hostWidget(); }

// Made at the first request and then reused, so the reference returned stays valid as long as this
// object keeps the target. It may be requested before a map exists.
weather::WeatherStyleTarget& ForecastOverlays::weatherStyle() {
    if (!weatherStyleTarget) weatherStyleTarget = std::make_unique<WindowWeatherStyle>(window);
    return *weatherStyleTarget;
}

// Needs only the map widget, not its map, since the path comes from the widget's settings. Without
// a widget it is an empty string.
QString ForecastOverlays::assetFolder() const {
    MapWindow* view = window.mapWidget();
    return view ? view->settings.assetPath() : QString();
}

void ForecastOverlays::setMapZoom(double zoom) {
    if (QNavMap* map = mapOf(window)) map->setZoom(zoom);
}

void ForecastOverlays::featuresInsideRect(float x1, float y1, float x2, float y2,
                                          const std::vector<std::string>* layerIds,
                                          std::vector<FeatureProperties>& out) {
    if (QNavMap* map = mapOf(window)) map->featuresInsideRect(x1, y1, x2, y2, layerIds, out);
}

// Without a map this yields a default-constructed coordinate and reports no error;
// pixelForCoordinate likewise yields a default QPointF, which is (0, 0).
QNav::Coordinate ForecastOverlays::coordinateForPixel(const QPointF& pixel) {
    QNavMap* map = mapOf(window);
    return map ? map->coordinateForPixel(pixel) : QNav::Coordinate();
}

QPointF ForecastOverlays::pixelForCoordinate(const QNav::Coordinate& coordinate) {
    QNavMap* map = mapOf(window);
    return map ? map->pixelForCoordinate(coordinate) : QPointF();
}

void ForecastOverlays::reportError(const QString& title, const QString& text) {
    window.report(title, text, true);
}

void ForecastOverlays::setMinimumZoom(double zoom) {
    if (QNavMap* map = mapOf(window)) map->setMinimumZoom(zoom);
}

// ---------------------------------------------------------------------------
// Forecast overlays

void ForecastOverlays::startGribOverlay(ForecastType type) {
    if (gribOverlay) removeCurrentGribOverlay();
    gribOverlay = new weather::GribOverlayViewController(this, type);
    window.addOverlayViewController(gribOverlay);
    // Has to come after the removal above, which sets the minimum zoom back to 0. When one type
    // replaces another the limit goes from 5 to 0 and back to 5.
    setMinimumZoom(5);
    gribOverlay->fetchPredictionTimes();
}

void ForecastOverlays::removeCurrentGribOverlay() {
    if (!gribOverlay) return;
    // The member is cleared before the teardown, so code that runs during it already finds no
    // forecast overlay on, and a nested call returns at once.
    weather::GribOverlayViewController* controller = gribOverlay;
    gribOverlay = nullptr;
    // A removed overlay neither steps on nor hears its fetch any more: its
    // answer would otherwise toggle the window's next overlay.
    controller->stopTimer();
    // The null signal and slot cut all connections from the fetch to this controller; other
    // receivers of the fetch keep theirs.
    if (QObject* fetch = controller->fetchUtil()) QObject::disconnect(fetch, nullptr, controller, nullptr);
    retireWeatherOverlay(controller);
    setMinimumZoom(0);
}

// Any overlay that is on is only switched off, whatever type is passed. With type A on, a call
// with B leaves none on, whereas stopAndStartOrTogglePrediction would leave B on.
void ForecastOverlays::togglePrediction(ForecastType type) {
    if (gribOverlay) {
        removeCurrentGribOverlay();
        return;
    }
    // The type is converted to its code and back, so a value that matches no forecast type is
    // logged and starts nothing.
    if (forecastTypeFromCode(forecastTypeCode(type)))
        startGribOverlay(type);
    else
        warningLine() << "No forecast overlay of type " << forecastTypeCode(type) << ": there is no such forecast type.";
}

void ForecastOverlays::stopAndStartOrTogglePrediction(ForecastType type) {
    if (gribOverlay) {
        // Read before the removal, which clears gribOverlay. With A on, a call with A ends with
        // none on, and a call with B ends with B on.
        const ForecastType shown = gribOverlay->predictionType();
        removeCurrentGribOverlay();
        if (shown == type) return;
    }
    startGribOverlay(type);
}

bool ForecastOverlays::isForecastOverlayOn(ForecastType type) const {
    return gribOverlay && gribOverlay->predictionType() == type;
}

// ---------------------------------------------------------------------------
// Lake temperatures

void ForecastOverlays::toggleLakeTempsOverlay() {
    // The same teardown order as for the forecast overlay, but the map's minimum zoom is left
    // alone, so a limit set by a forecast overlay stays in force.
    if (lakeTempsOverlay) {
        weather::LakeTempsOverlayViewController* controller = lakeTempsOverlay;
        lakeTempsOverlay = nullptr;
        if (QObject* fetch = controller->fetcher()) QObject::disconnect(fetch, nullptr, controller, nullptr);
        retireWeatherOverlay(controller);
        return;
    }
    lakeTempsOverlay = new weather::LakeTempsOverlayViewController(this);
    window.addOverlayViewController(lakeTempsOverlay);
    lakeTempsOverlay->start();
}

// ---------------------------------------------------------------------------
// Weather settings

void ForecastOverlays::showWeatherSettings() {
    auto* dialog = new weather::WeatherSettings(window.hostWidget());
    // show() returns at once and nobody here keeps the pointer, so the dialog deletes itself when
    // it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The wind unit chosen there is the distance unit's.
    const int32_t distanceUnitBefore = AppOptions::instance().distanceUnit();
    // The old unit is captured by value because this function has returned by the time the signal
    // arrives. Passing this as the context ends the connection if this object is destroyed before
    // the dialog.
    connect(dialog, &weather::WeatherSettings::weatherSettingsSaved, this, [this, distanceUnitBefore](bool requiresRestart) {
        weatherSettingsSaved(requiresRestart);
        if (AppOptions::instance().distanceUnit() != distanceUnitBefore)
            callGuarded("ForecastOverlays: new distance unit", [this] { window.chartLabelsChanged(); });
    });
    dialog->show();
}

// Reloads the style only if the saved change asks for it and a forecast overlay is on. Exceptions
// are logged and end here, so none passes into Qt's signal delivery and the caller still goes on
// to its distance unit check.
void ForecastOverlays::weatherSettingsSaved(bool requiresRestart) {
    try {
        if (!requiresRestart || !isAnyForecastOverlayOn()) return;
        window.reloadChartStyle(true);
    } catch (const std::exception& e) {
        warningLine() << "MapViewLayout::weatherSettingsSaved: " << e.what();
    } catch (...) {
        warningLine() << "MapViewLayout::weatherSettingsSaved: unknown error";
    }
}

// ---------------------------------------------------------------------------
// Removal and shutdown

void ForecastOverlays::retireWeatherOverlay(OverlayViewControllerDefaultImpl* controller) {
    // Callers have already cleared their own pointer, so from here the retired list alone is
    // responsible for deleting the controller.
    window.removeOverlayViewController(controller);
    // The controller may be the sender of the click that removes it: it goes
    // once its handler has returned. Until then the window keeps track of
    // it, since its controls and layers belong to the window.
    retiredWeatherOverlays.retire(controller);
}

// Deletes at once instead of retiring, so it must not run inside a handler of one of these
// controllers. Each is taken off the window while it still exists. Controllers retired earlier and
// still waiting go too, and a repeated call finds null pointers, which delete ignores.
void ForecastOverlays::deleteWeatherOverlays() {
    if (gribOverlay) window.removeOverlayViewController(gribOverlay);
    if (lakeTempsOverlay) window.removeOverlayViewController(lakeTempsOverlay);
    delete gribOverlay;
    gribOverlay = nullptr;
    delete lakeTempsOverlay;
    lakeTempsOverlay = nullptr;
    retiredWeatherOverlays.deleteAll();
}

} // namespace qov
