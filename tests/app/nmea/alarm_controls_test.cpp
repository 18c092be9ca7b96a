/*
 * Works the alarm dialog and its toggler by code: a test sets boxes, units and texts, calls
 * applyAlarms or toggle, then looks at the tracker's alarm bits, the stored thresholds, the errors
 * shown and the changes told to a listener. The fixture supplies a fresh tracker and an in-memory
 * store, and collects error messages and questions in lists. The last test uses the settings' own
 * store instead, to reach a real file.
 */
#include "app/nmeaui/nmea_alarm_controls.hpp"
#include "app/nmea/nmea_tracking.hpp"
#include "app/core/app_options.hpp"
#include "tests/app/tracks/test_storage_root.hpp"
#include "tests/support/qt_test_helpers.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <map>

using namespace nmea;

namespace {

QApplication& widgetsApp() { return qovtest::widgetsApp("nmea_alarm_controls_test"); }

// Keyed by alarm bit: 1 and 2 are the depth minimum and maximum in metres, 4 and 8 those of wind
// speed in metres per second. A bit with no entry makes threshold() throw, as at() does, so a
// wrong key fails the test instead of reading as zero.
struct MemoryStore : ThresholdStore {
    std::map<int, double> values{{1, 5.0}, {2, 2000.0}, {4, 0.22352}, {8, 21.0109}};
    int saves = 0;
    QString writeError; // a save that fails says this
    double threshold(int bit) const override { return values.at(bit); }
    void setThreshold(int bit, double v) override { values[bit] = v; }
    // Counts refused saves too and takes no value back: after a failure the thresholds set before
    // it still stand.
    bool save(QString& error) override {
        ++saves;
        error = writeError;
        return writeError.isEmpty();
    }
};

struct Changes : NmeaAlarmEnabledListener {
    std::vector<std::string> events;
    void onAlarmEnabledChanged(int kind, bool on) override {
        events.push_back(std::to_string(kind) + (on ? " on" : " off"));
    }
};

struct Fixture : ::testing::Test {
    void SetUp() override {
        // Qt needs the application object before the first widget is built. The units below are
        // set on a shared instance and would otherwise carry over from the test before.
        widgetsApp();
        // Metres and knots unless a test chooses other units.
        qov::AppOptions::instance().setDepthUnit(1);
        qov::AppOptions::instance().setDistanceUnit(2);
        tracker = std::make_unique<NmeaTrackingManager>(nullptr, nullptr);
        store = std::make_shared<MemoryStore>();
        // These stand in for modal boxes, which would wait for a click. They capture the fixture,
        // so a dialog or toggler given this ui must not call them after the fixture has gone.
        ui.showError = [this](QWidget*, const QString& t) { errors.push_back(t.toStdString()); };
        ui.askYesNo = [this](QWidget*, const QString& title, const QString& text) {
            questions.push_back(title.toStdString() + " | " + text.toStdString());
            return answer;
        };
    }
    std::unique_ptr<NmeaTrackingManager> tracker;
    std::shared_ptr<MemoryStore> store;
    NmeaAlarmUi ui;
    std::vector<std::string> errors, questions;
    bool answer = true;
    Changes changes;
};

} // namespace

TEST_F(Fixture, DialogStoresOnlyWhatIsValidAndEnabled) {
    struct Case {
        const char* name;
        bool minOn;
        const char* minText;
        bool maxOn;
        const char* maxText;
        bool applied;
        // The alarms expected on, as a mask: 1 minimum, 2 maximum, 3 both; 0 also means that
        // nothing is stored or saved.
        int bits;
        const char* error;
        const char* writeError = "";
    };
    const Case cases[] = {
        {"neither enabled", false, "3", false, "40", false, 0, "Neither Min nor Max alarm enabled"},
        {"invalid maximum", true, "3", true, "deep", false, 0, "Invalid Max Value:Not a valid number: 'deep'"},
        {"invalid minimum", true, "", true, "40", false, 0, "Invalid Min Value:Not a valid number"},
        // A decimal comma, as a German or French keyboard gives it: the
        // refusal says how to type it.
        {"minimum with a decimal comma", true, "2,5", true, "40", false, 0,
         "Invalid Min Value:Not a valid number: '2,5' Type a point, not a comma: 2.5."},
        {"only the minimum", true, "3", false, "x", true, 1, ""},
        {"both", true, "3.5", true, "40", true, 3, ""},
        // Thresholds that do not reach the file hold for this run: the box
        // says why, and the alarms go on.
        {"write refused", true, "3", true, "40", true, 3, "The settings could not be saved. Error writing file: opts",
         "Error writing file: opts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        tracker->disableAlarms(15);
        *store = MemoryStore();
        store->writeError = QString::fromUtf8(c.writeError);
        auto* d = new NmeaAlarmController(nullptr, 0, &changes, tracker.get(), store, ui);
        EXPECT_EQ(d->windowTitle().toStdString(), "Depth Alarm");
        EXPECT_EQ(d->minimumBox()->text().toStdString(), "Enable Minimum Depth");
        // Before any edit both boxes are ticked and the minimum shows the stored 5 m, so a case
        // has to untick what it does not want.
        EXPECT_TRUE(d->minimumBox()->isChecked() && d->maximumBox()->isChecked());
        EXPECT_EQ(d->minimumRow()->edit()->text().toStdString(), "5");
        d->minimumRow()->unitBox()->setCurrentText("m");
        d->maximumRow()->unitBox()->setCurrentText("m");
        d->minimumBox()->setChecked(c.minOn);
        d->minimumRow()->edit()->setText(c.minText);
        d->maximumBox()->setChecked(c.maxOn);
        d->maximumRow()->edit()->setText(c.maxText);
        EXPECT_EQ(d->applyAlarms(), c.applied);
        EXPECT_EQ(errors.empty() ? "" : errors[0], std::string(c.error));
        EXPECT_EQ(tracker->areAlarmsEnabled(1), (c.bits & 1) != 0);
        EXPECT_EQ(tracker->areAlarmsEnabled(2), (c.bits & 2) != 0);
        // A threshold is stored just when its alarm is set. In "only the minimum" the text 3 is
        // stored as 3.0, while the maximum keeps 2000 and its unreadable "x" is not even
        // complained of.
        EXPECT_EQ(store->values[1], c.bits & 1 ? QString::fromStdString(c.minText).toDouble() : 5.0);
        EXPECT_EQ(store->values[2], c.bits & 2 ? QString::fromStdString(c.maxText).toDouble() : 2000.0);
        // One save covers both thresholds, and a refused one counts as well; a rejected dialog
        // does not get as far as saving.
        EXPECT_EQ(store->saves, c.bits ? 1 : 0);
        delete d;
    }
    // One event for each of the three applied cases, not one per bit: "both" turns on two alarms
    // and tells of kind 0 once. The disableAlarms calls go straight to the tracker and add no
    // event.
    EXPECT_EQ(changes.events, (std::vector<std::string>{"0 on", "0 on", "0 on"}));

    // Units: 10 knots of wind is stored in metres per second.
    auto* w = new NmeaAlarmController(nullptr, 1, nullptr, tracker.get(), store, ui);
    w->minimumBox()->setChecked(false);
    w->maximumRow()->unitBox()->setCurrentText("knots");
    w->maximumRow()->edit()->setText("10");
    EXPECT_TRUE(w->applyAlarms());
    // A knot is 1852 m an hour, so 10 knots are 18520 / 3600 = 5.1444 m/s; the tolerance leaves
    // room for rounding in the conversion.
    EXPECT_NEAR(store->values[8], 10 * 1852.0 / 3600.0, 1e-9);
    EXPECT_TRUE(tracker->areAlarmsEnabled(MaxWindSpeedAlarm));
    delete w;
}

TEST_F(Fixture, TogglerOpensTheDialogOrOffersToTerminate) {
    auto toggler = std::make_unique<NmeaAlarmToggler>(nullptr, &changes, tracker.get(), store, ui);
    toggler->toggle(1); // nothing on: the dialog
    ASSERT_TRUE(toggler->openDialog());
    EXPECT_TRUE(questions.empty());
    toggler->openDialog()->close();
    // No event loop runs here, so the closed dialog's deferred deletion has to be delivered by
    // hand before openDialog() can be expected to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(toggler->openDialog());

    tracker->enableAlarms(MaxWindSpeedAlarm | MinDepthAlarm);
    answer = false;
    toggler->toggle(1);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Terminate Wind Speed Alarm? | Do you wish to terminate Wind Speed Alarm?. Continue?");
    EXPECT_TRUE(tracker->areAlarmsEnabled(MaxWindSpeedAlarm));
    answer = true;
    toggler->toggle(1);
    EXPECT_FALSE(tracker->areAlarmsEnabled(MaxWindSpeedAlarm));
    EXPECT_TRUE(tracker->areAlarmsEnabled(MinDepthAlarm));
    EXPECT_EQ(changes.events, std::vector<std::string>{"1 off"});
    EXPECT_EQ(toggler->currentKind(), 1);

    // The view (and its toggler) goes while the dialog is open: applying it
    // afterwards tells nobody.
    changes.events.clear();
    toggler->toggle(1);
    // A guarded pointer, as the toggler is about to be destroyed: it turns null if the dialog goes
    // with it, where a plain one would dangle.
    QPointer<NmeaAlarmController> d = toggler->openDialog();
    ASSERT_TRUE(d);
    toggler.reset();
    d->minimumBox()->setChecked(false);
    EXPECT_TRUE(d->applyAlarms());
    EXPECT_TRUE(changes.events.empty());
    delete d.data();
}

TEST_F(Fixture, TheDialogOpensInTheUsersUnitsAndKeepsAnUneditedThresholdExactly) {
    // The stored thresholds: 5 m and 2000 m deep, 0.22352 and 21.0109 m/s.
    const struct {
        // The numbers choose the display unit: depth 0 ft, 1 m, 2 fathoms; distance 0 kph, 1 mph,
        // 2 knots, which also sets the unit for wind speed.
        int kind, depthUnit, distanceUnit;
        const char* unit;
        const char* minText;
        const char* maxText;
    } cases[] = {
        {0, 0, 2, "ft", "16.4", "6561.7"},  {0, 2, 2, "fathom", "2.73", "1093.61"}, {0, 1, 0, "m", "5", "2000"},
        {1, 1, 0, "kph", "0.8", "75.6"},    {1, 1, 1, "mph", "0.5", "47"},          {1, 0, 2, "knots", "0.4", "40.8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        qov::AppOptions::instance().setDepthUnit(c.depthUnit);
        qov::AppOptions::instance().setDistanceUnit(c.distanceUnit);
        *store = MemoryStore();
        const double before[2] = {store->values[c.kind == 0 ? 1 : 4], store->values[c.kind == 0 ? 2 : 8]};
        auto* d = new NmeaAlarmController(nullptr, c.kind, nullptr, tracker.get(), store, ui);
        EXPECT_EQ(d->minimumRow()->unitBox()->currentText().toStdString(), c.unit);
        EXPECT_EQ(d->maximumRow()->unitBox()->currentText().toStdString(), c.unit);
        EXPECT_EQ(d->minimumRow()->edit()->text().toStdString(), c.minText);
        EXPECT_EQ(d->maximumRow()->edit()->text().toStdString(), c.maxText);
        // Set without an edit: the rounded texts do not replace the values.
        EXPECT_TRUE(d->applyAlarms());
        // Exact equality matters here: 5 m is shown as 16.4 ft, and reading that text back would
        // give 4.99872 m.
        EXPECT_EQ(store->values[c.kind == 0 ? 1 : 4], before[0]);
        EXPECT_EQ(store->values[c.kind == 0 ? 2 : 8], before[1]);
        delete d;
        tracker->disableAlarms(15);
    }
}

// The settings' own store: an options file that cannot be written (a folder
// stands at its path) is said with the reason, the thresholds hold for this
// run and the alarm is on; once the file can be written they reach it.
TEST_F(Fixture, ThresholdsThatCannotBeWrittenSayWhy) {
    testStorageRoot();
    qov::AppOptions& options = qov::AppOptions::instance();
    const QString path = options.optionsFilePath();
    ASSERT_FALSE(path.isEmpty());
    // A folder cannot be made where a file stands, so any options file goes first; the folder then
    // makes opening the path for writing fail.
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path));
    const std::shared_ptr<ThresholdStore> settings = settingsThresholdStore();
    auto* d = new NmeaAlarmController(nullptr, 0, &changes, tracker.get(), settings, ui);
    d->minimumRow()->unitBox()->setCurrentText("m");
    d->maximumBox()->setChecked(false);
    d->minimumRow()->edit()->setText("3.5");
    EXPECT_TRUE(d->applyAlarms());
    ASSERT_EQ(errors.size(), 1u);
    const std::string prefix = "The settings could not be saved. ";
    EXPECT_EQ(errors[0].substr(0, prefix.size()), prefix) << errors[0];
    EXPECT_NE(errors[0].find(QFileInfo(path).fileName().toStdString()), std::string::npos)
        << "the reason names the file: " << errors[0];
    // Read from the live options: the failed write has not taken the threshold back.
    EXPECT_DOUBLE_EQ(options.nmeaAlarmThreshold(MinDepthAlarm), 3.5);
    EXPECT_TRUE(tracker->areAlarmsEnabled(MinDepthAlarm));
    delete d;

    ASSERT_TRUE(QDir(path).removeRecursively());
    errors.clear();
    tracker->disableAlarms(15);
    d = new NmeaAlarmController(nullptr, 0, nullptr, tracker.get(), settings, ui);
    d->minimumRow()->unitBox()->setCurrentText("m");
    d->maximumBox()->setChecked(false);
    d->minimumRow()->edit()->setText("4.5");
    EXPECT_TRUE(d->applyAlarms());
    EXPECT_TRUE(errors.empty()) << errors[0];
    delete d;
    // A newly built AppOptions, because the shared instance would answer 4.5 from memory even if
    // nothing had been written.
    EXPECT_DOUBLE_EQ(qov::AppOptions().nmeaAlarmThreshold(MinDepthAlarm), 4.5) << "read back from the file";
    // The shared instance outlives this test, so the threshold is put back to 5 m for whatever
    // runs after it.
    options.setNmeaAlarmThreshold(MinDepthAlarm, 5.0);
}
