#pragma once

// Fetches the predictions of one station from the station-prediction service
// (a form post), parses the reply and keeps the last good reply of every
// station in the cache folder; on request reads the cached reply instead.
//
// Each request downloads into a temporary file of its own in the station
// data folder, and the cache file of a station is replaced in one step by a
// whole, parsed reply of that station only. A cancelled request reports
// nothing and caches nothing. The request (a signed form post) comes from the
// application's request builder and goes through its file downloader.

#include "app/stations/prediction_reply.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class QTemporaryFile;

namespace qov {

class FileDownloader;

enum PredictionPeriod { Daily = 0, Weekly = 1, Monthly = 2 };

// The local dates "yyyy-MM-dd" of a request made at nowMs: today, and today
// plus 1, 6 or 30 days of milliseconds.
QOV_EXPORT void predictionRequestDates(int64_t nowMs, int period, QString* beginDate, QString* endDate);
// "tideprediction", "currentsprediction", "currentsactivestation"; empty otherwise.
QOV_EXPORT QString predictionKindWord(int catalogType);

class QOV_EXPORT GetPredictionData : public QObject {
    Q_OBJECT
public:
    // nowMs < 0: the current time.
    GetPredictionData(const QString& stationId, int period, bool useCache, int catalogType, int64_t nowMs = -1);
    ~GetPredictionData() override;

    QString beginDate() const { return begin; }
    QString endDate() const { return end; }

signals:
    // Success: (container, false, "", -1). Failure: (empty, true, message, 0).
    void predictionDataParsed(qov::PredictionContainerSharedPtr container, bool err, QString errorMessage,
                              int errorCode);
    void finished();

public slots:
    void doWork();
    // Safe from any thread.
    void cancel();

private:
    void onDownloadFinished(bool err, const QString& errMsg);
    void parse(const QString& path);
    void storeInCache(const QString& path);
    void reportFailure(const QString& message, int code);
    void reportSuccess(const PredictionContainerSharedPtr& container);

    QString stationId;
    int period;
    bool useCache;
    int catalogType;
    std::atomic<bool> cancelled{false};
    QString replyPath;
    QString begin;
    QString end;
    bool reported = false;
    std::unique_ptr<QTemporaryFile> replyFile;
    QPointer<FileDownloader> fetcher;
};

} // namespace qov
