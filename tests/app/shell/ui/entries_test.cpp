/*
 * Checks how the length, fuel and speed entries turn a stored value into text for a chosen unit
 * and read that text back. The stored number is what counts: switching the unit rewrites the text
 * from it, and untouched text gives it back without a trip through the shortened display. The
 * starting fuel and speed values come from the settings that the fixture resets before each test,
 * so the expected strings depend on them.
 */
#include "app/shell/ui/length_entry.hpp"
#include "tests/app/shell/ui/shell_ui_fixture.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <memory>

using namespace qov;
using shelltest::ShellUiTest;

using LengthEntryTest = ShellUiTest;

// The stored depth stays at 3.0 m. Index 1 shows it as it is, index 0 multiplies by 3.28084 to
// give 9.84252, and index 2 divides by 1.8288 to give 1.64042. Ending on index 0 shows that no
// rounding from the earlier displays has crept in.
TEST_F(LengthEntryTest, SwitchingTheUnitOnlyRedisplaysTheSameLength) {
    auto entry = std::make_shared<LengthEntryViewBuilder>(QStringLiteral("Depth"), 3.0, 0);
    EXPECT_EQ(entry->lineEdit()->text(), QStringLiteral("9.84252"));
    const struct { int unit; const char* shown; } cases[] = {{1, "3"}, {2, "1.64042"}, {0, "9.84252"}};
    for (const auto& c : cases) {
        entry->unitCombo()->setCurrentIndex(c.unit);
        EXPECT_EQ(entry->lineEdit()->text(), QString::fromLatin1(c.shown)) << c.unit;
        EXPECT_DOUBLE_EQ(entry->value(), 3.0);
    }
}

TEST_F(LengthEntryTest, ParsesInTheChosenUnitAndRefusesAComma) {
    auto entry = std::make_shared<LengthEntryViewBuilder>(QString(), 3.0, 2);
    entry->lineEdit()->setText(QStringLiteral("10"));
    bool ok = false;
    QString error;
    EXPECT_NEAR(entry->parseValue(ok, error), 18.288, 1e-12);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(error.isEmpty());

    // The first parse stored 10 * 1.8288 = 18.288. A refused text returns that value with ok
    // false, and the field is rewritten from it, so the bad text survives only in the message.
    entry->lineEdit()->setText(QStringLiteral("12,5"));
    EXPECT_NEAR(entry->parseValue(ok, error), 18.288, 1e-12);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, QStringLiteral("Not a valid number:stringToDouble parse error:12,5"));
    EXPECT_EQ(entry->lineEdit()->text(), QStringLiteral("10")); // the stored value again
}

TEST_F(LengthEntryTest, AnUnknownUnitShowsMetresAndStoresNothing) {
    auto entry = std::make_shared<LengthEntryViewBuilder>(QString(), 4.5, 7);
    EXPECT_EQ(entry->unitCombo()->currentIndex(), 0);
    EXPECT_EQ(entry->lineEdit()->text(), QStringLiteral("4.5"));
    // Unit 7 has no conversion, so a number given in it is dropped and the stored length stays.
    entry->setValueInUnit(9.0);
    EXPECT_DOUBLE_EQ(entry->value(), 4.5);
}

using FuelSpeedTest = ShellUiTest;

TEST_F(FuelSpeedTest, ShowsConsumptionPerFuelUnitAndReadsBackUnchangedTextExactly) {
    FuelCruisingSpeedHelper helper;
    const LabeledEditRow& fuel = helper.consumptionEdit();
    EXPECT_EQ(fuel.edit->text(), QStringLiteral("4.00"));
    EXPECT_EQ(fuel.label->text(), QStringLiteral("Fuel(Gallons per hour)"));
    helper.fuelUnitCombo()->setCurrentIndex(0);
    EXPECT_EQ(fuel.edit->text(), QStringLiteral("15.14"));
    EXPECT_EQ(fuel.label->text(), QStringLiteral("Fuel(Liters per hour)"));
    double gallons = 0.0;
    QString error;
    ASSERT_TRUE(helper.validatedFuelConsumption(gallons, error));
    EXPECT_EQ(gallons, 4.0);
    // 4.0 gallons are 15.14164 litres, shown as 15.14. Converting that text back would give about
    // 3.99957, so a text equal to the remembered one returns the stored 4.0. "15.1400" is the same
    // number but another string, and is converted.
    fuel.edit->setText(QStringLiteral("15.14"));
    // Unchanged against the remembered text, so still exact.
    ASSERT_TRUE(helper.validatedFuelConsumption(gallons, error));
    EXPECT_EQ(gallons, 4.0);
    fuel.edit->setText(QStringLiteral("15.1400"));
    ASSERT_TRUE(helper.validatedFuelConsumption(gallons, error));
    EXPECT_NEAR(gallons, 15.14 / 3.78541, 1e-12);
}

TEST_F(FuelSpeedTest, CruisingSpeedIsTruncatedPerUnitAndKeptExactWhenUntouched) {
    FuelCruisingSpeedHelper helper;
    const LabeledEditRow& speed = helper.speedEdit();
    // The speed is chosen so that cutting and rounding differ: 1.28611 m/s is about 2.49999 knots,
    // 4.629996 km/h and 2.87695 mph, which rounding would show as 2.50, 4.63 and 2.88.
    const struct { int unit; const char* text; const char* label; } cases[] = {
        {2, "2.49", "Cruising Speed(knots)"}, {0, "4.62", "Cruising Speed(kph)"}, {1, "2.87", "Cruising Speed(mph)"}};
    for (const auto& c : cases) {
        helper.setSpeedUnit(c.unit);
        EXPECT_EQ(speed.edit->text(), QString::fromLatin1(c.text)) << c.unit;
        EXPECT_EQ(speed.label->text(), QString::fromLatin1(c.label));
        double mps = 0.0;
        QString error;
        ASSERT_TRUE(helper.validatedCruisingSpeed(mps, error));
        EXPECT_EQ(mps, 1.28611);
    }
    helper.setSpeedUnit(5); // ignored
    EXPECT_EQ(speed.edit->text(), QStringLiteral("2.87"));
}

TEST_F(FuelSpeedTest, RefusedNumbersGiveTheirMessageAndKeepTheValue) {
    FuelCruisingSpeedHelper helper;
    helper.speedEdit().edit->setText(QStringLiteral("fast"));
    // A marker that must survive both refusals: the output argument is written only on success.
    // Unlike the length entry, the field also keeps the refused text.
    double value = -1.0;
    QString error;
    EXPECT_FALSE(helper.validatedCruisingSpeed(value, error));
    EXPECT_EQ(error, QStringLiteral("Cruising speedfast is invalid."));
    EXPECT_EQ(helper.speedEdit().edit->text(), QStringLiteral("fast"));
    helper.consumptionEdit().edit->setText(QStringLiteral("lots"));
    EXPECT_FALSE(helper.validatedFuelConsumption(value, error));
    EXPECT_EQ(error, QStringLiteral("Fuel Consumption Valuelots is invalid."));
    EXPECT_EQ(value, -1.0);
}
