#include "app/weather/unit_entry.hpp"

#include "app/core/weather_units.hpp"
#include "app/shell/file_utils.hpp"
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
}

QString UnitEntryViewBuilder::displayText() const {
    return QString::number(convertValueAcrossUnits(baseValue, baseWeatherUnit(type), currentUnit, type), 'f', 6);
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
        const double x = stringToDouble(edit->text());
        setValueInUnit(x);
    } catch (const QovException& e) {
        ok = false;
        errorText = QStringLiteral("Not a valid number:") + e.message();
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
