#include "qtapi/qnav_map_settings.hpp"

#include "engine/globals/chart_settings.hpp"
#include "engine/globals/download_grid.hpp"
#include "engine/globals/shared_tile_worker_data.hpp"
#include "engine/globals/units.hpp"
#include "engine/storage/online_file_source.hpp"

#include <QCoreApplication>

QNavMapSettings::QNavMapSettings()
    : cacheDatabasePath_(QStringLiteral(":memory:")),
      assetPath_(QCoreApplication::applicationDirPath()),
      accessToken_(QString::fromUtf8(qgetenv("MAPSVC_ACCESS_TOKEN"))),
      apiBaseUrl_(QString::fromUtf8(navgl::defaultMapServiceAPIBaseURL)),
      chartTileUrlTemplate_(QString::fromUtf8(navgl::defaultChartTileURLTemplate)) {}

void QNavMapSettings::setTopDirForFiles(const QString& dir) {
    navgl::setTopDirForFiles(dir.toStdString());
}

void QNavMapSettings::syncDownloadedDsnsForTileLookup(const std::vector<QString>& names) {
    std::vector<std::string> utf8;
    utf8.reserve(names.size());
    for (const QString& name : names) utf8.push_back(name.toStdString());
    navgl::replaceDownloadedDsns(utf8);
}

void QNavMapSettings::setDepthUnit(QovDistanceType unit) { navgl::setDepthUnit(unit); }
void QNavMapSettings::setHeightUnit(QovDistanceType unit) { navgl::setHeightUnit(unit); }
void QNavMapSettings::setLengthUnit(QovDistanceType unit) { navgl::setLengthUnit(unit); }
void QNavMapSettings::setTemperatureUnit(QovTemperatureUnitType unit) { navgl::setTemperatureUnit(unit); }
void QNavMapSettings::setPressureUnit(QovPressureUnitType unit) { navgl::setPressureUnit(unit); }
void QNavMapSettings::setPrecipitationUnit(QovPrecipitationUnitType unit) { navgl::setPrecipitationUnit(unit); }
void QNavMapSettings::setSpeedUnit(QovSpeedUnitType unit) { navgl::setSpeedUnit(unit); }

void QNavMapSettings::setCustomDepthShadingEnabled(bool enabled) { navgl::setCustomDepthShadingEnabled(enabled); }
void QNavMapSettings::setShadingShallowDepth(double metres) { navgl::setShadingShallowDepth(metres); }
void QNavMapSettings::setShadingSafetyDepth(double metres) { navgl::setShadingSafetyDepth(metres); }
void QNavMapSettings::setShadingDeepDepth(double metres) { navgl::setShadingDeepDepth(metres); }
void QNavMapSettings::setDepthOffset(double metres) { navgl::setDepthOffset(metres); }
void QNavMapSettings::setAccessibilityModeOn(bool on) { navgl::setAccessibilityModeOn(on); }

void QNavMapSettings::addToTmpParsedSourceUpdate(const std::string& sourceId, const std::string& sourceKey,
                                                 const std::string& url, bool disabled, int mode,
                                                 const std::string& retryUrl,
                                                 const std::string& tileKeyBytes,
                                                 const std::string& descriptionKeyBytes) {
    navgl::addToTmpParsedSourceUpdates(sourceId, sourceKey, url, disabled, mode, retryUrl, tileKeyBytes,
                                       descriptionKeyBytes);
}

void QNavMapSettings::commitTmpParsedSourceUpdate() { navgl::commitTmpParsedSourceUpdates(); }

void QNavMapSettings::clearStyleLayerIDsToRemove() { navgl::clearStyleLayerIDsToRemove(); }
void QNavMapSettings::addStyleLayerIDToRemove(const std::string& id) { navgl::addStyleLayerIDToRemove(id); }
void QNavMapSettings::setEnableForeignBaseMap(bool enabled) { navgl::setEnableForeignBaseMap(enabled); }

void QNavMapSettings::clearSelectedQuads() { navgl::clearSelectedQuads(); }

std::shared_ptr<std::vector<QString>> QNavMapSettings::getSelectedQuads() {
    const auto selected = navgl::getSelectedQuads();
    if (!selected || selected->empty()) return nullptr;
    auto keys = std::make_shared<std::vector<QString>>();
    keys->reserve(selected->size());
    for (const auto& entry : *selected) keys->push_back(QString::fromStdString(entry.first));
    return keys;
}

void QNavMapSettings::addToTmpDownloadedQuads(const QString& key) {
    navgl::addToTmpDownloadedQuads(key.toStdString());
}

void QNavMapSettings::commitTmpDownloadedQuads() { navgl::commitTmpDownloadedQuads(); }

void QNavMapSettings::clearSharedTileWorkerData() { navglh::SharedTileWorkderData::clear(); }

void QNavMapSettings::addWeatherComfortableValuesToSharedTileWorkerData(unsigned wave, unsigned precipitation,
                                                                        unsigned pressure,
                                                                        unsigned temperature,
                                                                        unsigned gust) {
    navglh::SharedTileWorkderData::addWeatherComfortableValues(wave, precipitation, pressure, temperature, gust);
}

void QNavMapSettings::setCenterAfterSourceIsLoaded(bool on) { navgl::setCenterAfterSourceLoaded(on); }
