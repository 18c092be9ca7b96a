#pragma once

// Entry rows that show a stored quantity in the unit the user prefers and
// read it back in the base unit: a length kept in metres, and the fuel unit,
// fuel consumption (US gallons per hour) and cruising speed (m/s). Neither
// writes the settings object; their owner validates and stores.

#include "app/dialogs/widget_builders.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QString>

class QBoxLayout;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace qov {

// A length in metres as a length entry shows it in a depth unit (0 feet,
// 1 metres, 2 fathoms; any other metres): rounded to a tenth of a foot or a
// hundredth of a metre or fathom, without trailing zeros.
QOV_EXPORT QString lengthEntryText(double metres, int unit);

class QOV_EXPORT LengthEntryViewBuilder : public QObject {
public:
    // unit: 0 feet, 1 metres, 2 fathoms.
    LengthEntryViewBuilder(const QString& label, double metres, int unit);
    WrappingRowLayout* layout() const { return row; }
    QLineEdit* lineEdit() const { return edit; }
    QComboBox* unitCombo() const { return combo; }
    QString displayText() const;
    void setValueInUnit(double value);
    void refreshText();
    // The value in metres read from the edit; on failure ok is false, the
    // reason is set and the edit shows the stored value again. A text that
    // is still the one shown gives the stored value unchanged (not its
    // rounding); switching the unit never changes it either.
    double parseValue(bool& ok, QString& error);
    // The same for a length that must be above zero: a value of zero or
    // less fails with "<what> must be a positive number."
    double parsePositiveValue(bool& ok, QString& error, const QString& what);
    void setVisible(bool visible);
    double value() const { return metres; }
    int unit() const { return currentUnit; }

private:
    void onUnitChanged();
    double parse(bool& ok, QString& error, const QString& positiveName);
    // NaN for a unit outside 0 to 2.
    static double metresFromUnit(double value, int unit);

    QComboBox* combo;
    QLineEdit* edit;
    QLabel* label;
    WrappingRowLayout* row;
    double metres;
    int currentUnit;
    QString shownText; // what refreshText last put into the edit
    UnadoptedLayouts unadopted;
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
    UnadoptedLayouts unadopted;
};

} // namespace qov
