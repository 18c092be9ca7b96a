#pragma once

// The main window's weather overlays: the forecast overlay (one prediction
// type at a time; the map's minimum zoom is 5 while it is shown), the lake
// temperature overlay and the weather settings dialog. It is the overlays'
// host in place of the window: their controls and dialogs are the window's
// children, their layers go into whatever map the window shows.
//
// Owned by the window and made with it. GUI thread only.

#include "app/core/forecast_type.hpp"
#include "app/mainwin/retired_objects.hpp"
#include "app/weather/grib_overlay_controller.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace qov {

class ChartPartsHost;
class OverlayViewControllerDefaultImpl;

namespace weather {
class LakeTempsOverlayViewController;
}

class QOV_EXPORT ForecastOverlays : public QObject, public weather::WeatherOverlayHost {
public:
    explicit ForecastOverlays(ChartPartsHost& window);
    ~ForecastOverlays() override;

    void startGribOverlay(ForecastType type);
    void removeCurrentGribOverlay();
    // The Weather menu's entry of a type: the shown type switches off,
    // another replaces the shown one.
    void stopAndStartOrTogglePrediction(ForecastType type);
    void showWeatherSettings();
    bool isForecastOverlayOn(ForecastType type) const;
    bool isWindPredictionEnabled() const { return isForecastOverlayOn(ForecastType::Wind); }
    bool isAnyForecastOverlayOn() const { return gribOverlay || lakeTempsOverlay; }
    void toggleWindPrediction() { togglePrediction(ForecastType::Wind); }
    weather::LakeTempsOverlayViewController* currentLakeTempsOverlay() const { return lakeTempsOverlay; }
    // Deletes the weather overlays, shown or retired (window destruction).
    void deleteWeatherOverlays();

    // The overlays' host.
    QWidget* hostWidget() override;
    weather::WeatherStyleTarget& weatherStyle() override;
    QString assetFolder() const override;
    void setMapZoom(double zoom) override;
    void featuresInsideRect(float x1, float y1, float x2, float y2, const std::vector<std::string>* layerIds,
                            std::vector<FeatureProperties>& out) override;
    QNav::Coordinate coordinateForPixel(const QPointF& pixel) override;
    QPointF pixelForCoordinate(const QNav::Coordinate& coordinate) override;
    // A type out of the enumeration starts nothing.
    void togglePrediction(ForecastType type) override;
    weather::GribOverlayViewController* currentGribOverlay() override { return gribOverlay; }
    void toggleLakeTempsOverlay() override;
    // The window's error box.
    void reportError(const QString& title, const QString& text) override;

private:
    // A saved weather settings change that needs the style again reloads it
    // while a weather overlay is shown.
    void weatherSettingsSaved(bool requiresRestart);
    // Unregisters a weather overlay and deletes it later.
    void retireWeatherOverlay(OverlayViewControllerDefaultImpl* controller);
    void setMinimumZoom(double zoom);

    ChartPartsHost& window;
    weather::GribOverlayViewController* gribOverlay = nullptr;
    weather::LakeTempsOverlayViewController* lakeTempsOverlay = nullptr;
    // Removed overlays not yet deleted: they still need the window.
    RetiredObjects retiredWeatherOverlays;
    std::unique_ptr<weather::WeatherStyleTarget> weatherStyleTarget;
};

} // namespace qov
