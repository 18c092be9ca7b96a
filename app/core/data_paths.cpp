// Paths of the data files, by role, under the storage root, the top
// directory for the map's files and the assets folder. Nothing here touches
// the disk.

#include "app/core/app_options.hpp"
#include "app/core/forecast_type.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/storage_root.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <memory>

namespace qov {

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// Without a storage root there is no path: never one at the file system's
// root.
QString inRoot(const QString& name) {
    const QString root = qov::storageRoot();
    return root.isEmpty() ? QString() : joinPath(root, name);
}

// A file below the map's top folder; empty without one.
QString inTop(const QString& top, const QString& name) { return top.isEmpty() ? QString() : joinPath(top, name); }

} // namespace

// The slash at the end is added only after the empty check, since an empty root plus a slash would
// name the file system's root. joinPath sees the slash and adds no second one, so a root of /data
// gives /data/mgldir/ and then /data/mgldir/x.db.
QString AppOptions::topDirForFiles() const {
    const QString top = inRoot(QStringLiteral("mgldir"));
    return top.isEmpty() ? QString() : native(top + QLatin1Char('/'));
}
QString AppOptions::optionsFilePath() const { return native(inRoot(QStringLiteral("opts"))); }
QString AppOptions::mapStatePath() const { return native(inRoot(QStringLiteral("persstate.db"))); }
QString AppOptions::rparamsPath() const { return native(inRoot(QStringLiteral("rparams.db"))); }
QString AppOptions::trackExportTempPath() const { return native(inRoot(QStringLiteral("track.gpx.gz"))); }

QString AppOptions::weatherTilesetJsonPath(int predictionType) const {
    QString name;
    // A code that names no forecast type gives an empty optional, which equals neither Wind nor
    // Wave; isPptgForecast takes the optional itself.
    const std::optional<ForecastType> type = forecastTypeFromCode(predictionType);
    if (type == ForecastType::Wind) name = QStringLiteral("qov_predtiles.json");
    else if (type == ForecastType::Wave) name = QStringLiteral("qov_wavetiles.json");
    else if (isPptgForecast(type)) name = QStringLiteral("qov_pptgtiles.json");
    return native(inRoot(name));
}

QString AppOptions::lakeTempJsonPath(int kind) const {
    QString name;
    if (kind == 0) name = QStringLiteral("qov_ltraster.json");
    else if (kind == 1) name = QStringLiteral("qov_ltvector.json");
    return native(inRoot(name));
}

QString AppOptions::geomagFolder() const { return inRoot(QStringLiteral("geomag")); }
// geomagFolder is empty without a storage root, and inTop hands that on, so the result is empty
// and not /WMM.COF.
QString AppOptions::wmmCoefficientsPath() const { return inTop(geomagFolder(), QStringLiteral("WMM.COF")); }
QString AppOptions::geoidFilePath() const { return inTop(geomagFolder(), QStringLiteral("geoidarr.txt")); }
QString AppOptions::userCertificatePath() const { return native(inRoot(QStringLiteral("usercert.pem"))); }
QString AppOptions::tileCachePath() const { return native(inRoot(QStringLiteral("wmts_cache.db"))); }

// The file is named after the store, so a changed store name points at another file and leaves the
// old one where it was.
QString AppOptions::vectorChartStorePath() const {
    return inTop(topDirForFiles(), vectorChartStoreName() + QStringLiteral(".db"));
}

QString AppOptions::rasterChartStorePath() const {
    return inTop(topDirForFiles(), rasterChartStoreName() + QStringLiteral(".db"));
}

// The name is also the stem of the store's file in weatherSourceStorePath: wind gives
// mgldir/wind_source_grib.db. Renaming a source therefore parts it from the data already on disk.
QString AppOptions::weatherSourceName(int predictionType) {
    const std::optional<ForecastType> type = forecastTypeFromCode(predictionType);
    if (type == ForecastType::Wind) return QStringLiteral("wind_source_grib");
    if (type == ForecastType::Wave) return QStringLiteral("wave_source_grib");
    if (isPptgForecast(type)) return QStringLiteral("pptg_source_grib");
    return QString();
}

QString AppOptions::weatherSourceStorePath(int predictionType) const {
    return inTop(topDirForFiles(), weatherSourceName(predictionType) + QStringLiteral(".db"));
}

QString AppOptions::lakeTempSourceName(int kind) {
    if (kind == 0) return QStringLiteral("qov_lake_temp_raster");
    if (kind == 1) return QStringLiteral("qov_lake_temp_vector");
    return QString();
}

QString AppOptions::lakeTempStorePath(int kind) const {
    return native(inTop(topDirForFiles(), lakeTempSourceName(kind) + QStringLiteral(".db")));
}

QString AppOptions::tideDbPath() const {
    return inTop(topDirForFiles(), QStringLiteral("qovweather/qovweather3.db"));
}

// Choice 2 lies in the assets folder and so needs no storage root; choice 1 lies under the root
// and is empty without one. Every other value means no certificate path.
QString AppOptions::tileServiceCertificatePath() const {
    switch (tileServiceCertificate()) {
    case 2: return bundledCertificatePath();
    case 1: return userCertificatePath();
    default: return QString();
    }
}

// The system may report no download folder at all, in which case the home folder serves as the
// base. The folder is only named here, so the caller has to create it.
QString AppOptions::exportsFolder() const {
    const QStringList downloads = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    const QString base = downloads.isEmpty() ? QDir::homePath() : downloads.first();
    return joinPath(base, QStringLiteral("seabrim_exports"));
}

namespace {

// The folder a host program named for the embedded widget; read from any
// thread, so kept as an immutable snapshot.
std::shared_ptr<const QString>& assetsFolderChoice() {
    // Made on first use, and with an empty string instead of a null pointer, so assetsFolder can
    // look into the snapshot without a null check.
    static std::shared_ptr<const QString> chosen = std::make_shared<const QString>();
    return chosen;
}

} // namespace

// The new string replaces the old as a whole; a reader that already loaded the old snapshot shares
// its ownership and can finish with it. An empty folder takes the choice back.
void setAssetsFolder(const QString& folder) {
    std::atomic_store(&assetsFolderChoice(), std::make_shared<const QString>(folder));
}

// The first that is set wins: the host's choice, then the environment variable, then Resources
// beside the program's own folder. The last needs the application object to exist, because Qt
// works out the program's folder from it.
QString assetsFolder() {
    const std::shared_ptr<const QString> chosen = std::atomic_load(&assetsFolderChoice());
    if (!chosen->isEmpty()) return *chosen;
    const QByteArray env = qgetenv("QOV_APP_ASSETS_DIR");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources");
}

QString assetPath(const QString& relative) { return native(joinPath(assetsFolder(), relative)); }

// Takes one alarm at a time: a mask of two alarms, such as 3 for bits 1 and 2, matches no case.
QString alarmSoundPath(int alarmBit) {
    switch (alarmBit) {
    case 1: return assetPath(QStringLiteral("styles/minimum_depth_breached.mp3"));
    case 2: return assetPath(QStringLiteral("styles/maximum_depth_breached.mp3"));
    case 4: return assetPath(QStringLiteral("styles/minimum_wind_speed_breached.mp3"));
    case 8: return assetPath(QStringLiteral("styles/maximum_wind_speed_breached.mp3"));
    default: return assetPath(QString());
    }
}

QString alertSoundPath() { return assetPath(QStringLiteral("styles/tingsound.mp3")); }

QString bundledCertificatePath() { return assetPath(QStringLiteral("styles/qov_wmts/server.pem")); }

} // namespace qov
