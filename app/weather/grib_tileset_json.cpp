/*
 * Turns a forecast type's tileset description into the list of forecast times from now up to the
 * horizon and carries it from a worker thread to the GUI. The util's execute builds a worker,
 * whose doWork asks for the document and whose setUrlData parses the reply and reports it. The
 * util's slot then either shows the error or clears outdated tiles and emits the list. Connections
 * are made before the job starts, and a worker sends its result before finished.
 */
#include "app/weather/grib_tileset_json.hpp"
#include "app/core/app_log.hpp"
#include "app/core/forecast_type.hpp"
#include "app/core/worker_thread.hpp"

#include "app/core/app_options.hpp"
#include "app/net/request_builder.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/json_text.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/weather/scrambled_json_reply.hpp"
#include "app/weather/tile_cache_purge.hpp"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>


namespace qov::weather {

namespace {

constexpr int64_t kForecastHorizonSeconds = 270000; // 75 hours

} // namespace

// Wind and wave can have the same key because the other four types are the ones that lie in one
// document and need distinct keys. Callers have to test for the empty string, as parseTilesetJson
// does by answering null.
QString predictionColumnMapKey(int predictionType) {
    const std::optional<ForecastType> type = forecastTypeFromCode(predictionType);
    if (!type) return QString();
    switch (*type) {
    case ForecastType::Wind:
    case ForecastType::Wave: return QStringLiteral("predcolmap");
    case ForecastType::Precipitation: return QStringLiteral("predcolmap_prec");
    case ForecastType::Pressure: return QStringLiteral("predcolmap_pres");
    case ForecastType::AirTemperature: return QStringLiteral("predcolmap_temp");
    case ForecastType::Gust: return QStringLiteral("predcolmap_gust");
    }
    return QString();
}

GetGribTilesetJsonWorker::GetGribTilesetJsonWorker(int predictionType, SecondsClock c)
    : type(predictionType), clock(std::move(c)) {
    static const int registered = qRegisterMetaType<TimeRcolTcolVecSharedPtr>("TimeRcolTcolVecSharedPtr");
    (void)registered;
}

GetGribTilesetJsonWorker::~GetGribTilesetJsonWorker() {
    traceText("GetGribTilesetJsonWorker::~GetGribTilesetJsonWorker()");
}

int64_t GetGribTilesetJsonWorker::now() const {
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch() / 1000;
}

TimeRcolTcolVecSharedPtr GetGribTilesetJsonWorker::parseTilesetJson(const QByteArray& text, int predictionType) {
    return parseTilesetJson(text, predictionType, QDateTime::currentMSecsSinceEpoch() / 1000);
}

// Works through the array in document order and relies on ascending times, because the first one
// past the limit ends the scan. With nowSeconds 1000 the limit is 271000: an entry at 999 is
// dropped, those at 1000 and 271000 are kept, and one at 271001 stops the loop. When no entry
// falls in the window the result is still non-null and holds an empty list.
TimeRcolTcolVecSharedPtr GetGribTilesetJsonWorker::parseTilesetJson(const QByteArray& text, int predictionType,
                                                                    int64_t nowSeconds) {
    const QJsonDocument doc = readOutsideJson(text);
    if (!doc.isObject() || doc.object().isEmpty()) return nullptr;
    const QJsonObject root = doc.object();
    const QString key = predictionColumnMapKey(predictionType);
    if (key.isEmpty()) return nullptr;
    const QJsonValue columns = root.value(key);
    if (!columns.isArray()) return nullptr;
    const int64_t limit = nowSeconds + kForecastHorizonSeconds;
    auto list = std::make_shared<TimeRcolTcolVec>();
    for (const QJsonValue& element : columns.toArray()) {
        if (!element.isArray()) continue;
        const QJsonArray entry = element.toArray();
        // Malformed entries are skipped singly: ["1000"] has no value column and is passed over,
        // while ["1000", "a"] goes on with an empty direction column.
        if (entry.size() < 2) continue;
        // A time that is not a string reads as "" and is refused like any other non-number.
        const int64_t time = stringToLongLong(entry.at(0).toString());
        const QString rcol = entry.at(1).toString();
        const QString tcol = entry.size() > 2 ? entry.at(2).toString() : QString();
        if (time < nowSeconds) continue;
        if (time > limit) break;
        list->emplace_back(time, rcol, tcol);
    }
    const QJsonValue stamp = root.value(QStringLiteral("updateTime"));
    const QString updateTime = stamp.isString() ? stamp.toString() : QString();
    // Both the pair and the list are const, so the worker and the GUI thread can share them
    // without a lock.
    return std::make_shared<const std::pair<std::shared_ptr<const TimeRcolTcolVec>, QString>>(std::move(list),
                                                                                                updateTime);
}

// The catch covers a request that could not be started: no reply will call setUrlData then, so the
// failure and finished have to be sent from here.
void GetGribTilesetJsonWorker::doWork() {
    try {
        getScrambledJson(this, ServerRequestBuilder::instance().gribTilesetJsonUrl(type),
                         &GetGribTilesetJsonWorker::setUrlData);
    } catch (...) {
        emit predictionTimeColumnArray(true, QStringLiteral("An error occurred fetching grib json"), nullptr, false);
        emit finished();
    }
}

void GetGribTilesetJsonWorker::setUrlData(QString, QByteArray bytes, bool errFlag, QString errMsg) {
    // Tested before the reply is handled, so a cancelled job leaves the local copy alone and sends
    // finished without a result.
    if (cancelled.load()) {
        emit finished();
        return;
    }
    ScrambledJsonOutcome<TimeRcolTcolVecSharedPtr> out;
    try {
        // The time is read once and captured by value, so whichever text the helper hands to the
        // parser is measured against the same window.
        const int64_t nowSeconds = now();
        const int t = type;
        out = handleScrambledJsonReply<TimeRcolTcolVecSharedPtr>(
            AppOptions::instance().weatherTilesetJsonPath(type), std::move(bytes), errFlag, errMsg,
            [t, nowSeconds](const QByteArray& text) { return parseTilesetJson(text, t, nowSeconds); });
    } catch (...) {
        out = {};
        out.message = QStringLiteral("An error occurred saving grib json");
    }
    emit predictionTimeColumnArray(out.err, out.message, out.err ? nullptr : out.result, out.stampChanged);
    emit finished();
}

GetGribTilesetJsonUtil::GetGribTilesetJsonUtil(QObject* parent, int predictionType)
    : QObject(parent), type(predictionType) {
    qRegisterMetaType<TimeRcolTcolVecSharedPtr>("TimeRcolTcolVecSharedPtr");
    showError = messageBoxErrorReporter(BusyDialog::ownerWidget(parent));
}

GetGribTilesetJsonUtil::~GetGribTilesetJsonUtil() { traceText("GetGribTilesetJsonUtil::~GetGribTilesetJsonUtil"); }

QString GetGribTilesetJsonUtil::busyText() const {
    const std::optional<ForecastType> kind = forecastTypeFromCode(type);
    if (kind == ForecastType::Wind) return QStringLiteral("Fetching Wind Prediction Data...");
    if (kind == ForecastType::Wave) return QStringLiteral("Fetching Wave Prediction Data...");
    return QString();
}

void GetGribTilesetJsonUtil::execute() {
    busy.show(busyText(), busyText(), [this] { cancel(); });
    auto* worker = new GetGribTilesetJsonWorker(type, clock);
    const auto job = WorkerThread::create(worker);
    // The util has a signal and a slot of this name, so qOverload picks the slot by its four
    // arguments. Connecting before start keeps an early result from being lost.
    connect(worker, &GetGribTilesetJsonWorker::predictionTimeColumnArray, this,
            qOverload<bool, const QString&, TimeRcolTcolVecSharedPtr, bool>(
                &GetGribTilesetJsonUtil::predictionTimeColumnArray));
    job->cancelOn(this, &GetGribTilesetJsonUtil::cancelRequested);
    job->start();
}

void GetGribTilesetJsonUtil::predictionTimeColumnArray(bool err, const QString& errMsg,
                                                       TimeRcolTcolVecSharedPtr resultsV, bool stampChanged) {
    busy.hide();
    try {
        if (err) {
            showError(QStringLiteral("Error"), errMsg);
            emit tilesetErrorStatus(1);
            return;
        }
        // The tiles go before the list is announced, so no receiver of the signal works with the
        // new list while the old tiles are still cached.
        if (stampChanged) deleteCachedWeatherTiles(type);
        emit predictionTimeColumnArray(resultsV);
    } catch (...) {
        warningText("GetGribTilesetJsonUtil: the forecast list could not be handed on");
    }
}

} // namespace qov::weather
