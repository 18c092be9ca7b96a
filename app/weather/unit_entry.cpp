#include "app/weather/unit_entry.hpp"

#include "app/core/units.hpp"
#include "app/core/weather_units.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/qov_exception.hpp"

#include <QComboBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>

namespace qov::weather {

UnitEntryViewBuilder::UnitEntryViewBuilder(const QString& title, double baseValue, int unit, int unitType)
    : combo(new QComboBox), edit(new QLineEdit), label(new QLabel(title)), grid(new QGridLayout), baseValue(baseValue),
      currentUnit(unit), type(unitType) {
    QFont font = label->font();
    font.setWeight(75);
    label->setFont(font);
    edit->setText(displayText());
    const auto choices = weatherUnitChoices(type);
    for (size_t i = 0; i < choices.size(); ++i) {
        combo->addItem(QIcon(), choices[i].second, QVariant());
        if (choices[i].first == unit) combo->setCurrentIndex(static_cast<int>(i));
    }
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) { unitChanged(); });
    grid->addWidget(label, 0, 0);
    grid->addWidget(edit, 0, 1);
    grid->addWidget(combo, 0, 2);
    unadopted.watch(grid);
}

QString UnitEntryViewBuilder::displayText() const {
    // Decimals per unit: a tenth of a degree, of a wind speed, of a
    // millibar; hundredths of an inch of mercury and of a millimetre of
    // rain, thousandths of an inch of rain.
    static const int decimals[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 1, 1, 2}, {2, 3, 2, 2}};
    const int places = type >= 0 && type < 4 && currentUnit >= 0 && currentUnit < 4 ? decimals[type][currentUnit] : 6;
    return roundedEntryText(convertValueAcrossUnits(baseValue, baseWeatherUnit(type), currentUnit, type), places);
}

void UnitEntryViewBuilder::refreshText() { edit->setText(displayText()); }

void UnitEntryViewBuilder::unitChanged() {
    const auto choices = weatherUnitChoices(type);
    const int index = combo->currentIndex();
    if (index >= 0 && index < static_cast<int>(choices.size())) currentUnit = choices[static_cast<size_t>(index)].first;
    refreshText();
}

double UnitEntryViewBuilder::setValueInUnit(double x) {
    baseValue = convertValueAcrossUnits(x, currentUnit, baseWeatherUnit(type), type);
    return baseValue;
}

double UnitEntryViewBuilder::parseValue(bool& ok, QString& errorText) {
    ok = true;
    errorText.clear();
    // Text left as shown keeps the stored value exactly: six decimals in a
    // small unit would otherwise lose digits on every save.
    if (edit->text() == displayText()) return baseValue;
    try {
        const double x = typedStringToDouble(edit->text());
        setValueInUnit(x);
    } catch (const QovException&) {
        ok = false;
        errorText = QStringLiteral("Not a valid number: ") + edit->text().trimmed() + decimalCommaAdvice(edit->text());
    } catch (...) {
        ok = false;
        errorText = QStringLiteral("Not a valid number");
    }
    refreshText();
    return baseValue;
}

void UnitEntryViewBuilder::setVisible(bool visible) {
    label->setVisible(visible);
    edit->setVisible(visible);
    combo->setVisible(visible);
}

} // namespace qov::weather
