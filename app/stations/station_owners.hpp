#pragma once

// The GUI-side owners of the prediction fetch and the favourites operations:
// each starts one worker per request on a thread of its own, shows failures,
// and passes results on.
//
// Stand-in: the application shell's message box, yes/no question and busy
// progress dialog are not available to this part yet; the owners call the
// `showMessage` and `askYesNo` functions instead (by default they write the
// message to standard error and answer No), and `busy` (true while a job
// runs; by default nothing).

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
    StationPrompts();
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
};

} // namespace qov
