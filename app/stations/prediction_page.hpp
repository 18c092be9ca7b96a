#pragma once

// The page that shows the server's predictions of one station as a table
// (high and low waters, or current events), with buttons for the period of
// the request and for adding the station to the favourites; and the dialog
// that holds it for a tapped station.

#include "app/stations/prediction_reply.hpp"
#include "app/stations/station_entry.hpp"
#include "engine/base/export.hpp"

#include <QDialog>
#include <QWidget>

class QTableWidget;

namespace qov {

class GetPredictionDataUtil;
class WeatherDbOperUtil;

class QOV_EXPORT PredictionDataListWidget : public QWidget {
    Q_OBJECT
public:
    explicit PredictionDataListWidget(StationEntrySharedPtr station, QWidget* parent = nullptr);
    ~PredictionDataListWidget() override;

    void retrievePredictions(int period);
    void addToFavorites();

    QTableWidget* table() const { return tableWidget; }
    // The owners, created on first use (empty before).
    GetPredictionDataUtil* predictionOwner() const { return predictionUtil; }
    WeatherDbOperUtil* favoritesOwner() const { return favoritesUtil; }
    // Creates the owner now, so its prompts can be set before the first use.
    GetPredictionDataUtil* ensurePredictionOwner();
    WeatherDbOperUtil* ensureFavoritesOwner();

public slots:
    void predictionDataRetrieved(qov::PredictionContainerSharedPtr container);

private:
    void fillHighLowTable(const HighLowTidePredictionList& list);
    void fillCurrentTable(const CurrentPredictionList& list);

    StationEntrySharedPtr station;
    GetPredictionDataUtil* predictionUtil = nullptr;
    WeatherDbOperUtil* favoritesUtil = nullptr;
    QTableWidget* tableWidget = nullptr;
};

class QOV_EXPORT PredictionDataDialog : public QDialog {
    Q_OBJECT
public:
    PredictionDataDialog(QWidget* parent, StationEntrySharedPtr station);
    PredictionDataListWidget* page() const { return listWidget; }

private:
    PredictionDataListWidget* listWidget = nullptr;
};

// Shows the dialog and starts the daily request; returns the dialog.
QOV_EXPORT PredictionDataDialog* showPredictionDataDialog(QWidget* parent, StationEntrySharedPtr station);

// The caption under the table for a catalogue type.
QOV_EXPORT QString predictionUnitsCaption(int catalogType);

} // namespace qov
