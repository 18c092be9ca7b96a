/*
 * Checks the entry fields for lengths, fuel consumption and cruising speed. The stored value and
 * the rounded text in the field are separate: a unit change redraws the text, and text that was
 * not edited reads back as the exact stored value. Typed text passes through a validating call
 * that reports success and an error message. A length entry puts its stored value back into the
 * field after a refusal, while the fuel and speed helper leaves the typed text standing.
 */
#include "app/dialogs/length_entry.hpp"
#include "tests/app/dialogs/shell_ui_fixture.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <memory>

using namespace qov;
using shelltest::ShellUiTest;

using LengthEntryTest = ShellUiTest;

// Unit 0 is feet, 1 metres and 2 fathoms; 3 m is 9.84 ft, shown as 9.8.
TEST_F(LengthEntryTest, SwitchingTheUnitOnlyRedisplaysTheSameLengthRounded) {
    // Shown to a tenth of a foot, a hundredth of a metre or fathom; the
    // stored metres stay exactly as they were, and read back unedited they
    // are the stored value, not its rounding.
    auto entry = std::make_shared<LengthEntryViewBuilder>(QStringLiteral("Depth"), 3.0, 0);
    EXPECT_EQ(entry->lineEdit()->text(), QStringLiteral("9.8"));
    // Units are revisited on purpose, because that is where drift would show: reading 1.64 fathoms
    // back would give 2.9992 m, and each further switch could lose more.
    const struct { int unit; const char* shown; } cases[] = {{1, "3"}, {2, "1.64"}, {0, "9.8"}, {2, "1.64"}};
    for (const auto& c : cases) {
        entry->unitCombo()->setCurrentIndex(c.unit);
        EXPECT_EQ(entry->lineEdit()->text(), QString::fromLatin1(c.shown)) << c.unit;
        EXPECT_EQ(entry->value(), 3.0);
        bool ok = false;
        QString error;
        // Compared for exact equality, since a tolerance would hide a value that had been parsed
        // back from the rounded text.
        EXPECT_EQ(entry->parseValue(ok, error), 3.0) << c.unit;
        EXPECT_TRUE(ok);
    }
    // A value typed before the unit changes is carried over in the new unit.
    entry->unitCombo()->setCurrentIndex(1);
    entry->lineEdit()->setText(QStringLiteral("10"));
    // The switch first reads the typed 10 in the old unit, metres, and then shows it in feet:
    // 32.808, rounded to 32.8.
    entry->unitCombo()->setCurrentIndex(0);
    EXPECT_EQ(entry->value(), 10.0);
    EXPECT_EQ(entry->lineEdit()->text(), QStringLiteral("32.8"));
}

TEST(LengthEntryText, RoundsToTheUnitsPrecisionWithoutTrailingZeros) {
    // 50 m is 164.04 ft, which rounds to 164.0 and loses its ending. The zeros of 1000 stand
    // before the point and must stay. A value such as -0.001 rounds to zero and must not keep its
    // minus sign. The unknown unit 7 shows the metres unconverted.
    const struct {
        double metres;
        int unit;
        const char* text;
    } cases[] = {{50.0, 0, "164"},  {3.0, 0, "9.8"},     {50.0, 1, "50"},   {49.99999, 1, "50"},
                 {0.306, 1, "0.31"}, {-0.3, 1, "-0.3"},   {-0.001, 1, "0"},  {3.0, 2, "1.64"},
                 {1828.8, 2, "1000"}, {2.7, 7, "2.7"}};
    for (const auto& c : cases)
        EXPECT_EQ(lengthEntryText(c.metres, c.unit), QString::fromLatin1(c.text)) << c.metres << " " << c.unit;
}

TEST_F(LengthEntryTest, APositiveLengthRefusesZeroAndLessAndKeepsTheStoredValue) {
    auto entry = std::make_shared<LengthEntryViewBuilder>(QString(), 50.0, 1);
    // "-0" parses as a number but equals zero, so it is refused like the others.
    for (const char* text : {"-20", "0", "-0"}) {
        entry->lineEdit()->setText(QString::fromLatin1(text));
        bool ok = true;
        QString error;
        // A refusal returns the stored 50 and also restores it in the field, so each round starts
        // from the same state. The name passed in begins the message.
        EXPECT_EQ(entry->parsePositiveValue(ok, error, QStringLiteral("Anchor alarm radius")), 50.0) << text;
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, QStringLiteral("Anchor alarm radius must be a positive number."));
        EXPECT_EQ(entry->lineEdit()->text(), QStringLiteral("50"));
    }
    entry->lineEdit()->setText(QStringLiteral("30"));
    bool ok = false;
    QString error;
    EXPECT_EQ(entry->parsePositiveValue(ok, error, QStringLiteral("Anchor alarm radius")), 30.0);
    EXPECT_TRUE(ok);
}

TEST_F(LengthEntryTest, ParsesInTheChosenUnitAndRefusesAComma) {
    auto entry = std::make_shared<LengthEntryViewBuilder>(QString(), 3.0, 2);
    entry->lineEdit()->setText(QStringLiteral("10"));
    bool ok = false;
    QString error;
    // 10 fathoms times 1.8288 is 18.288 m; the tolerance allows for floating point error in the
    // product.
    EXPECT_NEAR(entry->parseValue(ok, error), 18.288, 1e-12);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(error.isEmpty());

    entry->lineEdit()->setText(QStringLiteral("12,5"));
    // The refused text returns 18.288, not the initial 3.0, which shows that the successful parse
    // before it replaced the stored value.
    EXPECT_NEAR(entry->parseValue(ok, error), 18.288, 1e-12);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, QStringLiteral("Not a valid number: 12,5 Type a point, not a comma: 12.5."));
    EXPECT_EQ(entry->lineEdit()->text(), QStringLiteral("10")); // the stored value again
}

TEST_F(LengthEntryTest, AnUnknownUnitShowsMetresAndStoresNothing) {
    auto entry = std::make_shared<LengthEntryViewBuilder>(QString(), 4.5, 7);
    // The combo falls back to its first entry, feet, yet the text remains the plain metres:
    // converted to feet, 4.5 m would read 14.8.
    EXPECT_EQ(entry->unitCombo()->currentIndex(), 0);
    EXPECT_EQ(entry->lineEdit()->text(), QStringLiteral("4.5"));
    // With an unknown unit there is no factor to convert by, so the call leaves the stored value
    // alone.
    entry->setValueInUnit(9.0);
    EXPECT_DOUBLE_EQ(entry->value(), 4.5);
}

using FuelSpeedTest = ShellUiTest;

TEST_F(FuelSpeedTest, ShowsConsumptionPerFuelUnitAndReadsBackUnchangedTextExactly) {
    FuelCruisingSpeedHelper helper;
    // A reference to the helper's own row, so the checks below see the text and label change with
    // the unit.
    const LabeledEditRow& fuel = helper.consumptionEdit();
    EXPECT_EQ(fuel.edit->text(), QStringLiteral("4.00"));
    EXPECT_EQ(fuel.label->text(), QStringLiteral("Fuel(Gallons per hour)"));
    helper.fuelUnitCombo()->setCurrentIndex(0);
    EXPECT_EQ(fuel.edit->text(), QStringLiteral("15.14"));
    EXPECT_EQ(fuel.label->text(), QStringLiteral("Fuel(Liters per hour)"));
    double gallons = 0.0;
    QString error;
    ASSERT_TRUE(helper.validatedFuelConsumption(gallons, error));
    // Exactly 4: parsing the shown 15.14 litres would give about 3.99957 gallons.
    EXPECT_EQ(gallons, 4.0);
    fuel.edit->setText(QStringLiteral("15.14"));
    // Unchanged against the remembered text, so still exact.
    ASSERT_TRUE(helper.validatedFuelConsumption(gallons, error));
    EXPECT_EQ(gallons, 4.0);
    // The same number written differently no longer matches the remembered text, so it is
    // converted like a fresh entry.
    fuel.edit->setText(QStringLiteral("15.1400"));
    ASSERT_TRUE(helper.validatedFuelConsumption(gallons, error));
    EXPECT_NEAR(gallons, 15.14 / 3.78541, 1e-12);
}

// Written as every speed (and as the Stats' pace beside it): cut to
// hundredths, but the default 1.28611 m/s, 2.5 knots kept to six digits
// (2.499998 knots), reads 2.50, not 2.49; 2.876946 mph reads 2.87.
TEST_F(FuelSpeedTest, CruisingSpeedIsCutPerUnitAndKeptExactWhenUntouched) {
    FuelCruisingSpeedHelper helper;
    const LabeledEditRow& speed = helper.speedEdit();
    // In kph the default is 1.28611 times 3.6, or 4.629996, which a bare cut would show as 4.62;
    // it has to read 4.63.
    const struct { int unit; const char* text; const char* label; } cases[] = {
        {2, "2.50", "Cruising Speed(knots)"}, {0, "4.63", "Cruising Speed(kph)"}, {1, "2.87", "Cruising Speed(mph)"}};
    for (const auto& c : cases) {
        helper.setSpeedUnit(c.unit);
        EXPECT_EQ(speed.edit->text(), QString::fromLatin1(c.text)) << c.unit;
        EXPECT_EQ(speed.label->text(), QString::fromLatin1(c.label));
        double mps = 0.0;
        QString error;
        ASSERT_TRUE(helper.validatedCruisingSpeed(mps, error));
        // Holds in each unit because the text is untouched; 2.87 mph read back would be about
        // 1.28300 m/s.
        EXPECT_EQ(mps, 1.28611);
    }
    // The last valid unit was mph, so the text stays as it was there.
    helper.setSpeedUnit(5); // ignored
    EXPECT_EQ(speed.edit->text(), QStringLiteral("2.87"));
}

TEST_F(FuelSpeedTest, RefusedNumbersGiveTheirMessageAndKeepTheValue) {
    FuelCruisingSpeedHelper helper;
    helper.speedEdit().edit->setText(QStringLiteral("fast"));
    // The -1 marks the output as unwritten: a refused number must leave the caller's variable
    // alone.
    double value = -1.0;
    QString error;
    EXPECT_FALSE(helper.validatedCruisingSpeed(value, error));
    EXPECT_EQ(error, QStringLiteral("Cruising speed fast is invalid."));
    EXPECT_EQ(helper.speedEdit().edit->text(), QStringLiteral("fast"));
    helper.consumptionEdit().edit->setText(QStringLiteral("lots"));
    EXPECT_FALSE(helper.validatedFuelConsumption(value, error));
    EXPECT_EQ(error, QStringLiteral("Fuel Consumption Value lots is invalid."));
    EXPECT_EQ(value, -1.0);
    // Numbers that are not finite are refused as the options file refuses them.
    for (const char* typed : {"nan", "inf", "-inf"}) {
        helper.consumptionEdit().edit->setText(QLatin1String(typed));
        EXPECT_FALSE(helper.validatedFuelConsumption(value, error)) << typed;
        EXPECT_EQ(error, QStringLiteral("Fuel Consumption Value ") + QLatin1String(typed) + QStringLiteral(" is invalid."));
        EXPECT_EQ(value, -1.0);
    }
}

TEST_F(FuelSpeedTest, ARefusedDecimalCommaSaysToTypeAPoint) {
    // One typed text with the full message expected from each of the two fields.
    struct Case {
        const char* typed;
        const char* fuelError;
        const char* speedError;
    };
    // The message quotes the text as typed, spaces included, but the suggested number is trimmed:
    // " -0,25 " gives the advice -0.25.
    const Case cases[] = {
        {"5,5", "Fuel Consumption Value 5,5 is invalid. Type a point, not a comma: 5.5.",
         "Cruising speed 5,5 is invalid. Type a point, not a comma: 5.5."},
        {" -0,25 ", "Fuel Consumption Value  -0,25  is invalid. Type a point, not a comma: -0.25.",
         "Cruising speed  -0,25  is invalid. Type a point, not a comma: -0.25."},
        // Not a number with a comma for its point: no advice.
        {"1,2,3", "Fuel Consumption Value 1,2,3 is invalid.", "Cruising speed 1,2,3 is invalid."},
        {"1.5,2", "Fuel Consumption Value 1.5,2 is invalid.", "Cruising speed 1.5,2 is invalid."},
        {"x,5", "Fuel Consumption Value x,5 is invalid.", "Cruising speed x,5 is invalid."},
    };
    for (const Case& c : cases) {
        // A fresh helper for each case, so no text or message carries over from the one before.
        FuelCruisingSpeedHelper helper;
        double value = -1.0;
        QString error;
        helper.consumptionEdit().edit->setText(QString::fromUtf8(c.typed));
        EXPECT_FALSE(helper.validatedFuelConsumption(value, error)) << c.typed;
        EXPECT_EQ(error, QString::fromUtf8(c.fuelError));
        helper.speedEdit().edit->setText(QString::fromUtf8(c.typed));
        EXPECT_FALSE(helper.validatedCruisingSpeed(value, error)) << c.typed;
        EXPECT_EQ(error, QString::fromUtf8(c.speedError));
        EXPECT_EQ(value, -1.0);
    }
}

