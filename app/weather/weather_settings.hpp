#pragma once

// The Weather Settings dialog: the display units of the weather quantities,
// the comfortable values that the weather colour fields and labels are drawn
// against, and the switch that turns the weather shading off. It reads and
// writes the process-wide settings object.

#include "app/core/app_options.hpp"
#include "engine/base/export.hpp"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;

namespace qov {
class LengthEntryViewBuilder;
}

namespace qov::weather {

class UnitEntryViewBuilder;

struct WeatherSettingsSnapshot {
    int temperatureUnit = 0;
    int precipitationUnit = 0;
    int pressureUnit = 0;
    int windUnit = 0;
    double waveHeight = 0;
    double temperature = 0;
    double precipitation = 0;
    double pressure = 0;
    double gust = 0;
    bool shadingDisabled = false;
};

// Whether a comfortable value can be stored (the settings object's rule).
using qov::isAcceptableComfortableValue;

class QOV_EXPORT WeatherSettings : public QDialog {
    Q_OBJECT
public:
    explicit WeatherSettings(QWidget* parent);
    ~WeatherSettings() override;

    // The error box; by default the common message box.
    std::function<void(const QString& title, const QString& text)> errorReporter;

    QComboBox* unitCombo(int unitType) const;
    LengthEntryViewBuilder* waveHeightRow() const { return waveRow.get(); }
    // 0 temperature, 1 precipitation, 2 gust, 3 pressure.
    UnitEntryViewBuilder* comfortableRow(int index) const;
    QCheckBox* shadingCheckBox() const { return shadingBox; }

signals:
    void weatherSettingsSaved(bool requiresRestart);

public slots:
    void save();

private:
    void reportError(const QString& text);

    WeatherSettingsSnapshot snapshot;
    std::shared_ptr<LengthEntryViewBuilder> waveRow;
    std::shared_ptr<UnitEntryViewBuilder> temperatureRow;
    std::shared_ptr<UnitEntryViewBuilder> precipitationRow;
    std::shared_ptr<UnitEntryViewBuilder> pressureRow;
    std::shared_ptr<UnitEntryViewBuilder> gustRow;
    QComboBox* temperatureCombo = nullptr;
    QComboBox* pressureCombo = nullptr;
    QComboBox* precipitationCombo = nullptr;
    QComboBox* windCombo = nullptr;
    QCheckBox* shadingBox = nullptr;
};

} // namespace qov::weather
