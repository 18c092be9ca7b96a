#pragma once

// The GUI-side owners of the prediction fetch and the favourites operations:
// each starts one worker per request on a thread of its own behind a busy
// dialog whose Cancel drops the request, shows failures, and passes results
// on. They talk to the user through `prompts`: by default modal boxes and
// the yes/no question over the owner's window and the owner's busy dialog;
// tests replace them.

#include "app/dialogs/busy_dialog.hpp"
#include "app/stations/favorites.hpp"
#include "app/stations/prediction_reply.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace qov {

struct StationPrompts {
    // (title, text, isError)
    std::function<void(const QString&, const QString&, bool)> showMessage;
    // (title, text) -> yes
    std::function<bool(const QString&, const QString&)> askYesNo;
    std::function<void(bool on, const QString& title, const QString& label)> busy;
    // The dialogs over the owner's window; the busy dialog's Cancel calls `cancel`.
    static StationPrompts standard(QObject* owner, BusyDialog& busyDialog, std::function<void()> cancel);
};

class QOV_EXPORT GetPredictionDataUtil : public QObject {
    Q_OBJECT
public:
    GetPredictionDataUtil(QObject* parent, const QString& stationId, int catalogType);
    ~GetPredictionDataUtil() override;

    void fetchPredictions(int period, bool useCache);
    // Cancels the running request (the busy dialog's Cancel).
    void cancel();
    StationPrompts prompts;

signals:
    void predictionDataRetrieved(qov::PredictionContainerSharedPtr container);
    void cancelRequested();

public slots:
    void predictionDataParsed(qov::PredictionContainerSharedPtr container, bool err, QString errorMessage,
                              int errorCode);

private:
    QString stationId;
    int catalogType;
    BusyDialog busyDialog{this};
};

class QOV_EXPORT WeatherDbOperUtil : public QObject {
    Q_OBJECT
public:
    explicit WeatherDbOperUtil(QObject* parent = nullptr);
    ~WeatherDbOperUtil() override;

    void loadFavorites();
    void addFavorite(const StationEntrySharedPtr& entry);
    void deleteFavorite(const StationEntrySharedPtr& entry);
    void cancel();
    StationPrompts prompts;

signals:
    void weatherDbOperFinishedSucc(qov::FavoriteStationCollectionSharedPtr result);
    void cancelRequested();

public slots:
    void weatherDbOperResult(int oper, bool err, QString mesg, qov::FavoriteStationCollectionSharedPtr favcoll);

private:
    void run(int oper, const StationEntrySharedPtr& entry, const QString& title);

    BusyDialog busyDialog{this};
};

} // namespace qov
