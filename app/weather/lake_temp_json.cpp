/*
 * Fetches the two lake temperature descriptions side by side and joins their outcomes into one
 * answer. Each worker requests its kind, checks the reply and sends the outcome with that kind, so
 * one slot in the util can serve both. The util keeps a status and a reason per kind and stays
 * silent towards its listeners until neither status is 0.
 */
#include "app/weather/lake_temp_json.hpp"
#include "app/core/app_log.hpp"
#include "app/core/worker_thread.hpp"

#include "app/core/app_options.hpp"
#include "app/core/json_text.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/net/request_builder.hpp"
#include "app/weather/scrambled_json_reply.hpp"
#include "app/weather/tile_cache_purge.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>


namespace qov::weather {

namespace {

} // namespace

GetLakeTempJsonWorker::GetLakeTempJsonWorker(int k) : kind(k) {}

GetLakeTempJsonWorker::~GetLakeTempJsonWorker() { traceText("GetLakeTempJsonWorker::~GetLakeTempJsonWorker()"); }

// Only the shape and the stamp matter here: {"a":1} is accepted and gives (1, empty string), since
// a missing or non-string stamp does not make the document invalid. The 1 is the same for every
// accepted document.
LakeTempJsonSharedPtr GetLakeTempJsonWorker::parseLakeTempJson(const QByteArray& text) {
    const QJsonDocument doc = readOutsideJson(text);
    if (!doc.isObject() || doc.object().isEmpty()) return nullptr;
    const QJsonValue stamp = doc.object().value(QStringLiteral("updateTime"));
    return std::make_shared<const std::pair<int, QString>>(1, stamp.isString() ? stamp.toString() : QString());
}

void GetLakeTempJsonWorker::doWork() {
    try {
        getScrambledJson(this, ServerRequestBuilder::instance().lakeTemperatureJsonUrl(kind),
                         &GetLakeTempJsonWorker::setUrlData);
    } catch (...) {
        emit lakeTempJsonWorkerResult(true, QStringLiteral("An error occurred fetching grib json"), kind, false);
        emit finished();
    }
}

void GetLakeTempJsonWorker::setUrlData(QString, QByteArray bytes, bool errFlag, QString errMsg) {
    // A cancelled worker reports no outcome, so its status in the util stays 0.
    if (cancelled.load()) {
        emit finished();
        return;
    }
    ScrambledJsonOutcome<LakeTempJsonSharedPtr> out;
    try {
        out = handleScrambledJsonReply<LakeTempJsonSharedPtr>(AppOptions::instance().lakeTempJsonPath(kind),
                                                              std::move(bytes), errFlag, errMsg, &parseLakeTempJson,
                                                              QStringLiteral("The lake temperature description is invalid."));
    } catch (...) {
        out = {};
        out.message = QStringLiteral("An error occurred saving grib json");
    }
    emit lakeTempJsonWorkerResult(out.err, out.message, kind, out.stampChanged);
    emit finished();
}

GetLakeTempJsonUtil::GetLakeTempJsonUtil(QObject* parent)
    : QObject(parent), showError(messageBoxErrorReporter(BusyDialog::ownerWidget(parent))) {}

GetLakeTempJsonUtil::~GetLakeTempJsonUtil() { traceText("GetLakeTempJsonUtil::~GetLakeTempJsonUtil"); }

void GetLakeTempJsonUtil::execute() {
    busy.show(busyText(), busyText(), [this] { cancel(); });
    // Results are queued from the worker threads to this one, so both statuses are back at 0
    // before the first result is counted.
    startFetch(0);
    startFetch(1);
}

void GetLakeTempJsonUtil::startFetch(int kind) {
    status[kind] = 0;
    reasons[kind].clear();
    auto* worker = new GetLakeTempJsonWorker(kind);
    const auto job = WorkerThread::create(worker);
    connect(worker, &GetLakeTempJsonWorker::lakeTempJsonWorkerResult, this,
            &GetLakeTempJsonUtil::lakeTempJsonWorkerResult);
    job->cancelOn(this, &GetLakeTempJsonUtil::cancelRequested);
    job->start();
}

void GetLakeTempJsonUtil::lakeTempJsonWorkerResult(bool err, const QString& errMsg, int type, bool stampChanged) {
    try {
        // The type indexes the two-element arrays below, so other values must be turned away
        // first.
        if (type != 0 && type != 1) return;
        status[type] = err ? 2 : 1;
        reasons[type] = err ? errMsg.trimmed() : QString();
        // This does not wait for the other kind: its tiles are cleared even if the other fetch
        // fails later.
        if (!err && stampChanged) deleteCachedLakeTempTiles(type);
        // The first result to arrive ends here. If kind 1 succeeds first, status is {0, 1} and the
        // dialog stays; when kind 0 then fails, {2, 1} passes on to the error text.
        if (status[0] == 0 || status[1] == 0) {
            warningTextAsIs("Waiting for some operation to finish");
            return;
        }
        busy.hide();
        if (status[0] == 1 && status[1] == 1) {
            emit lakeTempTileSetFetched(true);
            return;
        }
        // The reason of each failed fetch, each said once.
        QStringList why;
        // Two failures with the same reason "x" give "Error Fetching Lake Temp Json. x", while "x"
        // and "y" are joined as "x; y". Trimming on arrival lets reasons that differ only in outer
        // blanks count as the same.
        for (const QString& reason : reasons) {
            if (!reason.isEmpty() && !why.contains(reason)) why << reason;
        }
        QString text = QStringLiteral("Error Fetching Lake Temp Json.");
        if (!why.isEmpty()) text += QLatin1Char(' ') + why.join(QStringLiteral("; "));
        showError(QStringLiteral("Error"), text);
        emit lakeTempTileSetFetched(false);
    } catch (...) {
        warningText("GetLakeTempJsonUtil: the result could not be handled");
    }
}

} // namespace qov::weather
