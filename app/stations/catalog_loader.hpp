#pragma once

// Loads one catalogue file ("top.top", another key/value list, or a station
// table) on a thread of its own and reports it in one queued signal.

#include "app/stations/station_entry.hpp"
#include "engine/base/export.hpp"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace qov {

struct WeatherCatalogLoadResult {
    StationEntryList stations;
    KeyValueList keyValueList;
};

using WeatherCatalogLoadResultSharedPtr = std::shared_ptr<const WeatherCatalogLoadResult>;

class QOV_EXPORT WeatherCatalogFileLoader : public QObject {
    Q_OBJECT
public:
    WeatherCatalogFileLoader(int region, int catalogType, const QString& fileName);

signals:
    // Success: (catalogue type, false, "", result). Failure: (file kind or -1,
    // true, message, empty). Nothing when cancelled.
    void weatherCatalogParsed(int catalogFileType, bool err, QString errStr,
                              qov::WeatherCatalogLoadResultSharedPtr loadResult);
    void finished();

public slots:
    void doWork();
    void cancel() { cancelled.store(true); }

private:
    void report(int kind, bool err, const QString& message, const WeatherCatalogLoadResultSharedPtr& result);

    int region;
    int catalogType;
    QString fileName;
    std::atomic<bool> cancelled{false};
    int fileType = -1;
};

} // namespace qov

Q_DECLARE_METATYPE(qov::WeatherCatalogLoadResultSharedPtr)
