/*
 * Gets one station's predictions in a single-use job. doWork checks the id and the catalogue type,
 * then either parses the cached reply or posts a request whose reply lands in a temporary file.
 * The end of the download leads through onDownloadFinished to the same parse, which stores a good
 * new reply in the cache and reports the container. The reported flag lets just the first outcome
 * through, and finished follows it even when cancelling holds back the result.
 */
#include "app/stations/prediction_fetch.hpp"

#include "app/core/app_log.hpp"
#include "app/core/units.hpp"
#include "app/core/worker_thread.hpp"
#include "app/net/http_getter.hpp"
#include "app/net/request_builder.hpp"
#include "app/core/file_utils.hpp"
#include "app/stations/weather_db_paths.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstdio>

namespace qov {

// Any period other than Weekly or Monthly gets the one-day span. A weekly request made at noon on
// 10 May gives 10 May and 16 May, since 518400000 ms is six days.
void predictionRequestDates(int64_t nowMs, int period, QString* beginDate, QString* endDate) {
    int64_t span = 86400000LL;
    if (period == Weekly) span = 518400000LL;
    if (period == Monthly) span = 2592000000LL;
    *beginDate = formatDateYmd(nowMs);
    *endDate = formatDateYmd(nowMs + span);
}

QString predictionKindWord(int catalogType) {
    switch (catalogType) {
    case 0: return QStringLiteral("tideprediction");
    case 1: return QStringLiteral("currentsprediction");
    case 2: return QStringLiteral("currentsactivestation");
    default: return QString();
    }
}

GetPredictionData::GetPredictionData(const QString& stationId, int period, bool useCache, int catalogType,
                                     int64_t nowMs)
    : stationId(stationId), period(period), useCache(useCache), catalogType(catalogType) {
    static const int registered = qRegisterMetaType<PredictionContainerSharedPtr>("PredictionContainerSharedPtr");
    (void)registered;
    // The dates are fixed at construction, so a job that starts after midnight still asks for the
    // day it was created.
    predictionRequestDates(nowMs < 0 ? QDateTime::currentMSecsSinceEpoch() : nowMs, period, &begin, &end);
}

GetPredictionData::~GetPredictionData() {
    traceText("GetPredictionData::~GetPredictionData()");
}

void GetPredictionData::doWork() {
    try {
        const WeatherDbPaths& paths = WeatherDbPaths::instance();
        // The id names the cache file: only plain names are accepted.
        if (!isSafeStationKey(stationId)) {
            reportFailure(QStringLiteral("Invalid station id:") + stationId, 0);
            return;
        }
        if (predictionKindWord(catalogType).isEmpty()) {
            reportFailure(QStringLiteral("Unsupported catalog type:") + QString::number(catalogType), 0);
            return;
        }
        if (useCache) {
            const QString cached = paths.predictionCacheFilePath(stationId);
            if (fileExists(cached)) {
                parse(cached);
            } else {
                // A missing cache file is a failure; the job does not fall back to the network.
                reportFailure(QStringLiteral("Cached data does not exist for this station."), 0);
            }
            return;
        }
        if (!paths.makeMarineWeatherFolder()) {
            reportFailure(QStringLiteral("Error creating tmp weather cache dir."), 0);
            return;
        }
        replyFile = std::make_unique<QTemporaryFile>(QDir(paths.marineWeatherFolder()).filePath(QStringLiteral("weather-XXXXXX.tmp")));
        if (!replyFile->open()) {
            reportFailure(QStringLiteral("Error creating tmp weather cache dir."), 0);
            return;
        }
        // Closing keeps the file on disk under its unique name, and the downloader writes to it by
        // path. Resetting replyFile later removes it.
        replyFile->close();
        replyPath = replyFile->fileName();
        const ServerRequestBuilder& builder = ServerRequestBuilder::instance();
        fetcher = new FileDownloader(builder.stationUrl(), replyPath,
                                     *builder.stationParams(stationId, begin, end, predictionKindWord(catalogType)));
        fetcher->setParent(this);
        fetcher->post = true;
        // Connected before doWork below, so a download that ends at once is still heard.
        connect(fetcher, &FileDownloader::downloadFinished, this,
                [this](const QString&, bool err, const QString& message) { onDownloadFinished(err, message); });
        fetcher->doWork();
    } catch (...) {
        reportFailure(QStringLiteral("An error occured fetching predictions."), 0);
    }
}

void GetPredictionData::cancel() { cancelWorkerJob(this, cancelled, fetcher); }

void GetPredictionData::onDownloadFinished(bool err, const QString& errMsg) {
    try {
        // The empty message is not sent: for a cancelled job reportFailure emits finished alone.
        if (cancelled.load()) reportFailure(QString(), 0);
        else if (err) reportFailure(errMsg, 0);
        else parse(replyPath);
    } catch (...) {
        reportFailure(QStringLiteral("An error occured fetching predictions."), 0);
    }
}

void GetPredictionData::parse(const QString& path) {
    if (cancelled.load()) {
        reportFailure(QString(), 0);
        return;
    }
    bool err = false;
    QString message;
    int code = -1;
    PredictionContainerSharedPtr container;
    // Types 1 and 2 share a parser, told apart by its last argument.
    if (catalogType == 0) container = parseHighLowTideFile(path, &err, &message, &code);
    else container = parseCurrentPredictionFile(path, &err, &message, &code, catalogType == 2);
    if (err || !container) {
        reportFailure(message, 0);
        return;
    }
    // Runs before reportSuccess, which deletes the reply file this copies from. The flag is read
    // again because cancel may come from another thread during the parse.
    if (!useCache && !replyPath.isEmpty() && !cancelled.load()) storeInCache(path);
    reportSuccess(container);
}

void GetPredictionData::storeInCache(const QString& path) {
    // A failure here is not the request's: the predictions are shown anyway.
    const WeatherDbPaths& paths = WeatherDbPaths::instance();
    if (!paths.makePredictionCacheFolder()) return;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = in.readAll();
    AtomicFile out(paths.predictionCacheFilePath(stationId));
    // commitWhole is reached only once the whole reply has been written.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return;
    commitWhole(out);
}

void GetPredictionData::reportFailure(const QString& message, int code) {
    // An exception caught after a report, or a second end of the download, stops here, so finished
    // goes out at most once. The flag is not cleared again, which makes the object good for one
    // request.
    if (reported) return;
    reported = true;
    replyFile.reset(); // the request's own reply file goes before the report
    if (!cancelled.load()) emit predictionDataParsed(nullptr, true, message, code);
    emit finished();
}

void GetPredictionData::reportSuccess(const PredictionContainerSharedPtr& container) {
    if (reported) return;
    reported = true;
    replyFile.reset();
    if (!cancelled.load()) emit predictionDataParsed(container, false, QString(), -1);
    emit finished();
}

} // namespace qov
