#pragma once

// The map side of a forecast overlay: the arrow images, the weather vector
// source read from the local tileset description and the layers of one
// forecast time step, and the wind speed bands that the arrows, the legend
// and the predictions table share.
//
// Tile values are unsigned integers in hundredths of a unit (m/s, metres,
// degrees, kg/m^2, Pa, K). GUI thread only.

#include "engine/base/export.hpp"

#include <QImage>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QNavMap;

namespace qov::weather {

// 15 bands, lower bound inclusive, upper exclusive.
using WindBandsKnots = std::vector<std::pair<float, float>>;
using WindBandsCentiMps = std::vector<std::pair<uint32_t, uint32_t>>;
QOV_EXPORT std::shared_ptr<const WindBandsKnots> windSpeedBandsKnots();
QOV_EXPORT std::shared_ptr<const WindBandsCentiMps> windSpeedBandsCentiMps();
// The first band holding v (hundredths of m/s); 14 when none does.
QOV_EXPORT int windSpeedBandIndex(uint32_t centiMps);

// "styles/naut_images/qov_wind_arrow_<i>.png", "styles/naut_images/qov_wave_arrow_0.png".
QOV_EXPORT QString windArrowImagePath(int band);
QOV_EXPORT QString waveArrowImagePath();
// The asset folder joined with a relative asset path.
QOV_EXPORT QString overlayAssetFilePath(const QString& assetFolder, const QString& relative);
// Reads a scrambled asset image; a null image when unreadable.
QOV_EXPORT QImage readAssetImage(const QString& assetFolder, const QString& relative);

// The two 8-byte keys of the weather sources: the one the tile host
// scrambles the weather tiles with, and the one of the local descriptions.
QOV_EXPORT std::shared_ptr<std::vector<uint8_t>> weatherTileKey();
QOV_EXPORT std::shared_ptr<std::vector<uint8_t>> weatherDescriptionKey();

// What the overlays need of the map style; `QNavMapStyleTarget` passes it
// on to a map, tests record it.
class QOV_EXPORT WeatherStyleTarget {
public:
    virtual ~WeatherStyleTarget() = default;
    virtual bool addImage(const QString& name, const QImage& image, float pixelRatio) = 0;
    virtual void removeImage(const QString& name) = 0;
    virtual bool sourceExists(const QString& id) const = 0;
    virtual void addSource(const QString& id, const QVariantMap& params, std::shared_ptr<std::vector<uint8_t>> tileKey,
                           std::shared_ptr<std::vector<uint8_t>> descriptionKey, int mode) = 0;
    virtual void removeSource(const QString& id) = 0;
    virtual void addLayer(const QVariantMap& params) = 0;
    virtual void removeLayer(const QString& id) = 0;
    virtual void setLayoutProperty(const QString& layer, const QString& name, const QVariant& value) = 0;
    virtual void setPaintProperty(const QString& layer, const QString& name, const QVariant& value) = 0;
    // One filter, or (all) the list of filters.
    virtual void setFilter(const QString& layer, const QVariant& filter) = 0;
    virtual void setAllFilter(const QString& layer, const std::vector<QVariant>& filters) = 0;
};

class QOV_EXPORT QNavMapStyleTarget : public WeatherStyleTarget {
public:
    explicit QNavMapStyleTarget(QNavMap* map) : map(map) {}
    bool addImage(const QString& name, const QImage& image, float pixelRatio) override;
    void removeImage(const QString& name) override;
    bool sourceExists(const QString& id) const override;
    void addSource(const QString& id, const QVariantMap& params, std::shared_ptr<std::vector<uint8_t>> tileKey,
                   std::shared_ptr<std::vector<uint8_t>> descriptionKey, int mode) override;
    void removeSource(const QString& id) override;
    void addLayer(const QVariantMap& params) override;
    void removeLayer(const QString& id) override;
    void setLayoutProperty(const QString& layer, const QString& name, const QVariant& value) override;
    void setPaintProperty(const QString& layer, const QString& name, const QVariant& value) override;
    void setFilter(const QString& layer, const QVariant& filter) override;
    void setAllFilter(const QString& layer, const std::vector<QVariant>& filters) override;

private:
    QNavMap* map;
};

// What the overlay reads of the settings at each step.
struct ForecastLayerOptions {
    bool shadingDisabled = false;
    // comfortable value of the type times 100, truncated (wave: the height).
    int64_t comfortableCentis = 0;
    // The local tileset description of the type.
    QString tilesetJsonPath;
};

class QOV_EXPORT GribMapOverlay {
public:
    // Adds the arrow images read from the asset folder. options: null reads
    // the process-wide settings at every step.
    GribMapOverlay(WeatherStyleTarget& style, int type, QString assetFolder,
                   std::function<ForecastLayerOptions(int type)> options = {});
    virtual ~GribMapOverlay();
    GribMapOverlay(const GribMapOverlay&) = delete;
    GribMapOverlay& operator=(const GribMapOverlay&) = delete;

    // Removes the source and layers and adds them again for the step's columns.
    void showTimeStep(const QString& tcol, const QString& rcol);
    // Layers, source and arrow images (before a style change).
    void removeAll();
    void restoreImages();
    void removeSourceAndImages();
    QString sourceId() const;
    const std::vector<QString>& layerIds() const { return layers; }
    int predictionType() const { return type; }

    // "qov_windarrow_<i>" for wind, "qov_wavearrow_<i>" for wave, else empty.
    static QString arrowImageId(int i, int type);

private:
    void addArrowImages();
    void removeArrowImages();
    void removeLayers();
    void removeSource();
    void addSource(const ForecastLayerOptions& o);
    void addShadingLayer(const QString& rcol, const ForecastLayerOptions& o);
    void addWindLayers(const QString& tcol, const QString& rcol);
    void addWaveLayers(const QString& tcol, const QString& rcol, const ForecastLayerOptions& o);
    void addValueLabelLayers(const QString& rcol, const ForecastLayerOptions& o);
    void addSymbolLayer(const QString& id);

    WeatherStyleTarget& style;
    int type;
    QString assetFolder;
    std::function<ForecastLayerOptions(int)> options;
    std::vector<QString> layers;
};

// The settings' view for a type, from the process-wide settings object.
QOV_EXPORT ForecastLayerOptions forecastLayerOptionsFromSettings(int type);

} // namespace qov::weather
