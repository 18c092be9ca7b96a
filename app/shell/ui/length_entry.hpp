#pragma once

// Entry rows that show a stored quantity in the unit the user prefers and
// read it back in the base unit: a length kept in metres, and the fuel unit,
// fuel consumption (US gallons per hour) and cruising speed (m/s). Neither
// writes the settings object; their owner validates and stores.

#include "app/shell/ui/widget_builders.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QString>

class QBoxLayout;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace qov {

class QOV_EXPORT LengthEntryViewBuilder : public QObject {
public:
    // unit: 0 feet, 1 metres, 2 fathoms.
    LengthEntryViewBuilder(const QString& label, double metres, int unit);
    QGridLayout* layout() const { return grid; }
    QLineEdit* lineEdit() const { return edit; }
    QComboBox* unitCombo() const { return combo; }
    QString displayText() const;
    void setValueInUnit(double value);
    void refreshText();
    // The value in metres read from the edit; on failure ok is false, the
    // reason is set and the edit shows the stored value again.
    double parseValue(bool& ok, QString& error);
    void setVisible(bool visible);
    double value() const { return metres; }
    int unit() const { return currentUnit; }

private:
    void onUnitChanged();

    QComboBox* combo;
    QLineEdit* edit;
    QLabel* label;
    QGridLayout* grid;
    double metres;
    int currentUnit;
};

class QOV_EXPORT FuelCruisingSpeedHelper : public QObject {
public:
    // Starts from the settings object's fuel unit, consumption, cruising
    // speed and distance unit (as speed unit).
    FuelCruisingSpeedHelper();
    void addRowsTo(QBoxLayout* layout);
    QHBoxLayout* fuelUnitRow() const { return unitRow; }
    QHBoxLayout* fuelConsumptionRow() const { return consumptionRow.layout; }
    QHBoxLayout* cruisingSpeedRow() const { return speedRow.layout; }
    const LabeledEditRow& consumptionEdit() const { return consumptionRow; }
    const LabeledEditRow& speedEdit() const { return speedRow; }
    QComboBox* fuelUnitCombo() const { return unitCombo; }
    int fuelUnitIndex() const;
    void setFuelUnitRowVisible(bool visible);
    void setFuelUnit(int index);
    void setSpeedUnit(int index);
    bool validatedFuelConsumption(double& gallonsPerHour, QString& error);
    bool validatedCruisingSpeed(double& metresPerSecond, QString& error);

private:
    void showFuelConsumption(double gallonsPerHour, int unit);
    void showCruisingSpeed(double metresPerSecond, int unit);
    bool parseFuelConsumption(QString& error);
    bool parseCruisingSpeed(QString& error);

    double consumption;
    double speed;
    int fuelUnit;
    int speedUnit;
    QComboBox* unitCombo = nullptr;
    QLabel* unitLabel = nullptr;
    QHBoxLayout* unitRow = nullptr;
    LabeledEditRow consumptionRow;
    LabeledEditRow speedRow;
    QString consumptionText;
    QString speedText;
};

} // namespace qov
