/*
 * Builds entry rows that hold a quantity in its base unit and show it as text in a chosen unit. A
 * unit change rewrites the text from the held value, so the quantity stays the same while its
 * number changes. Typed text reaches the held value only when the owner asks for it, through
 * parseValue or the validated getters. The fuel and speed rows also remember the text last shown
 * or accepted, and skip parsing while the edit still matches it.
 */
#include "app/shell/ui/length_entry.hpp"

#include "app/core/app_options.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/unit_conversions.hpp"
#include "app/core/units.hpp"
#include "app/shell/file_utils.hpp"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace qov {

LengthEntryViewBuilder::LengthEntryViewBuilder(const QString& text, double valueMetres, int unit)
    : metres(valueMetres), currentUnit(unit) {
    label = new QLabel(text);
    makeLabelBold(label);
    edit = new QLineEdit(displayText());
    combo = new QComboBox;
    combo->addItems({QStringLiteral("ft"), QStringLiteral("m"), QStringLiteral("fathom")});
    if (unit >= 0 && unit <= 2) combo->setCurrentIndex(unit);
    // Connected after the initial index is set, so choosing the starting unit does not run
    // onUnitChanged.
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) { onUnitChanged(); });
    grid = new QGridLayout;
    grid->addWidget(label, 0, 0);
    grid->addWidget(edit, 0, 1);
    grid->addWidget(combo, 0, 2);
}

// Unit 1 and any unknown unit show the metres as they are. Six significant digits are kept: 10 m
// reads 32.8084 in feet and 5.46807 in fathoms.
QString LengthEntryViewBuilder::displayText() const {
    double shown = metres;
    if (currentUnit == 0) shown = metresToFeet(metres);
    else if (currentUnit == 2) shown = metresToFathoms(metres);
    return QString::number(shown, 'g', 6);
}

void LengthEntryViewBuilder::setValueInUnit(double value) {
    if (currentUnit == 0) metres = feetToMetres(value);
    else if (currentUnit == 1) metres = value;
    else if (currentUnit == 2) metres = fathomsToMetres(value);
}

// The typed number is not reinterpreted in the new unit: a stored 3 m turns from "3" into
// "9.84252" when the combo moves from metres to feet. Text that was not parsed before the change
// is replaced.
void LengthEntryViewBuilder::onUnitChanged() {
    currentUnit = combo->currentIndex();
    refreshText();
}

void LengthEntryViewBuilder::refreshText() { edit->setText(displayText()); }

double LengthEntryViewBuilder::parseValue(bool& ok, QString& error) {
    ok = true;
    error.clear();
    try {
        // stringToDouble runs before setValueInUnit is entered, so when it throws, metres still
        // holds the old value and the refresh below brings that back into the edit.
        setValueInUnit(stringToDouble(edit->text()));
    } catch (const QovException& e) {
        ok = false;
        error = QStringLiteral("Not a valid number:") + e.message();
    } catch (...) {
        ok = false;
        error = QStringLiteral("Not a valid number");
    }
    refreshText();
    return metres;
}

void LengthEntryViewBuilder::setVisible(bool visible) {
    label->setVisible(visible);
    edit->setVisible(visible);
    combo->setVisible(visible);
}

FuelCruisingSpeedHelper::FuelCruisingSpeedHelper() {
    const AppOptions& options = AppOptions::instance();
    consumption = options.fuelConsumption();
    speed = options.cruisingSpeed();
    fuelUnit = options.fuelUnit();
    speedUnit = options.distanceUnit();

    unitRow = new QHBoxLayout;
    unitLabel = new QLabel(QStringLiteral("Fuel Unit"));
    makeLabelBold(unitLabel);
    unitCombo = new QComboBox;
    unitCombo->addItems(fuelUnitNames());
    if (fuelUnit == 0 || fuelUnit == 1) unitCombo->setCurrentIndex(fuelUnit);
    // Connected after the stored unit is selected, because setFuelUnit rewrites the consumption
    // row, which does not exist yet at this point.
    connect(unitCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { setFuelUnit(index); });
    unitRow->addWidget(unitLabel);
    unitRow->addWidget(unitCombo);

    // The rows start with empty texts; the show methods fill in label and edit together and record
    // the text that later parsing compares with.
    consumptionRow = createLabelAndLineEditRow(QString(), QString());
    showFuelConsumption(consumption, fuelUnit);
    speedRow = createLabelAndLineEditRow(QString(), QString());
    showCruisingSpeed(speed, speedUnit);
}

void FuelCruisingSpeedHelper::addRowsTo(QBoxLayout* layout) {
    layout->addLayout(unitRow);
    layout->addLayout(consumptionRow.layout);
    layout->addLayout(speedRow.layout);
}

int FuelCruisingSpeedHelper::fuelUnitIndex() const { return unitCombo->currentIndex(); }

void FuelCruisingSpeedHelper::setFuelUnitRowVisible(bool visible) {
    unitLabel->setVisible(visible);
    unitCombo->setVisible(visible);
}

// Re-renders from the held gallons per hour, so switching back and forth adds no rounding error.
// An edit that has not been validated is overwritten.
void FuelCruisingSpeedHelper::setFuelUnit(int index) {
    if (index != 0 && index != 1) return;
    fuelUnit = index;
    showFuelConsumption(consumption, fuelUnit);
}

void FuelCruisingSpeedHelper::setSpeedUnit(int index) {
    if (index < 0 || index > 2) return;
    speedUnit = index;
    showCruisingSpeed(speed, speedUnit);
}

void FuelCruisingSpeedHelper::showFuelConsumption(double gallonsPerHour, int unit) {
    consumptionRow.label->setText(QStringLiteral("Fuel(") + fuelRateUnitName(unit) + QStringLiteral(")"));
    // The same string goes to the edit and to consumptionText; if they differed, an untouched row
    // would be parsed as if the user had changed it.
    consumptionText = formatFuelRate(gallonsPerHour, unit);
    consumptionRow.edit->setText(consumptionText);
}

void FuelCruisingSpeedHelper::showCruisingSpeed(double metresPerSecond, int unit) {
    speedRow.label->setText(QStringLiteral("Cruising Speed(") + speedUnitName(unit) + QStringLiteral(")"));
    speedText = formatSpeed(metresPerSecond, unit);
    speedRow.edit->setText(speedText);
}

bool FuelCruisingSpeedHelper::parseFuelConsumption(QString& error) {
    const QString text = consumptionRow.edit->text();
    // Untouched text keeps the held value at full precision instead of reading back whatever
    // rounding the formatting did.
    if (text == consumptionText) return true;
    try {
        double value = stringToDouble(text);
        // Unit 0 is litres per hour, so an entry of 10 is held as about 2.64 gallons. Unit 1 needs
        // no conversion.
        if (fuelUnit == 0) value = litresToGallons(value);
        consumption = value;
        // Recording the accepted text lets a second validation return at once. A failed parse
        // leaves both this and the held value unchanged.
        consumptionText = text;
        return true;
    } catch (...) {
        error = QStringLiteral("Fuel Consumption Value") + text + QStringLiteral(" is invalid.");
        return false;
    }
}

bool FuelCruisingSpeedHelper::parseCruisingSpeed(QString& error) {
    const QString text = speedRow.edit->text();
    if (text == speedText) return true;
    try {
        const double value = stringToDouble(text);
        // setSpeedUnit rejects indices outside 0 to 2, but the unit taken from the settings at
        // construction is unchecked; such a unit gives a speed of 0.
        speed = (speedUnit >= 0 && speedUnit <= 2) ? qov::speedToMetresPerSecond(value, speedUnit) : 0.0;
        speedText = text;
        return true;
    } catch (...) {
        error = QStringLiteral("Cruising speed") + text + QStringLiteral(" is invalid.");
        return false;
    }
}

// The output is written only on success; on failure the caller's variable keeps its value and
// error holds the message.
bool FuelCruisingSpeedHelper::validatedFuelConsumption(double& gallonsPerHour, QString& error) {
    if (!parseFuelConsumption(error)) return false;
    gallonsPerHour = consumption;
    return true;
}

bool FuelCruisingSpeedHelper::validatedCruisingSpeed(double& metresPerSecond, QString& error) {
    if (!parseCruisingSpeed(error)) return false;
    metresPerSecond = speed;
    return true;
}

} // namespace qov
