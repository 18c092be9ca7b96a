#pragma once

// What an application fills before it creates a map or an offscreen image
// maker. Two roles:
// - construction options of one map (plain fields, read once when the map
//   is created);
// - the process-wide chart-display settings (units, contours, downloaded
//   charts, grid selection, style overrides, weather comfort values). Those
//   setters write no field: each writes the engine's shared chart-display
//   state, so calling them on any settings object has the same effect.
// All members are for the GUI thread.

#include "engine/base/export.hpp"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QOV_API QNavMapSettings {
public:
    enum GLContextMode { UniqueGLContext = 0, SharedGLContext };
    enum ConstrainMode { NoConstrain = 0, ConstrainHeightOnly, ConstrainWidthAndHeight };
    enum ViewportMode { DefaultViewport = 0, FlippedYViewport };

    enum QovDistanceType { Feet = 0, Metres, Fathoms, Kilometres, StatuteMiles, NauticalMiles };
    enum QovTemperatureUnitType { Kelvin = 0, Fahrenheit, Celsius };
    enum QovPressureUnitType { Pascal = 0, Hectopascal, MillimetresOfMercury, InchesOfMercury };
    enum QovPrecipitationUnitType { KilogramsPerSquareMetre = 0, PrecipitationInches, PrecipitationMillimetres };
    enum QovSpeedUnitType { MetresPerSecond = 0, MilesPerHour, KilometresPerHour, Knots };

    QNavMapSettings();

    // ---- construction options of one map ----
    GLContextMode contextMode() const { return contextMode_; }
    void setContextMode(GLContextMode mode) { contextMode_ = mode; }
    ConstrainMode constrainMode() const { return constrainMode_; }
    void setConstrainMode(ConstrainMode mode) { constrainMode_ = mode; }
    ViewportMode viewportMode() const { return viewportMode_; }
    void setViewportMode(ViewportMode mode) { viewportMode_ = mode; }
    unsigned cacheDatabaseMaximumSize() const { return cacheDatabaseMaximumSize_; }
    void setCacheDatabaseMaximumSize(unsigned bytes) { cacheDatabaseMaximumSize_ = bytes; }
    QString cacheDatabasePath() const { return cacheDatabasePath_; }
    void setCacheDatabasePath(const QString& path) { cacheDatabasePath_ = path; }
    QString assetPath() const { return assetPath_; }
    void setAssetPath(const QString& path) { assetPath_ = path; }
    QString accessToken() const { return accessToken_; }
    void setAccessToken(const QString& token) { accessToken_ = token; }
    QString apiBaseUrl() const { return apiBaseUrl_; }
    void setApiBaseUrl(const QString& url) { apiBaseUrl_ = url; }
    // The chart tile server's address of one chart tile: "{path}" stands
    // for "/<source>/<z>/<x>/<y><extension>".
    QString chartTileUrlTemplate() const { return chartTileUrlTemplate_; }
    void setChartTileUrlTemplate(const QString& urlTemplate) { chartTileUrlTemplate_ = urlTemplate; }

    // ---- process-wide chart-display settings ----
    void setTopDirForFiles(const QString& dir);
    // Replaces the downloaded chart dataset names in one step (an existing
    // set becomes empty for an empty list; no set is made for one).
    void syncDownloadedDsnsForTileLookup(const std::vector<QString>& names);

    // Depth and height take 0..2, length 3..5; other codes change nothing and
    // are reported on standard error.
    void setDepthUnit(QovDistanceType unit);
    void setHeightUnit(QovDistanceType unit);
    void setLengthUnit(QovDistanceType unit);
    void setTemperatureUnit(QovTemperatureUnitType unit);
    void setPressureUnit(QovPressureUnitType unit);
    void setPrecipitationUnit(QovPrecipitationUnitType unit);
    void setSpeedUnit(QovSpeedUnitType unit);

    void setCustomDepthShadingEnabled(bool enabled);
    void setShadingShallowDepth(double metres);
    void setShadingSafetyDepth(double metres);
    void setShadingDeepDepth(double metres);
    void setDepthOffset(double metres);
    void setAccessibilityModeOn(bool on);

    // Source overrides are built aside and published in one step by the
    // commit; the key texts are comma-separated byte values ("0x1f,31").
    void addToTmpParsedSourceUpdate(const std::string& sourceId, const std::string& sourceKey,
                                    const std::string& url, bool disabled, int mode,
                                    const std::string& retryUrl, const std::string& tileKeyBytes,
                                    const std::string& descriptionKeyBytes);
    void commitTmpParsedSourceUpdate();

    void clearStyleLayerIDsToRemove();
    void addStyleLayerIDToRemove(const std::string& id);
    void setEnableForeignBaseMap(bool enabled);

    void clearSelectedQuads();
    // Null when nothing is selected.
    std::shared_ptr<std::vector<QString>> getSelectedQuads();
    void addToTmpDownloadedQuads(const QString& key);
    // The pending set becomes the live one; without one no quad counts as
    // downloaded.
    void commitTmpDownloadedQuads();

    void clearSharedTileWorkerData();
    // Wave height, precipitation, pressure, temperature and gust, each x100.
    void addWeatherComfortableValuesToSharedTileWorkerData(unsigned wave, unsigned precipitation,
                                                           unsigned pressure, unsigned temperature,
                                                           unsigned gust);
    void setCenterAfterSourceIsLoaded(bool on);

private:
    GLContextMode contextMode_ = SharedGLContext;
    ConstrainMode constrainMode_ = ConstrainHeightOnly;
    ViewportMode viewportMode_ = DefaultViewport;
    unsigned cacheDatabaseMaximumSize_ = 50 * 1024 * 1024;
    QString cacheDatabasePath_;
    QString assetPath_;
    QString accessToken_;
    QString apiBaseUrl_;
    QString chartTileUrlTemplate_;
};
