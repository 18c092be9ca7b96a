/*
 * Builds the paths under the marine weather folder and gives a catalogue download its URL, target
 * folder and install rules. An empty string stands for "no such path" and passes upwards: without
 * a storage root the base folder is empty, so the folders and files built on it are empty too, and
 * the existence checks answer false. One table decides which pairs of region and catalogue type
 * have a folder. The storage root is asked for again on each call, so no path is remembered here
 * between calls.
 */
#include "app/stations/weather_db_paths.hpp"

#include "app/net/request_builder.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/storage_root.hpp"

#include <QDir>
#include <QUrl>
#include <QUrlQuery>

namespace qov {

namespace {

QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

struct CatalogRow {
    int type;
    int region;
    const char* folder;
};

// Each row reads type, region, folder, while the functions below take the region first. A pair
// without a row has no catalogue: region 4 has a row for type 0 only, so its types 1 and 2 give no
// folder.
const CatalogRow kCatalogRows[] = {
    {0, 0, "usatidestn"},  {0, 1, "cantidestn"}, {0, 2, "nzltidestn"}, {0, 3, "gbrtidestn"},
    {0, 4, "nldtidestn"},  {0, 7, "deutidestn"}, {0, 23, "nortidestn"}, {0, 24, "austidestn"},
    {1, 0, "usacurrstn"},  {1, 1, "cancurrstn"}, {1, 3, "gbrcurrstn"},  {2, 0, "usactistn"},
    {2, 3, "gbrctistn"},
};

// Returns null for a pair that is not in the table. catalogFolder tests for it before making a
// string and answers with an empty path.
const char* catalogFolderName(int region, int catalogType) {
    for (const CatalogRow& row : kCatalogRows) {
        if (row.type == catalogType && row.region == region) return row.folder;
    }
    return nullptr;
}

} // namespace

// Without separators and without a leading dot a name cannot leave its folder: "../x" fails at the
// first character and "a/b" at the slash, while "a..b" passes as an ordinary file name. The ranges
// are compared by code unit because QChar's own letter test would also accept letters outside
// ASCII.
bool isSafeStationKey(const QString& key) {
    if (key.isEmpty() || key.startsWith(QLatin1Char('.'))) return false;
    for (const QChar c : key) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                        u == '.' || u == '-';
        if (!ok) return false;
    }
    return true;
}

WeatherDbPaths& WeatherDbPaths::instance() {
    static WeatherDbPaths paths;
    return paths;
}

QString WeatherDbPaths::marineWeatherFolder() const {
    const QString root = storageRoot();
    if (root.isEmpty()) return QString();
    // The slash is completed before the name is added, so a root given with or without one leads
    // to the same folder. The result ends in a separator, and the functions that append a name
    // directly to this folder depend on that.
    return native(withSlash(root) + QStringLiteral("marineweather/"));
}

bool WeatherDbPaths::makeMarineWeatherFolder() const { return makePath(marineWeatherFolder()); }

QString WeatherDbPaths::catalogFolder(int region, int catalogType) const {
    const char* name = catalogFolderName(region, catalogType);
    const QString base = marineWeatherFolder();
    if (!name || base.isEmpty()) return QString();
    return native(base + QString::fromLatin1(name) + QLatin1Char('/'));
}

// Follows the order of the table. As each row finds its own folder again, an entry is skipped only
// when there is no storage root, and the list is then empty.
QStringList WeatherDbPaths::catalogFolders() const {
    QStringList folders;
    for (const CatalogRow& row : kCatalogRows) {
        const QString folder = catalogFolder(row.region, row.type);
        if (!folder.isEmpty()) folders << folder;
    }
    return folders;
}

bool WeatherDbPaths::makeCatalogFolder(int region, int catalogType) const {
    const QString folder = catalogFolder(region, catalogType);
    // An unknown pair is refused before anything is created, so asking for one leaves no new
    // folder on the disk. The parent folder is made first.
    if (folder.isEmpty() || !makeMarineWeatherFolder()) return false;
    return makePath(folder);
}

QString WeatherDbPaths::catalogFilePath(int region, int catalogType, const QString& fileName) const {
    const QString folder = catalogFolder(region, catalogType);
    if (folder.isEmpty() || !isSafeStationKey(fileName)) return QString();
    return native(withSlash(folder) + fileName);
}

bool WeatherDbPaths::catalogFileExists(int region, int catalogType, const QString& fileName) const {
    const QString path = catalogFilePath(region, catalogType, fileName);
    // A refused name gives an empty path, which is answered here and does not reach the file
    // system.
    return !path.isEmpty() && fileExists(path);
}

// The answer comes from the name alone; the file is not opened. With types 0 to 2, "abc.stn" gives
// 1 and "top.top" gives 0, and the ending is compared case-sensitively.
CatalogFileType WeatherDbPaths::catalogFileType(int catalogType, const QString& fileName) const {
    if (catalogType < 0 || catalogType > 2) return -1;
    return fileName.endsWith(QLatin1String(".stn")) ? 1 : 0;
}

QString WeatherDbPaths::topCatalogFileName(int, int) const { return QStringLiteral("top.top"); }

bool WeatherDbPaths::isTopCatalogFile(int, int, const QString& fileName) const {
    return fileName == QLatin1String("top.top");
}

QString WeatherDbPaths::catalogTypeTitle(int catalogType) {
    switch (catalogType) {
    case 0: return QStringLiteral("High/Low Tide Predictions");
    case 1: return QStringLiteral("Tidal Current Predictions");
    case 2: return QStringLiteral("Active Current Stations");
    default: return QString();
    }
}

// Only type 0 depends on the station: an id starting with "GB_" gives false for type 0 but true
// for types 1 and 2.
bool WeatherDbPaths::offersMonthlyPredictions(const QString& stationId, int catalogType) {
    if (catalogType != 0) return true;
    for (const char* prefix : {"GB_", "AU_", "NL_", "DE_"}) {
        if (stationId.startsWith(QLatin1String(prefix))) return false;
    }
    return true;
}

QString WeatherDbPaths::predictionCacheFolder() const {
    const QString base = marineWeatherFolder();
    if (base.isEmpty()) return QString();
    return native(base + QStringLiteral("weacache/"));
}

bool WeatherDbPaths::makePredictionCacheFolder() const {
    return makeMarineWeatherFolder() && makePath(predictionCacheFolder());
}

// The caller passes the bare key, and the ending is added after the check: key "abc" leads to
// "abc.xml" in the cache folder.
QString WeatherDbPaths::predictionCacheFilePath(const QString& key) const {
    const QString folder = predictionCacheFolder();
    if (folder.isEmpty() || !isSafeStationKey(key)) return QString();
    return native(folder + key + QStringLiteral(".xml"));
}

bool WeatherDbPaths::predictionCacheFileExists(const QString& key) const {
    const QString path = predictionCacheFilePath(key);
    return !path.isEmpty() && fileExists(path);
}

// Lies in the marine weather folder itself, not in the cache folder, so makeMarineWeatherFolder is
// enough to prepare for it.
QString WeatherDbPaths::tempPredictionPath() const {
    const QString base = marineWeatherFolder();
    return base.isEmpty() ? QString() : native(base + QStringLiteral("weather.tmp"));
}

QString WeatherDbPaths::csrFilePath(const QString& name) const {
    const QString base = marineWeatherFolder();
    if (base.isEmpty() || !isSafeStationKey(name)) return QString();
    return native(base + name + QStringLiteral(".csr"));
}

QString WeatherDbPaths::favoritesFilePath() const {
    const QString base = marineWeatherFolder();
    return base.isEmpty() ? QString() : native(base + QStringLiteral("favstns.txt.gz"));
}

bool WeatherDbPaths::favoritesFileExists() const {
    const QString path = favoritesFilePath();
    return !path.isEmpty() && fileExists(path);
}

// URL and target folder are settled at construction. A pair without a catalogue yields an empty
// folder here and is turned down later, in preDownload.
MarineWeatherCatalogDownloader::MarineWeatherCatalogDownloader(int region, int catalogType)
    : region(region), catalogType(catalogType) {
    setUrlAndFolder(ServerRequestBuilder::instance().stationCatalogueUrl(region, catalogType),
                    WeatherDbPaths::instance().catalogFolder(region, catalogType));
}

// Gives false in two ways. A pair with a folder whose URL has an empty or absent "f" parameter
// sets the message below; a pair without a folder goes on to makeCatalogFolder, which refuses it,
// and no message is set here.
bool MarineWeatherCatalogDownloader::preDownload() {
    if (!WeatherDbPaths::instance().catalogFolder(region, catalogType).isEmpty() &&
        QUrlQuery(QUrl(url())).queryItemValue(QStringLiteral("f")).isEmpty()) {
        // Never ask the server for an archive without a name.
        setLastError(QStringLiteral("No station catalogue can be downloaded for this region."));
        return false;
    }
    return WeatherDbPaths::instance().makeCatalogFolder(region, catalogType);
}

QStringList MarineWeatherCatalogDownloader::expectedFiles() const { return {QStringLiteral("top.top")}; }

InstallScope MarineWeatherCatalogDownloader::installScope() const { return catalogInstallScope(unzipFolder()); }

// The filter is the same test catalogFilePath applies, so a file that gets installed can also be
// addressed afterwards.
InstallScope catalogInstallScope(const QString& folder) { return {folder, isSafeStationKey}; }

} // namespace qov
