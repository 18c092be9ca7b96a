#pragma once

// Brings the routes, tracks and waypoint collections kept on the user's
// account into the local store: the object list is fetched, then each object
// not yet held (or every object, forced) is downloaded and imported, one at a
// time. A download is checked to be a whole GPX document before the import
// may replace anything held locally.

#include "app/tracks/file_track_store.hpp"
#include "engine/base/export.hpp"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <tuple>
#include <vector>

namespace qov {

// (kind: 0 route, 1 track, 2 waypoint collection, -1 other; identifier; URL)
using SyncUrlTriplet = std::tuple<int, QByteArray, QByteArray>;

// The object list: a line to skip, a header whose comma-separated column
// count gives the record length, then records of that many lines (kind,
// identifier, URL); a record cut short by the end is dropped.
QOV_EXPORT std::vector<SyncUrlTriplet> parseSyncObjectList(const QString& text);

// The whole document is in the file: well-formed to its end, with a root
// element.
QOV_EXPORT bool isWholeXmlDocument(const QString& path);

class QOV_EXPORT SyncOneUrl : public QObject {
    Q_OBJECT
public:
    SyncOneUrl(bool force, SyncUrlTriplet triplet, FileTrackStore* store);
    ~SyncOneUrl() override;

public slots:
    void downloadFinished(QString fileUrl, bool errFlag, QString errMsg);
    void doWork();

signals:
    // status: 0 imported, 1 failed, 2 already present.
    void syncOneUrlFinished(int status, qov::SyncUrlTriplet syncTriplet, QString errorMessage);
    void finished();

private:
    void reportResult(int status, const QString& text);
    bool force;
    SyncUrlTriplet triplet;
    FileTrackStore* store;
    QString downloadPath;
};

class QOV_EXPORT SyncAllDataWorker : public QObject {
    Q_OBJECT
public:
    // listUrl: where the object list is fetched from; store: null for the
    // process-wide store.
    SyncAllDataWorker(bool force, QString listUrl, FileTrackStore* store = nullptr);
    ~SyncAllDataWorker() override;

public slots:
    void setUrlText(QString url, QString text, bool errFlag, QString errMsg);
    void syncOneUrlFinished(int status, qov::SyncUrlTriplet syncTriplet, QString errorMessage);
    void doWork();
    void cancel() { cancelled.store(true); }

signals:
    void syncStatusUpdate(QString statusUpdate);
    void syncFinished(bool err, QString syncTextSummary);
    void finished();

private:
    void fetchNextObject();

    bool force;
    QString listUrl;
    FileTrackStore* store;
    std::atomic<bool> cancelled{false};
    int successCount = 0;
    int failedCount = 0;
    int presentCount = 0;
    size_t next = 0;
    std::shared_ptr<std::vector<SyncUrlTriplet>> objects;
};

} // namespace qov

Q_DECLARE_METATYPE(qov::SyncUrlTriplet)
