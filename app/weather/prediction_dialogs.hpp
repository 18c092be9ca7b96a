#pragma once

// The dialogs of a forecast overlay: the list of forecast times (a click
// shows that step), the forecast at a tapped point for every time, and the
// wind speed legend. Each deletes itself when closed. GUI thread only.

#include "app/weather/grib_tileset_json.hpp"
#include "engine/base/export.hpp"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <map>

class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace qov::weather {

class WeatherOverlayHost;

// "Speed", "Height", "Prec", "Pres", "Temp", "Gust"; empty otherwise.
QOV_EXPORT QString predictionValueColumnTitle(int type);
// The line under the predictions table that names the units.
QOV_EXPORT QString predictionUnitsLine(int type);
// The text of legend row `band` in the user's speed unit.
QOV_EXPORT QString windLegendRowText(int band);

class QOV_EXPORT AvailablePredictionTimesDialog : public QDialog {
    Q_OBJECT
public:
    AvailablePredictionTimesDialog(TimeRcolTcolVecSharedPtr list, WeatherOverlayHost* host, int type);
    ~AvailablePredictionTimesDialog() override;
    QTableWidget* table() const { return times; }
    QPushButton* legendButton() const { return legend; }

public slots:
    void selectedSpecificTime(QTableWidgetItem* item);

private:
    void fillTimes();

    TimeRcolTcolVecSharedPtr list;
    WeatherOverlayHost* host;
    QTableWidget* times = nullptr;
    QPushButton* legend = nullptr;
};

class QOV_EXPORT WindPredsAtLocationDialog : public QDialog {
    Q_OBJECT
public:
    WindPredsAtLocationDialog(const std::map<QString, uint32_t>& values, TimeRcolTcolVecSharedPtr list,
                              WeatherOverlayHost* host, int type);
    ~WindPredsAtLocationDialog() override;
    QTableWidget* table() const { return preds; }
    QPushButton* legendButton() const { return legend; }
    QString unitsLine() const;

private:
    void fillTable(const std::map<QString, uint32_t>& values, const TimeRcolTcolVecSharedPtr& list);

    WeatherOverlayHost* host;
    int type;
    QTableWidget* preds = nullptr;
    QPushButton* legend = nullptr;
    QString units;
};

class QOV_EXPORT WindLegendDialog : public QDialog {
    Q_OBJECT
public:
    WindLegendDialog(QWidget* parent, WeatherOverlayHost* host);
    ~WindLegendDialog() override;
    QTableWidget* table() const { return bands; }

private:
    QTableWidget* bands = nullptr;
};

// Makes a legend over the dialog and shows it.
QOV_EXPORT WindLegendDialog* showWindLegend(QWidget* dialog, WeatherOverlayHost* host);

} // namespace qov::weather
