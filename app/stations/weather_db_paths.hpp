#pragma once

// The station data folder "marineweather" under the storage root and what
// lies in it: one folder per station catalogue, the prediction cache, the
// favourites file. Stateless; callable from any thread.
//
// Names that come from outside (station ids, catalogue file names) become
// paths only when `isSafeStationKey` accepts them; the path functions give
// an empty string otherwise.

#include "app/net/download_unzip_worker.hpp"
#include "engine/base/export.hpp"

#include <QString>
#include <QStringList>

#include <memory>

namespace qov {

class FavoriteStationCollection;

// 0 high/low tide stations, 1 tidal current stations, 2 active current stations.
using CatalogType = int;
// 0 key/value list, 1 station table, -1 not determined.
using CatalogFileType = int;

// [A-Za-z0-9_.-]+ without a leading dot.
QOV_EXPORT bool isSafeStationKey(const QString& key);

class QOV_EXPORT WeatherDbPaths {
public:
    static WeatherDbPaths& instance();

    QString marineWeatherFolder() const;
    bool makeMarineWeatherFolder() const;

    // Empty for a pair without a catalogue.
    QString catalogFolder(int region, int catalogType) const;
    // The folders of every pair that has a catalogue.
    QStringList catalogFolders() const;
    bool makeCatalogFolder(int region, int catalogType) const;
    // Empty when the pair has no folder or the name is not a safe key.
    QString catalogFilePath(int region, int catalogType, const QString& fileName) const;
    bool catalogFileExists(int region, int catalogType, const QString& fileName) const;
    CatalogFileType catalogFileType(int catalogType, const QString& fileName) const;
    QString topCatalogFileName(int region, int catalogType) const;
    bool isTopCatalogFile(int region, int catalogType, const QString& fileName) const;
    static QString catalogTypeTitle(int catalogType);
    static bool offersMonthlyPredictions(const QString& stationId, int catalogType);

    QString predictionCacheFolder() const;
    bool makePredictionCacheFolder() const;
    // Empty for a key that is not safe.
    QString predictionCacheFilePath(const QString& key) const;
    bool predictionCacheFileExists(const QString& key) const;
    QString tempPredictionPath() const;
    QString csrFilePath(const QString& name) const;

    QString favoritesFilePath() const;
    bool favoritesFileExists() const;
    // Writes the whole file at once (the old file stays on failure); throws
    // QovException "Error creating weatherdb dir" or the write's message.
    void saveFavorites(const std::shared_ptr<FavoriteStationCollection>& collection) const;
    // Throws the stream layer's QovException for a missing or unreadable file.
    std::shared_ptr<FavoriteStationCollection> loadFavorites() const;
};

// What a catalogue download installs into the catalogue folder `folder`:
// the files directly in it whose names are safe keys (isSafeStationKey),
// the only ones a catalogue is read from.
QOV_EXPORT InstallScope catalogInstallScope(const QString& folder);

// The catalogue archive of one region and catalogue type, unpacked into the
// catalogue folder; an archive without "top.top" is refused.
class QOV_EXPORT MarineWeatherCatalogDownloader : public DownloadAndUnzipWorker {
public:
    MarineWeatherCatalogDownloader(int region, int catalogType);
    bool preDownload() override;
    QStringList expectedFiles() const override;
    InstallScope installScope() const override;

private:
    int region;
    int catalogType;
};

} // namespace qov
