/*
 * Builds entry rows that keep a quantity in its base unit and show it as rounded text in the
 * user's unit. Both classes remember the text they last put into an edit, and a parse that finds
 * it unchanged returns the stored quantity instead of reading the rounding back. Text that differs
 * is checked, converted from the current unit and kept in the object; the settings object is only
 * read. A refused length is replaced by the stored one, while refused fuel and speed texts stay in
 * the edit.
 */
#include "app/dialogs/length_entry.hpp"

#include "app/core/app_options.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/unit_conversions.hpp"
#include "app/core/units.hpp"
#include "app/core/file_utils.hpp"

#include <QBoxLayout>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

namespace qov {

LengthEntryViewBuilder::LengthEntryViewBuilder(const QString& text, double valueMetres, int unit)
    : metres(valueMetres), currentUnit(unit) {
    label = new QLabel(text);
    makeLabelBold(label);
    shownText = displayText();
    edit = new QLineEdit(shownText);
    combo = new QComboBox;
    combo->addItems({QStringLiteral("ft"), QStringLiteral("m"), QStringLiteral("fathom")});
    // Set before the connection below, so choosing the starting unit does not run onUnitChanged.
    if (unit >= 0 && unit <= 2) combo->setCurrentIndex(unit);
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) { onUnitChanged(); });
    row = new WrappingRowLayout;
    row->addWidget(label);
    row->addWidget(edit);
    row->addWidget(combo);
    unadopted.watch(row);
}

QString LengthEntryViewBuilder::displayText() const { return lengthEntryText(metres, currentUnit); }

QString lengthEntryText(double metres, int unit) {
    // Feet to a tenth, metres and fathoms to a hundredth: finer than a
    // depth sounder or an anchor chain is read, and never 9.84252.
    if (unit == 0) return roundedEntryText(metresToFeet(metres), 1);
    if (unit == 2) return roundedEntryText(metresToFathoms(metres), 2);
    return roundedEntryText(metres, 2);
}

// Changes only the stored length; the edit follows with refreshText. With feet current, 10 becomes
// 3.048 m. An unknown unit converts to NaN and leaves the length alone.
void LengthEntryViewBuilder::setValueInUnit(double value) {
    const double converted = metresFromUnit(value, currentUnit);
    if (!std::isnan(converted)) metres = converted;
}

double LengthEntryViewBuilder::metresFromUnit(double value, int unit) {
    if (unit == 0) return feetToMetres(value);
    if (unit == 1) return value;
    if (unit == 2) return fathomsToMetres(value);
    return std::nan("");
}

void LengthEntryViewBuilder::onUnitChanged() {
    // A value typed in the old unit is carried over; one only shown stays
    // exactly as stored, however often the unit changes.
    if (edit->text() != shownText) {
        bool ok = false;
        QString ignored;
        // Must run while currentUnit is still the old unit: 10 typed in feet is stored as 3.048 m,
        // and after a switch to metres the edit shows 3.05. With the new unit already set it would
        // be stored as 10 m. Unreadable text is dropped without a message.
        parseValue(ok, ignored);
    }
    currentUnit = combo->currentIndex();
    refreshText();
}

void LengthEntryViewBuilder::refreshText() {
    shownText = displayText();
    edit->setText(shownText);
}

double LengthEntryViewBuilder::parseValue(bool& ok, QString& error) { return parse(ok, error, QString()); }

double LengthEntryViewBuilder::parsePositiveValue(bool& ok, QString& error, const QString& what) {
    return parse(ok, error, what);
}

// An empty positiveName accepts any finite number, zero and negative ones included; a name demands
// more than zero and opens the error text. The stored length is returned even on failure, so
// callers have to look at ok.
double LengthEntryViewBuilder::parse(bool& ok, QString& error, const QString& positiveName) {
    ok = true;
    error.clear();
    const QString text = edit->text().trimmed();
    // The value shown and not edited is the stored one, not its rounding.
    if (edit->text() == shownText) {
        if (!positiveName.isEmpty() && !(metres > 0)) {
            ok = false;
            error = positiveName + QStringLiteral(" must be a positive number.");
        }
        // With 3 m stored and feet current the edit shows 9.8; reading that back would store
        // 2.98704 m instead of 3.
        return metres;
    }
    bool number = false;
    // C locale: a point, never a comma; digits of any script.
    const double typed = asciiDigitsText(text).toDouble(&number);
    if (!number || !std::isfinite(typed)) {
        ok = false;
        error = text.isEmpty() ? QStringLiteral("Not a valid number.")
                               : QStringLiteral("Not a valid number: ") + text + decimalCommaAdvice(text);
    } else if (!positiveName.isEmpty() && !(typed > 0)) {
        ok = false;
        error = positiveName + QStringLiteral(" must be a positive number.");
    } else {
        setValueInUnit(typed);
    }
    // Runs after a refusal too, which puts the stored length back in the edit. After a success
    // only the text is rounded: 9.84 ft shows as 9.8 and stays 2.999232 m.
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

    unitRow = new WrappingRowLayout;
    unitLabel = new QLabel(QStringLiteral("Fuel Unit"));
    makeLabelBold(unitLabel);
    unitCombo = new QComboBox;
    unitCombo->addItems(fuelUnitNames());
    if (fuelUnit == 0 || fuelUnit == 1) unitCombo->setCurrentIndex(fuelUnit);
    connect(unitCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { setFuelUnit(index); });
    unitRow->addWidget(unitLabel);
    unitRow->addWidget(unitCombo);

    consumptionRow = createLabelAndLineEditRow(QString(), QString());
    showFuelConsumption(consumption, fuelUnit);
    speedRow = createLabelAndLineEditRow(QString(), QString());
    showCruisingSpeed(speed, speedUnit);
    unadopted.watch(unitRow);
    unadopted.watch(consumptionRow.layout);
    unadopted.watch(speedRow.layout);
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

void FuelCruisingSpeedHelper::setFuelUnit(int index) {
    // Drops the -1 a combo box signals when it has no current item, and any index that is neither
    // litres (0) nor gallons (1).
    if (index != 0 && index != 1) return;
    fuelUnit = index;
    showFuelConsumption(consumption, fuelUnit);
}

void FuelCruisingSpeedHelper::setSpeedUnit(int index) {
    if (index < 0 || index > 2) return;
    speedUnit = index;
    showCruisingSpeed(speed, speedUnit);
}

// Takes the rate in gallons for either unit. consumptionText has to match the edit afterwards, or
// the next parse would convert the rounded text as if it were typed.
void FuelCruisingSpeedHelper::showFuelConsumption(double gallonsPerHour, int unit) {
    consumptionRow.label->setText(QStringLiteral("Fuel(") + fuelRateUnitName(unit) + QStringLiteral(")"));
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
    if (text == consumptionText) return true;
    try {
        double value = typedStringToDouble(text);
        // A consumption that is no finite number is no consumption.
        if (!std::isfinite(value)) throw QovException(QStringLiteral("not finite"));
        // The stored rate is in US gallons: 37.85 typed in litres per hour is kept as about 10.
        if (fuelUnit == 0) value = litresToGallons(value);
        consumption = value;
        // Marks this text as read, so another validation does not convert it again. After a
        // failure both stay as they were and the refused text can be corrected.
        consumptionText = text;
        return true;
    } catch (...) {
        error = QStringLiteral("Fuel Consumption Value ") + text + QStringLiteral(" is invalid.") +
                decimalCommaAdvice(text);
        return false;
    }
}

bool FuelCruisingSpeedHelper::parseCruisingSpeed(QString& error) {
    const QString text = speedRow.edit->text();
    if (text == speedText) return true;
    try {
        const double value = typedStringToDouble(text);
        // The negated comparison refuses NaN too, since NaN > 0 is false.
        if (!(value > 0) || !std::isfinite(value)) {
            error = QStringLiteral("Cruising speed must be a positive number.");
            return false;
        }
        speed = (speedUnit >= 0 && speedUnit <= 2) ? qov::speedToMetresPerSecond(value, speedUnit) : 0.0;
        speedText = text;
        return true;
    } catch (...) {
        error = QStringLiteral("Cruising speed ") + text + QStringLiteral(" is invalid.") + decimalCommaAdvice(text);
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
