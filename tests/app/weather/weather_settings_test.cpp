/*
 * Checks the row that shows a stored value in a chosen unit, and the settings dialog built from
 * such rows. A row keeps its value in one base unit and converts only for display, so the exact
 * value survives rounding and unit changes. The dialog reads its rows on save and either stores
 * everything and emits one flag, or reports one error, stays open and stores nothing. The options
 * are a process-wide singleton, so the fixture sets them before each test.
 */
#include "app/core/app_options.hpp"
#include "app/core/weather_units.hpp"
#include "app/dialogs/length_entry.hpp"
#include "app/weather/unit_entry.hpp"
#include "app/weather/weather_settings.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <limits>

using namespace qov;
using namespace qov::weather;

TEST(UnitEntryViewBuilder, ShowsParsesAndSwitchesUnits) {
    QWidget host;
    // The stored value is in kelvin: 294.261 - 273.15 = 21.111, shown as 21.1. The third argument
    // is the index of the unit shown, here 2 for C.
    auto row = std::make_shared<UnitEntryViewBuilder>("Comfortable Temperature", 294.261, 2, kTemperatureUnitType);
    host.setLayout(row->layout());
    EXPECT_EQ(row->lineEdit()->text(), "21.1"); // to a tenth of a degree
    EXPECT_EQ(row->titleLabel()->font().weight(), 75);
    ASSERT_EQ(row->unitCombo()->count(), 3);
    EXPECT_EQ(row->unitCombo()->currentText(), "C");
    EXPECT_EQ(row->layout()->itemAtPosition(0, 2)->widget(), row->unitCombo());

    // Switching units shows the stored value again, not the typed text.
    row->lineEdit()->setText("99");
    row->unitCombo()->setCurrentIndex(1); // F
    EXPECT_EQ(row->unit(), 1);
    EXPECT_EQ(row->lineEdit()->text(), "70"); // 69.9998 F
    // Neither the typed 99 nor the rounded 70 has reached the stored value.
    EXPECT_DOUBLE_EQ(row->value(), 294.261);

    // Starts as true, so the check below proves that the failed parse set it to false.
    bool ok = true;
    QString error;
    row->lineEdit()->setText("abc");
    // On bad input the row returns its stored value, so the caller must look at ok to tell this
    // from a successful parse. The bad text is then replaced by the stored value's display.
    EXPECT_DOUBLE_EQ(row->parseValue(ok, error), 294.261);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "Not a valid number: abc");
    EXPECT_EQ(row->lineEdit()->text(), row->displayText());
}

TEST(UnitEntryViewBuilder, KnotsAndUnofferedUnits) {
    auto knots = std::make_shared<UnitEntryViewBuilder>("", 0.0, 3, kWindUnitType);
    knots->lineEdit()->setText("10");
    bool ok = false;
    QString error;
    // Ten knots divided by 1.94384 is about 5.1444 m/s, the base unit in which the wind value is
    // returned.
    EXPECT_NEAR(knots->parseValue(ok, error), 10 / 1.94384, 1e-4);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(knots->titleLabel()->text().isEmpty());

    // m/s is not offered: the row keeps showing it until another is picked.
    auto mps = std::make_shared<UnitEntryViewBuilder>("Gust", 5.0, 0, kWindUnitType);
    EXPECT_EQ(mps->unit(), 0);
    EXPECT_EQ(mps->lineEdit()->text(), "5");
    EXPECT_EQ(mps->unitCombo()->count(), 3);
}

namespace {

// Each option that the tests change or compare is set again here, so a test does not depend on
// what an earlier one saved.
struct SettingsFixture : testing::Test {
    void SetUp() override {
        AppOptions& o = AppOptions::instance();
        o.setDistanceUnit(2);
        o.setWeatherUnit(kTemperatureUnitType, 2);
        // The values are numbered differently from the dialog's rows: the temperature is value 4
        // here but row 0 in the dialog, and the pressure is 3 in both.
        o.setComfortableValue(1, 1.5);
        o.setComfortableValue(2, 0.001);
        o.setComfortableValue(3, 100575.68574);
        o.setComfortableValue(4, 294.261);
        o.setComfortableValue(5, 11.176);
        o.setWeatherShadingDisabled(false);
    }

    // Opens the dialog, lets `edit` change it, saves; returns the emitted
    // flags and the errors shown.
    std::pair<QList<bool>, QStringList> saveWith(const std::function<void(WeatherSettings&)>& edit,
                                                 bool* closed = nullptr) {
        QWidget parent;
        // The guarded pointer turns null if closing deletes the dialog, so it can still be
        // examined after the save.
        QPointer<WeatherSettings> dialog = new WeatherSettings(&parent);
        QStringList errors;
        dialog->errorReporter = [&](const QString& title, const QString& text) {
            EXPECT_EQ(title, "Error");
            errors << text;
        };
        QList<bool> flags;
        QObject::connect(dialog, &WeatherSettings::weatherSettingsSaved, [&](bool f) { flags << f; });
        // The dialog has to be visible first; otherwise the visibility test below would report it
        // as closed even after a refused save.
        dialog->show();
        edit(*dialog);
        dialog->save();
        // No event loop runs here, so deferred deletions have to be delivered by hand before the
        // pointer is examined.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (closed) *closed = dialog.isNull() || !dialog->isVisible();
        return {flags, errors};
    }
};

} // namespace

TEST_F(SettingsFixture, SavingWithoutChangesEmitsFalse) {
    bool closed = false;
    auto [flags, errors] = saveWith([](WeatherSettings&) {}, &closed);
    // The signal still comes, with false for "nothing changed". Rounded texts must not count as
    // edits: 21.1 C read back would be 294.25 instead of the stored 294.261.
    EXPECT_EQ(flags, QList<bool>{false});
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(closed);
}

TEST_F(SettingsFixture, SpeedUnitToKphSetsKilometres) {
    auto [flags, errors] = saveWith([](WeatherSettings& d) {
        QComboBox* c = d.unitCombo(kWindUnitType);
        ASSERT_EQ(c->currentText(), "knots");
        c->setCurrentIndex(c->findText("kph"));
    });
    EXPECT_EQ(flags, QList<bool>{true});
    // The wind unit is stored as the general distance unit, where 2 stood for knots and 0 stands
    // for kph.
    EXPECT_EQ(AppOptions::instance().distanceUnit(), 0);
}

TEST_F(SettingsFixture, ShadingSwitchIsStored) {
    auto [flags, errors] = saveWith([](WeatherSettings& d) { d.shadingCheckBox()->setChecked(true); });
    EXPECT_EQ(flags, QList<bool>{true});
    EXPECT_TRUE(AppOptions::instance().weatherShadingDisabled());
}

TEST_F(SettingsFixture, BadValuesStoreNothing) {
    // Row index (0 temperature, 1 precipitation, 2 gust, 3 pressure; -1 wave), text, expected error.
    const struct {
        // A negative row selects the wave height, which has its own row and its own error text.
        int row;
        const char* text;
        const char* error;
    } cases[] = {
        {0, "abc", "Invalid Comfortable Value. Not a valid number: abc"},
        {-1, "x1", "Invalid Comfortable Wave Height. Not a valid number: x1"},
        {3, "nan", "Invalid Comfortable Value."},
        {2, "inf", "Invalid Comfortable Value."},
        {1, "-1", "Invalid Comfortable Value."},
        {3, "1e300", "Invalid Comfortable Value."},
        {-1, "-2", "Invalid Comfortable Wave Height."},
    };
    for (const auto& c : cases) {
        bool closed = true;
        auto [flags, errors] = saveWith(
            [&](WeatherSettings& d) {
                d.unitCombo(kWindUnitType)->setCurrentIndex(0); // would change the units if stored
                if (c.row < 0) d.waveHeightRow()->lineEdit()->setText(c.text);
                else d.comfortableRow(c.row)->lineEdit()->setText(c.text);
                // A bad wave height is reported before any comfortable value is read.
                if (c.row < 0) d.comfortableRow(0)->lineEdit()->setText("abc");
            },
            &closed);
        // A refused save emits nothing at all, unlike a save without changes, which emits false.
        EXPECT_TRUE(flags.isEmpty()) << c.text;
        ASSERT_EQ(errors.size(), 1) << c.text;
        EXPECT_TRUE(errors[0].startsWith(c.error)) << errors[0].toStdString();
        EXPECT_FALSE(closed) << c.text;
        EXPECT_EQ(AppOptions::instance().distanceUnit(), 2) << c.text;
        // The pressure 100575.68574 is kept in hundredths with the rest cut off: 10057568.574
        // becomes 10057568.
        EXPECT_EQ(AppOptions::instance().comfortableValueCentis(3), 10057568) << c.text;
        EXPECT_DOUBLE_EQ(AppOptions::instance().comfortableValue(1), 1.5) << c.text;
    }
}

TEST(ComfortableValueRange, Bounds) {
    EXPECT_TRUE(isAcceptableComfortableValue(0.0));
    EXPECT_TRUE(isAcceptableComfortableValue(100575.68574));
    // In hundredths this is 4294967200, which still fits an unsigned 32-bit number (at most
    // 4294967295). One more, 42949673, gives 4294967300 and does not.
    EXPECT_TRUE(isAcceptableComfortableValue(42949672.0));
    EXPECT_FALSE(isAcceptableComfortableValue(42949673.0));
    EXPECT_FALSE(isAcceptableComfortableValue(-0.01));
    // NaN compares false with any bound, so a test that only looked for values too low or too high
    // would let it through.
    EXPECT_FALSE(isAcceptableComfortableValue(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(isAcceptableComfortableValue(std::numeric_limits<double>::infinity()));
}

TEST(UnitEntryViewBuilder, UntouchedTextKeepsTheExactValue) {
    // The text shown is rounded to the unit's precision (thousandths of an
    // inch: 0.00004 shows as 0); left untouched it stores nothing new.
    auto row = std::make_shared<UnitEntryViewBuilder>("P", 0.001, 1, kPrecipitationUnitType);
    EXPECT_EQ(row->lineEdit()->text(), "0");
    bool ok = false;
    QString error;
    // Reading the shown 0 back would have lost the 0.001, so unchanged text has to return the
    // stored value.
    EXPECT_DOUBLE_EQ(row->parseValue(ok, error), 0.001);
    EXPECT_TRUE(ok);
    row->lineEdit()->setText("1");
    // Edited text is converted from the shown unit, index 1 (inches), to the base unit, index 0
    // (millimetres): 1 becomes 25.4.
    EXPECT_NEAR(row->parseValue(ok, error), convertValueAcrossUnits(1.0, 1, 0, kPrecipitationUnitType), 1e-9);
    EXPECT_TRUE(ok);
    EXPECT_EQ(row->lineEdit()->text(), "1");
}
