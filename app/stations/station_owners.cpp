/*
 * Runs prediction fetches and favourites operations on worker threads and brings their results
 * back to the GUI. Each request shows the busy dialog, creates a worker, connects its result to a
 * slot of the owner and hands it to startOnThread. The result slot hides the dialog first, then
 * either reports the error or emits the result to listeners. Cancel travels the other way: the
 * dialog's callback calls cancel(), whose cancelRequested signal reaches the running job.
 */
#include "app/stations/station_owners.hpp"
#include "app/core/app_log.hpp"
#include "app/core/worker_thread.hpp"

#include "app/dialogs/dialogs.hpp"
#include "app/stations/prediction_fetch.hpp"
#include "app/stations/weather_db_paths.hpp"

#include <QPointer>
#include <QThread>
#include <QWidget>


namespace qov {

namespace {

// Owner must offer a cancelRequested signal and a `prompts` member. Callers connect the worker's
// result before calling this, because a quick worker could otherwise finish unheard.
template <typename Worker, typename Owner>
void startOnThread(Worker* worker, Owner* owner) {
    const auto job = WorkerThread::create(worker);
    job->cancelOn(owner, &Owner::cancelRequested);
    // Hides the busy dialog when the worker ends, even if no result was delivered. With `owner` as
    // context the lambda runs in the owner's thread and is disconnected when the owner is
    // destroyed.
    QObject::connect(worker, &Worker::finished, owner, [owner] { owner->prompts.busy(false, QString(), QString()); });
    job->start();
}

} // namespace

// The busy callback keeps a reference to `busyDialog`, so the dialog must live as long as the
// returned prompts are used; both owners hold the two as members.
StationPrompts StationPrompts::standard(QObject* owner, BusyDialog& busyDialog, std::function<void()> cancel) {
    StationPrompts prompts;
    // The owner's parent may go first: the boxes then have no window.
    QPointer<QWidget> window(BusyDialog::ownerWidget(owner ? owner->parent() : nullptr));
    prompts.showMessage = [window](const QString& title, const QString& text, bool isError) {
        showMessageBox(title, text, QStringLiteral("Ok"), window.data(), isError);
    };
    prompts.askYesNo = [window](const QString& title, const QString& text) {
        return qov::askYesNo(title, text, window.data());
    };
    prompts.busy = [&busyDialog, cancel = std::move(cancel)](bool on, const QString& title, const QString& label) {
        if (on) busyDialog.show(title, label, cancel);
        else busyDialog.hide();
    };
    return prompts;
}

GetPredictionDataUtil::GetPredictionDataUtil(QObject* parent, const QString& stationId, int catalogType)
    : QObject(parent), stationId(stationId), catalogType(catalogType) {
    prompts = StationPrompts::standard(this, busyDialog, [this] { cancel(); });
}

GetPredictionDataUtil::~GetPredictionDataUtil() {
    traceText("GetPredictionDataUtil::~GetPredictionDataUtil");
}

void GetPredictionDataUtil::fetchPredictions(int period, bool useCache) {
    prompts.busy(true, QStringLiteral("Loading"), QStringLiteral("Fetching station data..."));
    auto* worker = new GetPredictionData(stationId, period, useCache, catalogType);
    // Queued delivery makes the slot run from the owner's event loop, not on the worker's thread,
    // which matters because it opens dialogs.
    connect(worker, &GetPredictionData::predictionDataParsed, this, &GetPredictionDataUtil::predictionDataParsed,
            Qt::QueuedConnection);
    startOnThread(worker, this);
}

void GetPredictionDataUtil::cancel() { emit cancelRequested(); }

// The busy dialog is hidden before any message or question appears. On failure nothing is emitted;
// if a cache file exists for the station, a yes starts a new request with Daily and useCache set,
// whatever period was first asked for. That request ends in this slot too, so another failure asks
// again.
void GetPredictionDataUtil::predictionDataParsed(PredictionContainerSharedPtr container, bool err,
                                                 QString errorMessage, int) {
    prompts.busy(false, QString(), QString());
    if (!err) {
        emit predictionDataRetrieved(container);
        return;
    }
    prompts.showMessage(QStringLiteral("Error"), QStringLiteral("Error:") + errorMessage, true);
    if (WeatherDbPaths::instance().predictionCacheFileExists(stationId)) {
        const QString title = QStringLiteral("View Cached Data?");
        if (prompts.askYesNo(title, title + QStringLiteral(" Would you like to view cached data for this station?"))) {
            fetchPredictions(Daily, true);
        }
    }
}

WeatherDbOperUtil::WeatherDbOperUtil(QObject* parent) : QObject(parent) {
    prompts = StationPrompts::standard(this, busyDialog, [this] { cancel(); });
}

WeatherDbOperUtil::~WeatherDbOperUtil() {
    traceText("WeatherDbOperUtil::~WeatherDbOperUtil");
}

// Common path of the three favourites operations; `entry` is null for a load. The title doubles as
// the dialog's label.
void WeatherDbOperUtil::run(int oper, const StationEntrySharedPtr& entry, const QString& title) {
    prompts.busy(true, title, title);
    auto* worker = new WeatherDbOper(oper);
    worker->setStationEntry(entry);
    connect(worker, &WeatherDbOper::weatherDbOperResult, this, &WeatherDbOperUtil::weatherDbOperResult,
            Qt::QueuedConnection);
    startOnThread(worker, this);
}

// Without a favourites file no worker starts and weatherDbOperFinishedSucc is not emitted, so a
// listener must not wait for it.
void WeatherDbOperUtil::loadFavorites() {
    if (!WeatherDbPaths::instance().favoritesFileExists()) {
        prompts.showMessage(QStringLiteral("Info"), QStringLiteral("You have not added any favorites."), true);
        return;
    }
    run(kFavoriteLoad, nullptr, QStringLiteral("Loading ....."));
}

void WeatherDbOperUtil::addFavorite(const StationEntrySharedPtr& entry) {
    run(kFavoriteAdd, entry, QStringLiteral("Saving ....."));
}

void WeatherDbOperUtil::deleteFavorite(const StationEntrySharedPtr& entry) {
    run(kFavoriteDelete, entry, QStringLiteral("Deleting ....."));
}

void WeatherDbOperUtil::cancel() { emit cancelRequested(); }

// Listeners receive the collection before any success box is shown, so a modal box does not hold
// up their update. An error returns earlier and leaves them without a signal.
void WeatherDbOperUtil::weatherDbOperResult(int oper, bool err, QString mesg, FavoriteStationCollectionSharedPtr favcoll) {
    prompts.busy(false, QString(), QString());
    if (err) {
        prompts.showMessage(QStringLiteral("Error"), mesg, true);
        return;
    }
    emit weatherDbOperFinishedSucc(favcoll);
    // Loads and deletes end silently. For an add, an empty `mesg` means success, while any text is
    // shown as information.
    if (oper != kFavoriteAdd) return;
    // An add that found the station there already is no success to report.
    if (!mesg.isEmpty()) prompts.showMessage(QStringLiteral("Info"), mesg, false);
    else prompts.showMessage(QStringLiteral("Success"), QStringLiteral("Add to favorites successfull."), false);
}

} // namespace qov
