// The main window's weather overlays: the forecast overlay (one prediction
// type at a time), the lake temperature overlay and the weather settings
// dialog, and the window's side of the overlays' host interface.

#include "app/core/app_log.hpp"
#include "app/shell/mainwin/map_view_layout.hpp"

#include "app/weather/forecast_layers.hpp"
#include "app/weather/grib_overlay_controller.hpp"
#include "app/weather/lake_temp_json.hpp"
#include "app/weather/lake_temps_overlay.hpp"
#include "app/weather/weather_settings.hpp"
#include "qtapi/qnav_map.hpp"

#include <algorithm>
#include <exception>

namespace qov {

namespace {

// The style of whatever map the window shows at the moment of each call: the
// map is made only once the OpenGL context exists and may be made again, so
// the overlays never keep a map of their own. Without a map every change is
// dropped (the overlays add everything again when a style loads).
class WindowWeatherStyle : public weather::WeatherStyleTarget {
public:
    explicit WindowWeatherStyle(const MapViewLayout* window) : window(window) {}

    bool addImage(const QString& name, const QImage& image, float pixelRatio) override {
        QNavMap* map = currentMap();
        return map && weather::QNavMapStyleTarget(map).addImage(name, image, pixelRatio);
    }
    void removeImage(const QString& name) override {
        if (QNavMap* map = currentMap()) weather::QNavMapStyleTarget(map).removeImage(name);
    }
    bool sourceExists(const QString& id) const override {
        QNavMap* map = currentMap();
        return map && weather::QNavMapStyleTarget(map).sourceExists(id);
    }
    void addSource(const QString& id, const QVariantMap& params, std::shared_ptr<std::vector<uint8_t>> tileKey,
                   std::shared_ptr<std::vector<uint8_t>> descriptionKey, int mode) override {
        if (QNavMap* map = currentMap())
            weather::QNavMapStyleTarget(map).addSource(id, params, std::move(tileKey), std::move(descriptionKey), mode);
    }
    void removeSource(const QString& id) override {
        if (QNavMap* map = currentMap()) weather::QNavMapStyleTarget(map).removeSource(id);
    }
    void addLayer(const QVariantMap& params) override {
        if (QNavMap* map = currentMap()) weather::QNavMapStyleTarget(map).addLayer(params);
    }
    void removeLayer(const QString& id) override {
        if (QNavMap* map = currentMap()) weather::QNavMapStyleTarget(map).removeLayer(id);
    }
    void setLayoutProperty(const QString& layer, const QString& name, const QVariant& value) override {
        if (QNavMap* map = currentMap()) weather::QNavMapStyleTarget(map).setLayoutProperty(layer, name, value);
    }
    void setPaintProperty(const QString& layer, const QString& name, const QVariant& value) override {
        if (QNavMap* map = currentMap()) weather::QNavMapStyleTarget(map).setPaintProperty(layer, name, value);
    }
    void setFilter(const QString& layer, const QVariant& filter) override {
        if (QNavMap* map = currentMap()) weather::QNavMapStyleTarget(map).setFilter(layer, filter);
    }
    void setAllFilter(const QString& layer, const std::vector<QVariant>& filters) override {
        if (QNavMap* map = currentMap()) weather::QNavMapStyleTarget(map).setAllFilter(layer, filters);
    }

private:
    QNavMap* currentMap() const {
        MapWindow* view = window->mapWidget();
        return view ? view->map : nullptr;
    }

    const MapViewLayout* window;
};

QNavMap* mapOf(const MapViewLayout* window) {
    MapWindow* view = window->mapWidget();
    return view ? view->map : nullptr;
}

void setMinimumZoomOf(const MapViewLayout* window, double zoom) {
    if (QNavMap* map = mapOf(window)) map->setMinimumZoom(zoom);
}

} // namespace

// ---------------------------------------------------------------------------
// The host interface

weather::WeatherStyleTarget& MapViewLayout::weatherStyle() {
    if (!weatherStyleTarget) weatherStyleTarget = std::make_unique<WindowWeatherStyle>(this);
    return *weatherStyleTarget;
}

QString MapViewLayout::assetFolder() const { return mapWindow ? mapWindow->settings.assetPath() : QString(); }

void MapViewLayout::setMapZoom(double zoom) {
    if (QNavMap* map = mapOf(this)) map->setZoom(zoom);
}

void MapViewLayout::featuresInsideRect(float x1, float y1, float x2, float y2,
                                       const std::vector<std::string>* layerIds, std::vector<FeatureProperties>& out) {
    if (QNavMap* map = mapOf(this)) map->featuresInsideRect(x1, y1, x2, y2, layerIds, out);
}

QNav::Coordinate MapViewLayout::coordinateForPixel(const QPointF& pixel) {
    QNavMap* map = mapOf(this);
    return map ? map->coordinateForPixel(pixel) : QNav::Coordinate();
}

QPointF MapViewLayout::pixelForCoordinate(const QNav::Coordinate& coordinate) {
    QNavMap* map = mapOf(this);
    return map ? map->pixelForCoordinate(coordinate) : QPointF();
}

// ---------------------------------------------------------------------------
// Forecast overlays

void MapViewLayout::startGribOverlay(int type) {
    if (gribOverlay) removeCurrentGribOverlay();
    gribOverlay = new weather::GribOverlayViewController(this, type);
    addOverlayViewController(gribOverlay);
    setMinimumZoomOf(this, 5);
    gribOverlay->fetchPredictionTimes();
}

void MapViewLayout::removeCurrentGribOverlay() {
    if (!gribOverlay) return;
    weather::GribOverlayViewController* controller = gribOverlay;
    gribOverlay = nullptr;
    // A removed overlay neither steps on nor hears its fetch any more: its
    // answer would otherwise toggle the window's next overlay.
    controller->stopTimer();
    if (QObject* fetch = controller->fetchUtil()) QObject::disconnect(fetch, nullptr, controller, nullptr);
    retireWeatherOverlay(controller);
    setMinimumZoomOf(this, 0);
}

void MapViewLayout::togglePrediction(int type) {
    if (gribOverlay)
        removeCurrentGribOverlay();
    else
        startGribOverlay(type);
}

void MapViewLayout::stopAndStartOrTogglePrediction(int type) {
    if (gribOverlay) {
        const int shown = gribOverlay->predictionType();
        removeCurrentGribOverlay();
        if (shown == type) return;
    }
    startGribOverlay(type);
}

bool MapViewLayout::isForecastOverlayOn(int type) const { return gribOverlay && gribOverlay->predictionType() == type; }

// ---------------------------------------------------------------------------
// Lake temperatures

void MapViewLayout::toggleLakeTempsOverlay() {
    if (lakeTempsOverlay) {
        weather::LakeTempsOverlayViewController* controller = lakeTempsOverlay;
        lakeTempsOverlay = nullptr;
        if (QObject* fetch = controller->fetcher()) QObject::disconnect(fetch, nullptr, controller, nullptr);
        retireWeatherOverlay(controller);
        return;
    }
    lakeTempsOverlay = new weather::LakeTempsOverlayViewController(this);
    addOverlayViewController(lakeTempsOverlay);
    lakeTempsOverlay->start();
}

// ---------------------------------------------------------------------------
// Weather settings

void MapViewLayout::showWeatherSettings() {
    auto* dialog = new weather::WeatherSettings(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, SIGNAL(weatherSettingsSaved(bool)), this, SLOT(weatherSettingsSaved(bool)));
    dialog->show();
}

void MapViewLayout::weatherSettingsSaved(bool requiresRestart) {
    try {
        if (!requiresRestart || !isAnyForecastOverlayOn()) return;
        setStyleRegular();
        emit onStyleReloaded();
    } catch (const std::exception& e) {
        warningLine() << "MapViewLayout::weatherSettingsSaved: " << e.what();
    } catch (...) {
        warningLine() << "MapViewLayout::weatherSettingsSaved: unknown error";
    }
}

// ---------------------------------------------------------------------------
// Removal and shutdown

void MapViewLayout::retireWeatherOverlay(OverlayViewControllerDefaultImpl* controller) {
    removeOverlayViewController(controller);
    // The controller may be the sender of the click that removes it: it goes
    // once its handler has returned. Until then the window keeps track of
    // it, since its controls and layers belong to the window.
    retiredWeatherOverlays.erase(
        std::remove_if(retiredWeatherOverlays.begin(), retiredWeatherOverlays.end(),
                       [](const QPointer<QObject>& p) { return p.isNull(); }),
        retiredWeatherOverlays.end());
    retiredWeatherOverlays.emplace_back(controller);
    controller->deleteLater();
}

void MapViewLayout::deleteWeatherOverlays() {
    if (gribOverlay) removeOverlayViewController(gribOverlay);
    if (lakeTempsOverlay) removeOverlayViewController(lakeTempsOverlay);
    delete gribOverlay;
    gribOverlay = nullptr;
    delete lakeTempsOverlay;
    lakeTempsOverlay = nullptr;
    for (QPointer<QObject>& retired : retiredWeatherOverlays) delete retired.data();
    retiredWeatherOverlays.clear();
}

} // namespace qov
