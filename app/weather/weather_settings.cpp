/*
 * Lets the user edit the weather units, the comfortable values and the shading switch, and stores
 * them in the shared options. The constructor copies the present options into a snapshot and fills
 * the widgets from it. Saving checks all entries first, then sets the options, writes them out and
 * compares them with the snapshot to tell listeners whether anything changed. The unit combos at
 * the top decide which units are stored; a combo inside a comfortable row only changes how that
 * row shows and reads its number.
 */
#include "app/weather/weather_settings.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/weather_units.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/length_entry.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/weather/unit_entry.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace qov::weather {

namespace {

// Comfortable value kinds of the settings object.
enum { kWave = 1, kPrecipitation = 2, kPressure = 3, kTemperature = 4, kGust = 5 };

// The items carry no data: an item's position is its position in weatherUnitChoices, which
// chosenUnit relies on to get back to the unit code. Adding or sorting items here alone would
// break that.
QComboBox* addUnitRow(QVBoxLayout* layout, const QString& title, int unitType) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(title);
    QFont font = label->font();
    font.setWeight(75);
    label->setFont(font);
    auto* combo = new QComboBox;
    const int current = AppOptions::instance().weatherUnit(unitType);
    const auto choices = weatherUnitChoices(unitType);
    for (size_t i = 0; i < choices.size(); ++i) {
        combo->addItem(QIcon(), choices[i].second, QVariant());
        if (choices[i].first == current) combo->setCurrentIndex(static_cast<int>(i));
    }
    row->addWidget(label);
    row->addWidget(combo);
    layout->addLayout(row);
    return combo;
}

// Turns a combo position back into a unit code, which need not equal the position. A combo without
// a selection has index -1 and yields the fallback.
int chosenUnit(QComboBox* combo, int unitType, int fallback) {
    const auto choices = weatherUnitChoices(unitType);
    const int index = combo->currentIndex();
    if (index < 0 || index >= static_cast<int>(choices.size())) return fallback;
    return choices[static_cast<size_t>(index)].first;
}

// Converting a value to a display unit and back can change its last digits; 293.15 and
// 293.1500000001 must not count as an edit.
bool differs(double a, double b) { return std::fabs(a - b) > 1e-6; }

} // namespace

WeatherSettings::WeatherSettings(QWidget* parent) : QDialog(parent) {
    AppOptions& o = AppOptions::instance();
    // The snapshot is taken before any widget exists. It supplies the initial contents, the
    // fallback units and the state that save compares with.
    snapshot.temperatureUnit = o.weatherUnit(kTemperatureUnitType);
    snapshot.precipitationUnit = o.weatherUnit(kPrecipitationUnitType);
    snapshot.pressureUnit = o.weatherUnit(kPressureUnitType);
    snapshot.windUnit = o.weatherUnit(kWindUnitType);
    snapshot.waveHeight = o.comfortableValue(kWave);
    snapshot.temperature = o.comfortableValue(kTemperature);
    snapshot.precipitation = o.comfortableValue(kPrecipitation);
    snapshot.pressure = o.comfortableValue(kPressure);
    snapshot.gust = o.comfortableValue(kGust);
    snapshot.shadingDisabled = o.weatherShadingDisabled();

    SettingsPageBuilder page(this, QStringLiteral("Weather Settings"));
    QVBoxLayout* content = page.entries();
    temperatureCombo = addUnitRow(content, QStringLiteral("Temperature"), kTemperatureUnitType);
    pressureCombo = addUnitRow(content, QStringLiteral("Pressure"), kPressureUnitType);
    precipitationCombo = addUnitRow(content, QStringLiteral("Precipitation"), kPrecipitationUnitType);
    windCombo = addUnitRow(content, QStringLiteral("Speed"), kWindUnitType);

    // Wave height is a length, so it has its own row builder and uses the depth unit rather than
    // one of the four weather units.
    waveRow = std::make_shared<LengthEntryViewBuilder>(QStringLiteral("Comfortable Wave Height"), snapshot.waveHeight,
                                                       o.depthUnit());
    content->addLayout(waveRow->layout());
    // The builders are members because save reads them long after this constructor, and because a
    // builder itself handles the changes of its unit combo.
    temperatureRow = std::make_shared<UnitEntryViewBuilder>(QStringLiteral("Comfortable Temperature"),
                                                            snapshot.temperature, snapshot.temperatureUnit,
                                                            kTemperatureUnitType);
    precipitationRow = std::make_shared<UnitEntryViewBuilder>(QStringLiteral("Comfortable Precipitation"),
                                                              snapshot.precipitation, snapshot.precipitationUnit,
                                                              kPrecipitationUnitType);
    // Gust has no unit of its own and follows the wind unit.
    gustRow = std::make_shared<UnitEntryViewBuilder>(QStringLiteral("Comfortable Gust"), snapshot.gust,
                                                     snapshot.windUnit, kWindUnitType);
    pressureRow = std::make_shared<UnitEntryViewBuilder>(QStringLiteral("Comfortable Pressure"), snapshot.pressure,
                                                         snapshot.pressureUnit, kPressureUnitType);
    content->addLayout(temperatureRow->layout());
    content->addLayout(precipitationRow->layout());
    content->addLayout(gustRow->layout());
    content->addLayout(pressureRow->layout());

    shadingBox = new QCheckBox(QStringLiteral("Disable Weather Shading"));
    shadingBox->setChecked(snapshot.shadingDisabled);
    content->addWidget(shadingBox);
    content->addWidget(createHorizontalLine());

    const SettingsPageButtons buttons = page.finish();
    connect(buttons.save, &QPushButton::clicked, this, &WeatherSettings::save);
    // Until save runs the options are only read, so closing needs no undo.
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::close);
}

WeatherSettings::~WeatherSettings() {
    traceText("WeatherSettings::~WeatherSettings()");
}

QComboBox* WeatherSettings::unitCombo(int unitType) const {
    switch (unitType) {
    case kTemperatureUnitType: return temperatureCombo;
    case kWindUnitType: return windCombo;
    case kPressureUnitType: return pressureCombo;
    case kPrecipitationUnitType: return precipitationCombo;
    default: return nullptr;
    }
}

// The index follows the order of the rows on the page: temperature, precipitation, gust, pressure.
// It is neither the kind code used for the options nor the order of the array in save, where
// pressure comes before gust.
UnitEntryViewBuilder* WeatherSettings::comfortableRow(int index) const {
    switch (index) {
    case 0: return temperatureRow.get();
    case 1: return precipitationRow.get();
    case 2: return gustRow.get();
    case 3: return pressureRow.get();
    default: return nullptr;
    }
}

void WeatherSettings::reportError(const QString& text) {
    // An installed reporter takes the place of the message box, so no box is opened then.
    if (errorReporter) errorReporter(QStringLiteral("Error"), text);
    else showMessageBox(QStringLiteral("Error"), text, QStringLiteral("Ok"), this, true);
}

void WeatherSettings::save() {
    // Both handlers keep exceptions from leaving this slot, since Qt does not support them passing
    // through signal delivery.
    try {
        bool ok = true;
        QString error;
        // Nothing is set in the options until all five values have passed, so a rejected entry
        // leaves them as they were and the dialog open for correction.
        const double wave = waveRow->parseValue(ok, error);
        if (!ok) {
            reportError(QStringLiteral("Invalid Comfortable Wave Height. ") + error);
            return;
        }
        // The values go to the engine as unsigned hundredths: refuse what
        // cannot be represented there.
        if (!isAcceptableComfortableValue(wave)) {
            reportError(QStringLiteral("Invalid Comfortable Wave Height. Out of range: ") +
                        waveRow->displayText());
            return;
        }
        // `values` has the same order as this array: 0 temperature, 1 precipitation, 2 pressure, 3
        // gust. The setters and the comparison below depend on it.
        UnitEntryViewBuilder* rows[] = {temperatureRow.get(), precipitationRow.get(), pressureRow.get(), gustRow.get()};
        double values[4] = {};
        for (int i = 0; i < 4; ++i) {
            // The result is in the base unit of the row's type, whatever unit the row displays.
            values[i] = rows[i]->parseValue(ok, error);
            if (!ok) {
                reportError(QStringLiteral("Invalid Comfortable Value. ") + error);
                return;
            }
            if (!isAcceptableComfortableValue(values[i])) {
                reportError(QStringLiteral("Invalid Comfortable Value. Out of range: ") +
                            rows[i]->displayText());
                return;
            }
        }

        AppOptions& o = AppOptions::instance();
        // The order differs from `values`: here 1 is pressure and 2 is precipitation.
        const int units[4] = {chosenUnit(temperatureCombo, kTemperatureUnitType, snapshot.temperatureUnit),
                              chosenUnit(pressureCombo, kPressureUnitType, snapshot.pressureUnit),
                              chosenUnit(precipitationCombo, kPrecipitationUnitType, snapshot.precipitationUnit),
                              chosenUnit(windCombo, kWindUnitType, snapshot.windUnit)};
        o.setWeatherUnit(kTemperatureUnitType, units[0]);
        o.setWeatherUnit(kPressureUnitType, units[1]);
        o.setWeatherUnit(kPrecipitationUnitType, units[2]);
        o.setWeatherUnit(kWindUnitType, units[3]);
        o.setComfortableValue(kWave, wave);
        o.setComfortableValue(kTemperature, values[0]);
        o.setComfortableValue(kPrecipitation, values[1]);
        o.setComfortableValue(kPressure, values[2]);
        o.setComfortableValue(kGust, values[3]);
        const bool shading = shadingBox->isChecked();
        o.setWeatherShadingDisabled(shading);
        QString writeError;
        // If writing fails, the dialog stays open and no signal is sent.
        if (!o.trySave(&writeError)) {
            reportError(QStringLiteral("Unable to save the settings:") + writeError);
            return;
        }

        // Units and the switch are compared exactly, values with the tolerance of differs.
        // Changing only the pressure unit makes units[1] differ and gives true; saving without an
        // edit gives false, and the signal is still sent.
        const bool changed = units[0] != snapshot.temperatureUnit || units[1] != snapshot.pressureUnit ||
                             units[2] != snapshot.precipitationUnit || units[3] != snapshot.windUnit ||
                             differs(wave, snapshot.waveHeight) || differs(values[0], snapshot.temperature) ||
                             differs(values[1], snapshot.precipitation) || differs(values[2], snapshot.pressure) ||
                             differs(values[3], snapshot.gust) || shading != snapshot.shadingDisabled;
        emit weatherSettingsSaved(changed);
        close();
    } catch (const std::exception& e) {
        warningLine() << "WeatherSettings::save failed: " << e.what();
    } catch (...) {
        warningText("WeatherSettings::save failed");
    }
}

} // namespace qov::weather
