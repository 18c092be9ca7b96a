#pragma once

// One form row for a weather quantity: a bold label, an edit with the
// number and a combo of display units. The value is kept in the base unit of
// its unit type (0 temperature K, 1 wind m/s, 2 pressure Pa, 3 precipitation
// kg/m^2) and only shown and parsed in the chosen unit. The widgets have no
// parent until the owner installs the row's layout on a widget.

#include "app/dialogs/widget_builders.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QString>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;

namespace qov::weather {

class QOV_EXPORT UnitEntryViewBuilder : public QObject {
public:
    UnitEntryViewBuilder(const QString& title, double baseValue, int unit, int unitType);

    QGridLayout* layout() const { return grid; }
    QLineEdit* lineEdit() const { return edit; }
    QComboBox* unitCombo() const { return combo; }
    QLabel* titleLabel() const { return label; }

    // Reads the edit into the value (base unit). Bad text leaves the value
    // as it was, sets ok false and the reason; the edit always shows the
    // stored value afterwards.
    double parseValue(bool& ok, QString& errorText);
    // The value in the chosen unit, fixed-point with 6 decimals.
    QString displayText() const;
    void refreshText();
    void unitChanged();
    // x in the chosen unit; stores and returns it in the base unit.
    double setValueInUnit(double x);
    void setVisible(bool visible);

    double value() const { return baseValue; }
    int unit() const { return currentUnit; }
    int unitType() const { return type; }

private:
    QComboBox* combo;
    QLineEdit* edit;
    QLabel* label;
    QGridLayout* grid;
    UnadoptedLayouts unadopted;
    double baseValue;
    int currentUnit;
    int type;
};

} // namespace qov::weather
