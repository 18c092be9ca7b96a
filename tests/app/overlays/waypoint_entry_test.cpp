// The waypoint entry dialogs on their own: the three coordinate notations
// and their errors (non-finite numbers refused), the fields each notation
// shows, the name check, the known-position dialog's rows and values, and
// what reaches the listener.

#include "app/core/app_options.hpp"
#include "app/core/lat_lon_text.hpp"
#include "app/overlays/waypoint_entry_dialogs.hpp"
#include "app/trackscreens/waypoint_list_dialog.hpp"
#include "tests/app/tracks/tracks_ui_fixture.hpp"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace qov;

namespace {

// QApplication keeps references to argc and argv for as long as it lives, so all three are static:
// locals would dangle once this function returns. A second call finds the existing instance and
// only sets the environment variable again, which makes it fine to run before every test.
void ensureApp() {
    static int argc = 1;
    static char name[] = "waypoint_entry_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    // The shipped assets, where the icon list comes from.
    qputenv("QOV_APP_ASSETS_DIR", QByteArray(QOV_SOURCE_DIR "/assets"));
}

// One recorded callback. The fields stand in the order of the callback's arguments, longitude
// before latitude, because the listener fills them by position.
struct Entered {
    double longitude, latitude, altitude;
    QString name, icon;
};

// Keeps every report in order, so a test can check both how many times a dialog called back and
// with what. A test that runs several cases on one listener has to clear the list in between.
struct Listener : PoiInfoEnteredListener {
    std::vector<Entered> calls;
    void onPoiInfoEntered(double longitude, double latitude, double altitude, QString name, QString icon) override {
        calls.push_back({longitude, latitude, altitude, name, icon});
    }
};

// A listener that is a QObject as well, so Qt can notice its deletion. The plain Listener above
// has no such side, and the test that deletes the listener under an open dialog needs it.
struct ObjectListener : QObject, PoiInfoEnteredListener {
    int calls = 0;
    void onPoiInfoEntered(double, double, double, QString, QString) override { ++calls; }
};

// Made before the fixture's widgets.
struct ApplicationFirst {
    ApplicationFirst() { ensureApp(); }
};

// Base classes are constructed before members, so ApplicationFirst has run ensureApp() by the time
// the member `parent` is built. A QWidget made without a QApplication aborts the process, so this
// must stay a base and not become a member declared after `parent` or a call in SetUp().
class WaypointEntry : public ::testing::Test, private ApplicationFirst {
protected:
    // The options are one instance shared by the whole process, so each test starts from a known
    // state: type 0 is plain degrees, and unit 0 shows altitudes unconverted. A test that wants
    // another setting changes it before it builds its dialog.
    void SetUp() override {
        AppOptions::instance().setCoordinateType(0);
        AppOptions::instance().setDistanceUnit(0);
        parent.resize(800, 600);
        parent.show();
        
    }
    // A closed dialog with WA_DeleteOnClose is not deleted at once but through a posted event.
    // Sending those events here lets such dialogs go while the parent and the listener still
    // exist.
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppOptions::instance().setCoordinateType(0);
    }
    // Goes through the real button, so the wiring from Save to the dialog's check is tested too;
    // other tests call save() directly. The dialog must own a button box with a Save button, as
    // nothing here checks for null.
    static void clickSave(QDialog& dialog) {
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    }
    QWidget parent;
    Listener listener;
};

// Runs each row of the table through a fresh dialog. A row with a latitude must give exactly one
// report and a closed dialog; a row without one must give exactly one message box and leave the
// dialog open with its text untouched.
TEST_F(WaypointEntry, EachNotationReadsItsFieldsAndReportsItsOwnErrors) {
    struct Case {
        const char* what;
        // Index in the notation box: 0 is degrees, 1 is degrees, minutes and seconds, 2 is degrees
        // and minutes.
        int type;
        QString degrees, minutes, seconds;
        // Chooses the second radio button of the latitude row. Type 0 hides it and takes the sign
        // from the number, so -33.5 with south chosen stays -33.5 and is not negated again.
        bool south;
        std::optional<double> latitude; // empty: refused with `error`
        QString error;
    };
    // Worked example: 10, 30, 36 south is -(10 + 30/60 + 36/3600) = -10.51. The two non-finite
    // inputs fail in different checks: "inf" lies outside -90 to 90 and gets the range message,
    // while "nan" gets the message about finite numbers. The prefix also depends on the notation:
    // "Error Parsing Degree:" for type 0, "Error Parsing Coordinates:" for the others.
    const Case cases[] = {
        {"degrees ignore the hidden hemisphere", 0, "-33.5", "", "", true, -33.5, ""},
        {"degrees and minutes, south", 2, "33", "30", "", true, -33.5, ""},
        {"degrees and minutes, north", 2, "33", "30", "", false, 33.5, ""},
        {"degrees, minutes and seconds", 1, "10", "30", "36", true, -10.51, ""},
        {"empty degrees", 0, "", "", "", false, std::nullopt, "Error Parsing Degree:Empty degree string"},
        {"empty degrees, minutes notation", 2, "", "30", "", false, std::nullopt,
         "Error Parsing Coordinates:Empty degree string"},
        {"negative degrees with a hemisphere", 2, "-33", "30", "", false, std::nullopt,
         "Error Parsing Coordinates:Instead of negative degrees, please select south under hemisphere."},
        {"nan degrees", 0, "nan", "", "", false, std::nullopt,
         "Error Parsing Degree:Coordinates must be finite numbers."},
        {"inf degrees", 0, "inf", "", "", false, std::nullopt,
         "Error Parsing Degree:Latitude degrees should be between -90d and 90d"},
        {"nan minutes", 2, "33", "nan", "", false, std::nullopt,
         "Error Parsing Coordinates:Coordinates must be finite numbers."},
        {"nan seconds", 1, "33", "30", "nan", false, std::nullopt,
         "Error Parsing Coordinates:Coordinates must be finite numbers."},
        // A decimal comma, as typed under many locales, is refused with the
        // way to type it; a hemisphere letter is no number, with no advice.
        {"decimal comma in degrees", 0, "-33,5", "", "", false, std::nullopt,
         "Error Parsing Degree:stringToDouble parse error:-33,5 Type a point, not a comma: -33.5."},
        {"decimal comma in minutes", 2, "33", "30,25", "", true, std::nullopt,
         "Error Parsing Coordinates:stringToDouble parse error:30,25 Type a point, not a comma: 30.25."},
        {"decimal comma in seconds", 1, "33", "30", "7,5", true, std::nullopt,
         "Error Parsing Coordinates:stringToDouble parse error:7,5 Type a point, not a comma: 7.5."},
        {"hemisphere letter after the degrees", 0, "33.5S", "", "", false, std::nullopt,
         "Error Parsing Degree:stringToDouble parse error:33.5S"},
    };
    for (const Case& c : cases) {
        // Collects the message boxes of this case. It is made anew for each row, so the box count
        // starts at zero.
        trackui::ModalAnswerer answers;
        listener.calls.clear();
        // The QPointer turns null when the dialog is deleted, which is how the test sees later
        // whether it has gone.
        QPointer<PoiInfoEntry> dialog = new PoiInfoEntry(&parent, &listener);
        dialog->show();
        // The notation has to be chosen before the fields are filled, because switching it
        // converts whatever is already typed.
        dialog->coordinateTypeBox()->setCurrentIndex(c.type);
        CoordinateEntryRow& lat = *dialog->latitudeRow();
        lat.degrees->setText(c.degrees);
        lat.minutes->setText(c.minutes);
        lat.seconds->setText(c.seconds);
        (c.south ? lat.second : lat.first)->setChecked(true);
        CoordinateEntryRow& lon = *dialog->longitudeRow();
        // A valid longitude in all three notations, so only the latitude can cause an error. Type
        // 0 reads the 12 and ignores the hidden minutes; the others read 12 + 15/60 = 12.25.
        lon.degrees->setText(QStringLiteral("12"));
        lon.minutes->setText(QStringLiteral("15"));
        lon.seconds->setText(QStringLiteral("0"));
        lon.first->setChecked(true);
        dialog->nameEdit()->setText(QStringLiteral("Reef"));
        clickSave(*dialog);
        trackui::runPending();
        if (c.latitude) {
            ASSERT_EQ(listener.calls.size(), 1u) << c.what;
            EXPECT_NEAR(listener.calls[0].latitude, *c.latitude, 1e-9) << c.what;
            EXPECT_NEAR(listener.calls[0].longitude, c.type == 0 ? 12.0 : 12.25, 1e-9) << c.what;
            // This dialog has no altitude to report and passes NaN for it.
            EXPECT_TRUE(std::isnan(listener.calls[0].altitude)) << c.what;
            EXPECT_TRUE(answers.boxes.empty()) << c.what;
            // Closing only schedules the deletion; without sending the event here the pointer
            // would still be set in the next check.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(dialog.isNull()) << c.what << ": the dialog closes and goes";
        } else {
            EXPECT_TRUE(listener.calls.empty()) << c.what;
            ASSERT_EQ(answers.boxes.size(), 1u) << c.what;
            EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Error Parsing Coordinates")) << c.what;
            EXPECT_EQ(answers.boxes[0].text, c.error) << c.what;
            ASSERT_FALSE(dialog.isNull()) << c.what;
            EXPECT_TRUE(dialog->isVisible()) << c.what << ": stays open with the input";
            EXPECT_EQ(dialog->latitudeRow()->degrees->text(), c.degrees) << c.what;
            // A refused dialog stays open and would otherwise live on until the parent is
            // destroyed.
            delete dialog.data();
        }
    }
}

// Both rows are wrong at first, the latitude empty and the longitude 200, yet one save gives one
// box, about the latitude. Once that is mended, the second save adds a box about the longitude.
// This fixes the order of reading and that it stops at the first error.
TEST_F(WaypointEntry, TheLatitudeIsReportedBeforeTheLongitudeIsRead) {
    trackui::ModalAnswerer answers;
    auto* dialog = new PoiInfoEntry(&parent, &listener);
    dialog->show();
    dialog->longitudeRow()->degrees->setText(QStringLiteral("200"));
    dialog->nameEdit()->setText(QStringLiteral("X"));
    dialog->save();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, QStringLiteral("Error Parsing Degree:Empty degree string"));
    dialog->latitudeRow()->degrees->setText(QStringLiteral("10"));
    dialog->save();
    ASSERT_EQ(answers.boxes.size(), 2u);
    EXPECT_EQ(answers.boxes[1].text, QStringLiteral("Error Parsing Degree:Longitude degrees should be between -180d and 180d"));
    delete dialog;
}

// The order of the checks shows on stderr: the position is printed as latitude, longitude with six
// decimals even though the save then fails on the empty name.
TEST_F(WaypointEntry, AnEmptyNameIsRefusedAfterThePositionIsRead) {
    trackui::ModalAnswerer answers;
    auto* dialog = new PoiInfoEntry(&parent, &listener);
    dialog->show();
    dialog->latitudeRow()->degrees->setText(QStringLiteral("45.25"));
    dialog->longitudeRow()->degrees->setText(QStringLiteral("-3.5"));
    // The capture has to surround save() and end with GetCapturedStderr(), which also gives stderr
    // back to the process.
    testing::internal::CaptureStderr();
    dialog->save();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("User entered:45.250000,-3.500000\n"), std::string::npos) << err;
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Empty name"));
    EXPECT_EQ(answers.boxes[0].text, QStringLiteral("Please enter a valid name."));
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_TRUE(dialog->isVisible());
    // Blanks are a name.
    dialog->nameEdit()->setText(QStringLiteral("  "));
    // Index 1 is the first entry with a name to compare, since index 0 is the default icon and is
    // reported as no name. The box and wayPointIconList() must share their order for the index to
    // fit both.
    dialog->iconBox()->setCurrentIndex(1);
    dialog->save();
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].name, QStringLiteral("  "));
    EXPECT_EQ(listener.calls[0].icon, wayPointIconList()[1].name);
}

// Walks one position through all notations in a chain, each step converting what the last one
// left, and then saves a converted entry to show that the fields and the reported value agree.
TEST_F(WaypointEntry, SwitchingTheNotationConvertsTheEntryAndKeepsTheHemisphere) {
    // Set before the dialog is built, because the dialog takes its starting notation from the
    // options.
    AppOptions::instance().setCoordinateType(2);
    PoiInfoEntry dialog(&parent, &listener);
    CoordinateEntryRow& lat = *dialog.latitudeRow();
    CoordinateEntryRow& lon = *dialog.longitudeRow();
    // 54 30.5' N, 10 15.25' E typed in degrees and minutes.
    lat.degrees->setText(QStringLiteral("54"));
    lat.minutes->setText(QStringLiteral("30.5"));
    lat.first->setChecked(true);
    lon.degrees->setText(QStringLiteral("10"));
    lon.minutes->setText(QStringLiteral("15.25"));
    // East must be chosen by hand, as the longitude row starts on W.
    lon.first->setChecked(true);
    struct Step {
        int type;
        QString latDegrees, latMinutes, latSeconds, lonDegrees, lonMinutes, lonSeconds;
    };
    // 30.5' is 30.5/60 = 0.508333 degrees, or 30' 30"; 15.25' is 0.254167 degrees, or 15' 15". The
    // six decimals of the first step must not show later: 0.508333 degrees is 30.49998', and the
    // fields are expected to read 30.5 again.
    const Step steps[] = {
        {0, "54.508333", "", "", "10.254167", "", ""},
        {1, "54", "30", "30", "10", "15", "15"},
        {2, "54", "30.5", "", "10", "15.25", ""},
    };
    for (const Step& s : steps) {
        dialog.coordinateTypeBox()->setCurrentIndex(s.type);
        EXPECT_EQ(lat.degrees->text(), s.latDegrees) << s.type;
        EXPECT_EQ(lat.minutes->text(), s.latMinutes) << s.type;
        EXPECT_EQ(lat.seconds->text(), s.latSeconds) << s.type;
        EXPECT_EQ(lon.degrees->text(), s.lonDegrees) << s.type;
        EXPECT_EQ(lon.minutes->text(), s.lonMinutes) << s.type;
        EXPECT_EQ(lon.seconds->text(), s.lonSeconds) << s.type;
        // Matters most for type 0, where the hemisphere is hidden but its choice must survive for
        // the next notation.
        EXPECT_TRUE(lat.first->isChecked()) << "N kept at " << s.type;
        EXPECT_TRUE(lon.first->isChecked()) << "E kept at " << s.type;
    }
    // A signed decimal becomes a hemisphere; a half-typed row stays as typed.
    dialog.coordinateTypeBox()->setCurrentIndex(0);
    // The two rows convert independently: -33.75 turns into 33, 45 and S, while "abc" cannot be
    // read and is left alone.
    lat.degrees->setText(QStringLiteral("-33.75"));
    lon.degrees->setText(QStringLiteral("abc"));
    dialog.coordinateTypeBox()->setCurrentIndex(2);
    EXPECT_EQ(lat.degrees->text(), QStringLiteral("33"));
    EXPECT_EQ(lat.minutes->text(), QStringLiteral("45"));
    EXPECT_TRUE(lat.second->isChecked()) << "S";
    EXPECT_EQ(lon.degrees->text(), QStringLiteral("abc"));
    // The converted entry is what is saved.
    lon.degrees->setText(QStringLiteral("151"));
    lon.minutes->setText(QStringLiteral("12"));
    lon.first->setChecked(true);
    dialog.nameEdit()->setText(QStringLiteral("Heads"));
    dialog.save();
    trackui::runPending();
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_NEAR(listener.calls[0].latitude, -33.75, 1e-9);
    EXPECT_NEAR(listener.calls[0].longitude, 151.2, 1e-9);
}

// Checks a new dialog's fixed properties and defaults, then which fields each notation shows in
// both rows.
TEST_F(WaypointEntry, EachNotationShowsItsFields) {
    AppOptions::instance().setCoordinateType(2);
    PoiInfoEntry dialog(&parent, &listener);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Enter Longitude Latitude"));
    EXPECT_TRUE(dialog.isModal() || dialog.windowModality() == Qt::WindowModal);
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(dialog.minimumSize(), QSize(600, 300));
    EXPECT_EQ(dialog.coordinateTypeBox()->currentIndex(), 2) << "the user's notation";
    EXPECT_EQ(dialog.latitudeRow()->first->text(), QStringLiteral("N"));
    EXPECT_TRUE(dialog.latitudeRow()->first->isChecked());
    EXPECT_EQ(dialog.longitudeRow()->second->text(), QStringLiteral("W"));
    EXPECT_TRUE(dialog.longitudeRow()->second->isChecked());
    struct Case {
        int type;
        bool minutes, seconds, hemisphere;
    };
    // isHidden() is used because the dialog is never shown: isVisible() would be false for every
    // field, whatever the notation.
    for (const Case& c : {Case{0, false, false, false}, Case{1, true, true, true}, Case{2, true, false, true}}) {
        dialog.coordinateTypeBox()->setCurrentIndex(c.type);
        for (CoordinateEntryRow* row : {dialog.latitudeRow(), dialog.longitudeRow()}) {
            EXPECT_FALSE(row->degrees->isHidden()) << c.type;
            EXPECT_FALSE(row->degreeLabel->isHidden()) << c.type;
            EXPECT_EQ(!row->minutes->isHidden(), c.minutes) << c.type;
            EXPECT_EQ(!row->minuteLabel->isHidden(), c.minutes) << c.type;
            EXPECT_EQ(!row->seconds->isHidden(), c.seconds) << c.type;
            EXPECT_EQ(!row->secondLabel->isHidden(), c.seconds) << c.type;
            EXPECT_EQ(!row->hemisphere->isHidden(), c.hemisphere) << c.type;
        }
    }
    // The default icon is stored as no icon name.
    ASSERT_GT(dialog.iconBox()->count(), 1);
    dialog.iconBox()->setCurrentIndex(0);
    EXPECT_EQ(selectedIconName(*dialog.iconBox()), QString());
    // With nothing selected the index is -1, which must also give an empty name and not be used to
    // look into the icon list.
    dialog.iconBox()->setCurrentIndex(-1);
    EXPECT_EQ(selectedIconName(*dialog.iconBox()), QString());
}

TEST_F(WaypointEntry, TheKnownPositionDialogShowsAltitudeOnlyWhenThereIsOne) {
    struct Case {
        double altitude;
        int distanceUnit;
        QStringList values;
    };
    const double nan = std::nan("");
    for (const Case& c : {Case{nan, 0, {"-33.500000", "151.250000"}},
                          Case{-3.2, 0, {"-33.500000", "151.250000", "3.200000"}},
                          Case{-3.2, 1, {"-33.500000", "151.250000", "10.498688"}},
                          Case{-3.2, 2, {"-33.500000", "151.250000", "10.498688"}}}) {
        // Has to come before the dialog is built, since the value labels are read straight after
        // construction.
        AppOptions::instance().setDistanceUnit(c.distanceUnit);
        PoiEntryPrefilled dialog(&parent, 151.25, -33.5, c.altitude, &listener);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Enter WayPoint Name"));
        EXPECT_EQ(dialog.minimumSize(), QSize(400, 180));
        QStringList shown;
        for (QLabel* label : dialog.valueLabels()) shown << label->text();
        EXPECT_EQ(shown, c.values) << c.altitude << " unit " << c.distanceUnit;
        QStringList labels;
        for (QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
        EXPECT_EQ(labels.contains(QStringLiteral("Altitude")), !std::isnan(c.altitude));
    }
    AppOptions::instance().setCoordinateType(2);
    PoiEntryPrefilled minutes(&parent, 151.25, -33.5, nan, &listener);
    // The first value label is the latitude, here compared with the shared formatting function so
    // that the test does not repeat its format.
    EXPECT_EQ(minutes.valueLabels()[0]->text(), degreesToDegreesMinSec(-33.5, true, true));
}

// Save without a name is refused and leaves the dialog usable; the same dialog then reports once
// and deletes itself. The count of exactly one shows that the refused attempt reported nothing.
TEST_F(WaypointEntry, TheKnownPositionReachesTheListenerOnceAfterSave) {
    trackui::ModalAnswerer answers;
    QPointer<PoiEntryPrefilled> dialog = new PoiEntryPrefilled(&parent, 10.5, 54.25, 7.5, &listener);
    dialog->show();
    clickSave(*dialog);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].title, QStringLiteral("Empty name"));
    EXPECT_TRUE(listener.calls.empty());
    dialog->nameEdit()->setText(QStringLiteral("Mooring"));
    clickSave(*dialog);
    ASSERT_EQ(listener.calls.size(), 1u);
    // Exact comparison is intended: the values were handed in as numbers and must come back
    // without a detour through the rounded label text.
    EXPECT_EQ(listener.calls[0].longitude, 10.5);
    EXPECT_EQ(listener.calls[0].latitude, 54.25);
    EXPECT_EQ(listener.calls[0].altitude, 7.5);
    EXPECT_EQ(listener.calls[0].name, QStringLiteral("Mooring"));
    EXPECT_EQ(listener.calls[0].icon, QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());

    // Cancel closes without a call.
    QPointer<PoiEntryPrefilled> cancelled = new PoiEntryPrefilled(&parent, 10.5, 54.25, 7.5, &listener);
    cancelled->show();
    // With a valid name typed, only Cancel can be the reason that no report arrives; the count
    // below is still the one from the first dialog.
    cancelled->nameEdit()->setText(QStringLiteral("Never"));
    cancelled->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(cancelled.isNull());
    EXPECT_EQ(listener.calls.size(), 1u);
}

TEST_F(WaypointEntry, AListenerThatWentFirstIsNotCalled) {
    auto* gone = new ObjectListener;
    QPointer<PoiEntryPrefilled> dialog = new PoiEntryPrefilled(&parent, 10.5, 54.25, std::nan(""), gone);
    dialog->show();
    // Deleted while the dialog is open and still holds it as its listener. The dialog must notice
    // this, skip the report on Save and still close and delete itself.
    delete gone;
    dialog->nameEdit()->setText(QStringLiteral("Orphan"));
    clickSave(*dialog); // must not touch the deleted listener
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

} // namespace
