/*
 * Drives the options dialog through its own widgets and checks where a save ends up: in the shared
 * AppOptions object, in the options file, and in the calls made to the host window. A recording
 * host stands in for that window and counts the calls, while refused entries arrive as messages
 * through the dialog's error reporter. A typical test prepares AppOptions first, opens the dialog,
 * edits widgets, saves, and then compares the three. The order matters, because the dialog shows
 * the settings as they were when it opened. A saved dialog deletes itself later, so tests that
 * care about its end flush the deferred deletions themselves.
 */
#include "app/dialogs/options_dialog.hpp"
#include "app/core/file_utils.hpp"
#include "tests/app/dialogs/shell_ui_fixture.hpp"
#include "tests/support/png_dump.hpp"

#include <QDir>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

using namespace qov;
using shelltest::ShellUiTest;

namespace {

// Counts or lists the requests the dialog makes, in the order they come. Nothing is carried out,
// so a test can tell "asked once" from "asked twice" or "not asked" without a map or a main
// window.
struct RecordingHost : OptionsDialogHost {
    int restarts = 0;
    int latLonBars = 0;
    int zoomControls = 0;
    int chartLabels = 0;
    std::vector<int> setups;
    void restartMap() override { ++restarts; }
    void addLatLonBar() override { ++latLonBars; }
    void setZoomControlsVisiblity() override { ++zoomControls; }
    void chartLabelsChanged() override { ++chartLabels; }
    void openConnectionSetup(OptionsDialog*, NmeaConnectionKind kind) override { setups.push_back(kind); }
    int refreshes = 0;
    QStringList verified;
    // Read at the moment of each verification, so a test can fail one save and let the next
    // succeed on the same open dialog.
    bool verifyFails = false;
    void refreshBaseMapSources(OptionsDialog*) override { ++refreshes; }
    QStringList deletions;
    void deleteAllMaps(OptionsDialog*) override { deletions << QStringLiteral("maps"); }
    void deleteWindPredictions(OptionsDialog*) override { deletions << QStringLiteral("wind"); }
    void verifyNetworkBaseMap(OptionsDialog* d, const QString& url, const QString& id) override {
        verified << id + QLatin1Char(' ') + url;
        d->tilejsonFromNetworkVerified(verifyFails, verifyFails ? QStringLiteral("down") : QString());
    }
};

class OptionsDialogTest : public ShellUiTest {
protected:
    // The parent widget is made on the first call and shared by later ones, since some tests open
    // several dialogs. It owns each dialog, so the returned plain pointer needs no delete, but it
    // dangles once a saved dialog has been deleted; tests that look at the dialog after a save
    // hold a QPointer.
    OptionsDialog* open() {
        if (!parent) {
            parent = std::make_unique<QWidget>();
            parent->resize(800, 600);
        }
        auto* d = new OptionsDialog(parent.get(), &host);
        // Collects messages in the fixture instead of showing them, so a refused entry can be
        // checked by its text. The lambda captures the fixture, which therefore has to outlive the
        // dialog.
        d->errorReporter = [this](QWidget*, const QString& message) { errors << message; };
        d->show();
        return d;
    }
    // Gives an empty string when the file cannot be opened, so a check that some text is absent
    // also passes for a missing file.
    QString optionsFile() const {
        QFile f(AppOptions::instance().optionsFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Destroys dialogs that are still open while the host and the error list exist. Members die in
    // reverse order of declaration, so without this reset the parent would go last, and its
    // dialogs would hold a pointer to a host that is already gone.
    void TearDown() override {
        parent.reset();
        ShellUiTest::TearDown();
    }

    std::unique_ptr<QWidget> parent;
    RecordingHost host;
    QStringList errors;
};

} // namespace

TEST_F(OptionsDialogTest, EveryEntryRoundTripsIntoTheSettingsAndTheOptionsFile) {
    QPointer<OptionsDialog> d = open();
    // Chosen before the speed is typed further down: a change of metric relabels the cruising
    // speed row and rewrites its text, so the 36 has to be entered after it to count as km/h.
    d->metricCombo()->setCurrentIndex(0);
    d->depthUnitCombo()->setCurrentIndex(2);
    d->networkModeCombo()->setCurrentIndex(0);
    d->coordinateTypeCombo()->setCurrentIndex(2);
    d->exportCombo()->setCurrentIndex(1);
    d->colourSchemeCombo()->setCurrentIndex(1);
    d->emailEdit()->setText(QStringLiteral("skipper@harbour.example"));
    for (const char* box : {"Display Zoom Controls", "Display Lat Lon Bar", "Magnify Text & Icons",
                            "Disable Raster Sources", "Disable Light Arcs", "Disable Fishing AI",
                            "Show Magnetic Bearing", "Enable Tide Currents", "Enable Custom Depth Shading"})
        d->checkBox(QString::fromLatin1(box))->setChecked(true);
    d->depthOffsetEntry()->unitCombo()->setCurrentIndex(0); // feet, for this entry only
    d->depthOffsetEntry()->lineEdit()->setText(QStringLiteral("1"));
    d->anchorRadiusEntry()->lineEdit()->setText(QStringLiteral("40"));
    // The three depths run from 10 down to 2, shallow to deep, and are expected back exactly as
    // typed: the dialog neither sorts them nor refuses this order.
    d->shallowEntry()->lineEdit()->setText(QStringLiteral("10"));
    d->safetyEntry()->lineEdit()->setText(QStringLiteral("5"));
    d->deepEntry()->lineEdit()->setText(QStringLiteral("2"));
    d->fuelAndSpeed()->fuelUnitCombo()->setCurrentIndex(0);
    d->fuelAndSpeed()->consumptionEdit().edit->setText(QStringLiteral("10"));
    d->fuelAndSpeed()->speedEdit().edit->setText(QStringLiteral("36"));

    ASSERT_TRUE(d->applyAndClose()) << errors.join(QLatin1Char('|')).toStdString();
    QApplication::processEvents();
    // Deletion of the closed dialog is only posted, and processEvents() outside a running event
    // loop does not deliver it. Sending the DeferredDelete events explicitly is what makes the
    // QPointer null for the next check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(d.isNull()); // closed and deleted
    EXPECT_TRUE(errors.isEmpty());

    // A fresh settings object reads what the dialog wrote.
    AppOptions reread;
    EXPECT_EQ(reread.distanceUnit(), 0);
    EXPECT_EQ(reread.depthUnit(), 2);
    EXPECT_EQ(reread.networkMode(), 0);
    EXPECT_EQ(reread.coordinateType(), 2);
    EXPECT_TRUE(reread.exportToDisk());
    EXPECT_EQ(reread.colourScheme(), 1u);
    EXPECT_EQ(reread.email(), QStringLiteral("skipper@harbour.example"));
    EXPECT_TRUE(reread.showZoomControls());
    EXPECT_TRUE(reread.showLatLonBar());
    EXPECT_TRUE(reread.magnifyTextAndIcons());
    EXPECT_TRUE(reread.disableRasterSources());
    EXPECT_TRUE(reread.disableLightArcs());
    EXPECT_TRUE(reread.fishingAiDisabled());
    EXPECT_TRUE(reread.showMagneticBearing());
    EXPECT_TRUE(reread.tideCurrentsEnabled());
    EXPECT_TRUE(reread.customDepthShading());
    // Lengths are stored in metres: 1 typed with the entry's own unit set to feet becomes 0.3048.
    // The anchor radius and the shading depths kept metres, so 40 stays 40.
    EXPECT_NEAR(reread.depthOffset(), 0.3048, 1e-4);
    EXPECT_NEAR(reread.anchorAlarmRadius(), 40.0, 1e-9); // the entries started in metres
    EXPECT_NEAR(reread.shallowShadingDepth(), 10.0, 1e-9);
    EXPECT_NEAR(reread.safetyShadingDepth(), 5.0, 1e-9);
    EXPECT_NEAR(reread.deepShadingDepth(), 2.0, 1e-9);
    EXPECT_EQ(reread.fuelUnit(), 0);
    // The stored figure is the typed one divided by 3.78541, so 10 becomes about 2.6417. The speed
    // is stored in metres per second: 36 / 3.6 = 10.
    EXPECT_NEAR(reread.fuelConsumption(), 10.0 / 3.78541, 1e-4);
    EXPECT_NEAR(reread.cruisingSpeed(), 10.0, 1e-4); // 36 km/h after the metric switched to km
    // Colour scheme, distance unit, depth unit and depth offset each call for a restart when
    // changed alone, yet one save asks for just one.
    EXPECT_EQ(host.restarts, 1);
    EXPECT_EQ(host.latLonBars, 1);
    EXPECT_EQ(host.zoomControls, 1);
}

TEST_F(OptionsDialogTest, SavingUnchangedWritesTheFileAndTellsTheWindowNothing) {
    AppOptions::instance().setDepthOffset(1.5f);
    AppOptions::instance().setAnchorAlarmRadius(45.0);
    OptionsDialog* d = open();
    // The setters above change the values in memory only. The file must not exist yet, or finding
    // it after the save would prove nothing.
    ASSERT_FALSE(QFile::exists(AppOptions::instance().optionsFilePath()));
    ASSERT_TRUE(d->applyAndClose());
    EXPECT_TRUE(QFile::exists(AppOptions::instance().optionsFilePath()));
    EXPECT_FLOAT_EQ(AppOptions::instance().depthOffset(), 1.5f);
    EXPECT_DOUBLE_EQ(AppOptions::instance().anchorAlarmRadius(), 45.0);
    // Compared exactly on purpose. The row shows a converted and rounded text: in km/h it reads
    // 4.63, and 4.63 / 3.6 is 1.286111..., not 1.28611. An untouched row therefore has to leave
    // the stored value alone rather than parse its text back.
    EXPECT_EQ(AppOptions::instance().cruisingSpeed(), 1.28611);
    EXPECT_EQ(host.restarts, 0);
    EXPECT_EQ(host.latLonBars, 0);
    EXPECT_EQ(host.zoomControls, 0);
    EXPECT_EQ(host.chartLabels, 0);
}

// Checks that a save is all or nothing: the whole form is validated before the first value is
// stored. As no case stores anything, the cases can run one after another on the same settings
// without a new set-up.
TEST_F(OptionsDialogTest, ARefusedEntryStoresNothingAndKeepsTheDialogOpen) {
    const struct {
        const char* what;
        std::function<void(OptionsDialog*)> spoil;
        const char* message;
    } cases[] = {
        {"no at sign", [](OptionsDialog* d) { d->emailEdit()->setText(QStringLiteral("skipper.example")); },
         "Email address is invalid."},
        {"leading at", [](OptionsDialog* d) { d->emailEdit()->setText(QStringLiteral("@harbour.example")); },
         "Email address is invalid."},
        {"no dot", [](OptionsDialog* d) { d->emailEdit()->setText(QStringLiteral("a@harbour")); },
         "Email address is invalid."},
        {"two dots", [](OptionsDialog* d) { d->emailEdit()->setText(QStringLiteral("a@harbour..example")); },
         "Email address is invalid."},
        {"depth offset", [](OptionsDialog* d) { d->depthOffsetEntry()->lineEdit()->setText(QStringLiteral("abc")); },
         "Invalid Depth Offset. Not a valid number: abc"},
        {"anchor radius", [](OptionsDialog* d) { d->anchorRadiusEntry()->lineEdit()->setText(QStringLiteral("abc")); },
         "Invalid Anchor Alarm Radius. Not a valid number: abc"},
        {"negative anchor radius",
         [](OptionsDialog* d) { d->anchorRadiusEntry()->lineEdit()->setText(QStringLiteral("-20")); },
         "Invalid Anchor Alarm Radius. Anchor alarm radius must be a positive number."},
        {"zero anchor radius", [](OptionsDialog* d) { d->anchorRadiusEntry()->lineEdit()->setText(QStringLiteral("0")); },
         "Invalid Anchor Alarm Radius. Anchor alarm radius must be a positive number."},
        {"deep depth",
         [](OptionsDialog* d) {
             // The depth entries are read only while custom shading is on, so the box has to be
             // ticked first; otherwise the bad text would be ignored and the save would succeed.
             d->checkBox(QStringLiteral("Enable Custom Depth Shading"))->setChecked(true);
             d->deepEntry()->lineEdit()->setText(QStringLiteral("deep"));
         },
         "Invalid Deep Depth. Not a valid number: deep"},
        {"fuel", [](OptionsDialog* d) { d->fuelAndSpeed()->consumptionEdit().edit->setText(QStringLiteral("x")); },
         "Fuel Consumption Value x is invalid."},
        {"speed", [](OptionsDialog* d) { d->fuelAndSpeed()->speedEdit().edit->setText(QStringLiteral("fast")); },
         "Cruising speed fast is invalid."},
        {"negative speed", [](OptionsDialog* d) { d->fuelAndSpeed()->speedEdit().edit->setText(QStringLiteral("-3")); },
         "Cruising speed must be a positive number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        QPointer<OptionsDialog> d = open();
        // Entries before the refused one change too; none of them may land.
        d->metricCombo()->setCurrentIndex(0);
        d->colourSchemeCombo()->setCurrentIndex(1);
        d->checkBox(QStringLiteral("Display Lat Lon Bar"))->setChecked(true);
        c.spoil(d);
        EXPECT_FALSE(d->applyAndClose());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.front(), QString::fromLatin1(c.message));
        // Delivers a deletion that the refused save might have posted, so that a dialog closed by
        // mistake shows up as null here instead of looking alive.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(d.isNull());
        EXPECT_TRUE(d->isVisible());
        // The values held before the edits. The metric and colour scheme were set to 0 and 1 in
        // the dialog, so a 2 and a 0 here show that neither valid edit slipped through ahead of
        // the refused one.
        EXPECT_EQ(AppOptions::instance().distanceUnit(), 2);
        EXPECT_EQ(AppOptions::instance().colourScheme(), 0u);
        EXPECT_FALSE(AppOptions::instance().showLatLonBar());
        EXPECT_FALSE(QFile::exists(AppOptions::instance().optionsFilePath()));
        EXPECT_EQ(host.restarts, 0);
        // A refused dialog stays open, so it is removed by hand before the next case opens its
        // own.
        delete d.data();
    }
}

TEST_F(OptionsDialogTest, RestartRuleFollowsWhatChanged) {
    // Each case makes one change and lists the calls it should cause. The anchor radius, for
    // example, gives 0, 0, 1: labels are refreshed but the map is not restarted, while the
    // distance unit gives 1, 0, 1 and needs both. Cases that leave out the last number expect no
    // label call.
    const struct {
        const char* what;
        std::function<void(OptionsDialog*)> change;
        int restarts, latLonBars;
        int chartLabels = 0; // what labels on the chart and read-outs say changed
    } cases[] = {
        {"lat lon bar only", [](OptionsDialog* d) { d->checkBox(QStringLiteral("Display Lat Lon Bar"))->setChecked(true); }, 0, 1},
        {"colour scheme", [](OptionsDialog* d) { d->colourSchemeCombo()->setCurrentIndex(1); }, 1, 0},
        {"coordinate type", [](OptionsDialog* d) { d->coordinateTypeCombo()->setCurrentIndex(1); }, 0, 0},
        {"fuel", [](OptionsDialog* d) { d->fuelAndSpeed()->consumptionEdit().edit->setText(QStringLiteral("5")); }, 0, 0},
        {"depth offset", [](OptionsDialog* d) { d->depthOffsetEntry()->lineEdit()->setText(QStringLiteral("0.5")); }, 1, 0},
        {"anchor radius", [](OptionsDialog* d) { d->anchorRadiusEntry()->lineEdit()->setText(QStringLiteral("75")); }, 0, 0, 1},
        {"distance unit", [](OptionsDialog* d) { d->metricCombo()->setCurrentIndex(1); }, 1, 0, 1},
        {"depth unit only", [](OptionsDialog* d) { d->depthUnitCombo()->setCurrentIndex(2); }, 1, 0, 1},
        {"magnetic bearings", [](OptionsDialog* d) { d->checkBox(QStringLiteral("Show Magnetic Bearing"))->setChecked(true); }, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case saves its change, so the fixture is set up again for the next one. The host is
        // assigned in place, which clears its counters but keeps the address that is handed to the
        // dialogs.
        SetUp();
        host = RecordingHost();
        OptionsDialog* d = open();
        c.change(d);
        ASSERT_TRUE(d->applyAndClose());
        EXPECT_EQ(host.restarts, c.restarts);
        EXPECT_EQ(host.latLonBars, c.latLonBars);
        EXPECT_EQ(host.chartLabels, c.chartLabels);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Unticking the box does more than switch shading off: the stored 4, 9 and 30 are replaced by 3, 8
// and 20, and the map restarts once because shading had been in use.
TEST_F(OptionsDialogTest, ClearedShadingResetsTheDepthsAndRestartsOnlyWhenItWasOn) {
    AppOptions& o = AppOptions::instance();
    o.setCustomDepthShading(true);
    o.setShallowShadingDepth(4.0);
    o.setSafetyShadingDepth(9.0);
    o.setDeepShadingDepth(30.0);
    OptionsDialog* d = open();
    EXPECT_FALSE(d->shallowEntry()->lineEdit()->isHidden());
    d->checkBox(QStringLiteral("Enable Custom Depth Shading"))->setChecked(false);
    EXPECT_TRUE(d->shallowEntry()->lineEdit()->isHidden());
    d->shallowEntry()->lineEdit()->setText(QStringLiteral("junk")); // hidden, not read
    ASSERT_TRUE(d->applyAndClose());
    EXPECT_FALSE(o.customDepthShading());
    EXPECT_EQ(o.shallowShadingDepth(), 3.0);
    EXPECT_EQ(o.safetyShadingDepth(), 8.0);
    EXPECT_EQ(o.deepShadingDepth(), 20.0);
    EXPECT_EQ(host.restarts, 1);
}

// Opening leaves the stored 7 alone and merely shows item 0; the save then writes what is shown.
// An out-of-range value is thus replaced by 0 even if the user touches nothing.
TEST_F(OptionsDialogTest, AStoredValueOutsideAComboShowsTheFirstItemAndSavesIt) {
    AppOptions::instance().setCoordinateType(7);
    OptionsDialog* d = open();
    EXPECT_EQ(d->coordinateTypeCombo()->currentIndex(), 0);
    ASSERT_TRUE(d->applyAndClose());
    EXPECT_EQ(AppOptions::instance().coordinateType(), 0);
}

// An export destination set by hand in the options file is what "Export To"
// shows when Settings opens, and saving unchanged keeps it in the file.
TEST_F(OptionsDialogTest, ExportToShowsTheDestinationOfTheOptionsFile) {
    const struct {
        const char* value;
        bool toDisk;
        const char* shown;
    } cases[] = {{"1", true, "To Disk"}, {"0", false, "Via Email"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        AppOptions& o = AppOptions::instance();
        // Starts from the opposite of what the file says, so the check after loadOptions() can
        // pass only if the value was really read from the file.
        o.setExportToDisk(!c.toDisk);
        writeTextToFile(o.optionsFilePath(), QStringLiteral("<options tos=\"1\" kph=\"2\" exportfile=\"%1\" />")
                                                 .arg(QLatin1String(c.value)));
        o.loadOptions();
        ASSERT_EQ(o.exportToDisk(), c.toDisk);
        QPointer<OptionsDialog> d = open();
        EXPECT_EQ(d->exportCombo()->currentText().toStdString(), c.shown);
        ASSERT_TRUE(d->applyAndClose()) << errors.join(QLatin1Char('|')).toStdString();
        // The leading blank ties the match to the start of the attribute name. For "0" this only
        // shows that the "1" form is absent, and the fresh AppOptions on the next line confirms
        // the value as it is read back.
        EXPECT_EQ(optionsFile().contains(QStringLiteral(" exportfile=\"1\"")), c.toDisk);
        EXPECT_EQ(AppOptions().exportToDisk(), c.toDisk);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(d.isNull());
    }
}

TEST_F(OptionsDialogTest, TheMetricMovesTheCruisingSpeedRowAtOnceAndSetupButtonsReachTheHost) {
    OptionsDialog* d = open();
    d->metricCombo()->setCurrentIndex(0);
    EXPECT_EQ(d->fuelAndSpeed()->speedEdit().label->text(), QStringLiteral("Cruising Speed(kph)"));
    // Converted as soon as the metric changes, with no save: 1.28611 m/s times 3.6 is 4.63 to two
    // decimals.
    EXPECT_EQ(d->fuelAndSpeed()->speedEdit().edit->text(), QStringLiteral("4.63"));
    // Buttons are found by their exact text, so a renamed one is not clicked and the lists below
    // come up short. The outer loop fixes the click order, which is why the kinds are expected as
    // 0, 1, 2.
    for (const char* text : {"Setup GPS", "Setup AIS", "Setup AutoPilot", "Delete All", "Wind Data"})
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QLatin1String(text)) b->click();
    EXPECT_EQ(host.setups, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(host.deletions, QStringList({"maps", "wind"}));
    delete d;
}

TEST_F(OptionsDialogTest, Screenshot) {
    OptionsDialog* d = open();
    d->resize(520, 640);
    // Lets pending layout and resize events run before the grab; the same is done again after
    // scrolling.
    QApplication::processEvents();
    const QImage shot = d->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString::fromStdString(qovtest::outputPath("settings-dialog.png"))));
    // The dialog paints its window colour, not an empty image.
    EXPECT_EQ(shot.pixelColor(2, 2), d->palette().color(QPalette::Window));
    // The lower half: the length entries and the fuel and speed rows.
    QScrollArea* scroll = d->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_TRUE(d->grab().toImage().save(QString::fromStdString(qovtest::outputPath("settings-dialog-lower.png"))));
    delete d;
}

namespace {
// Writes a list of two network maps and loads it. After the header line each map takes three
// lines: key, name and address. The folder has to exist before the file can be opened, and the
// shared source list sees the new file only after reload(), so call this before opening a dialog.
void storeBaseMaps() {
    ASSERT_TRUE(BackgroundMapSources::makeFolder());
    QFile f(BackgroundMapSources::listFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("key,name,url\nsea\nSea Map\nhttp://tiles.example/sea\nland\nLand Map\nhttp://tiles.example/land\n");
    f.close();
    BackgroundMapSources::instance().reload();
}
} // namespace

TEST_F(OptionsDialogTest, BaseMapChoicesRefreshAndVerification) {
    storeBaseMaps();
    AppOptions::instance().setBaseMap(QStringLiteral("land"));
    OptionsDialog* d = open();
    QComboBox* combo = d->baseMapCombo();
    ASSERT_EQ(combo->count(), 4); // offline, two network maps, refresh
    EXPECT_EQ(combo->currentText(), QStringLiteral("Land Map"));

    // The refresh entry never stays selected.
    combo->setCurrentIndex(3);
    // Picking index 3 sends the request to the host and puts back the earlier choice, so the
    // refresh entry can never be saved as a base map.
    EXPECT_EQ(combo->currentText(), QStringLiteral("Land Map"));
    EXPECT_EQ(host.refreshes, 1);

    // The stored map needs no verification; another network map does, and a
    // failed verification keeps the dialog and the settings as they were.
    combo->setCurrentIndex(1);
    d->colourSchemeCombo()->setCurrentIndex(1);
    host.verifyFails = true;
    QPointer<OptionsDialog> guard(d);
    // Goes through the save button's handler, as this is the path that asks the host to verify.
    // The colour change made alongside must wait for the verdict too: when it is negative, neither
    // the map nor the colour is stored.
    d->onSaveClicked();
    EXPECT_EQ(host.verified, QStringList{QStringLiteral("sea http://tiles.example/sea")});
    EXPECT_EQ(AppOptions::instance().baseMap(), QStringLiteral("land"));
    EXPECT_EQ(AppOptions::instance().colourScheme(), 0u);
    ASSERT_FALSE(guard.isNull());
    host.verifyFails = false;
    d->onSaveClicked();
    EXPECT_EQ(AppOptions::instance().baseMap(), QStringLiteral("sea"));
    // Map and colour scheme both changed, and the failed attempt asked for nothing, so a single
    // restart is counted over the two saves.
    EXPECT_EQ(host.restarts, 1);

    // Offline applies at once.
    host = RecordingHost();
    d = open();
    d->baseMapCombo()->setCurrentIndex(0);
    // Index 0 is the offline map. It has no address to check, so the choice is stored under the id
    // "basemap" without a call to the host's verification.
    d->onSaveClicked();
    EXPECT_TRUE(host.verified.isEmpty());
    EXPECT_EQ(AppOptions::instance().baseMap(), QStringLiteral("basemap"));
}
