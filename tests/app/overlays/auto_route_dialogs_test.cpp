// The depth settings dialog and the route point chooser of auto-routing, on
// the offscreen platform with the modal boxes answered by the test.

#include "app/core/app_options.hpp"
#include "app/overlays/min_depth_settings.hpp"
#include "app/overlays/route_point_chooser.hpp"
#include "app/dialogs/length_entry.hpp"
#include "app/dialogs/small_widgets.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/trackscreens/track_store_operation_util.hpp"
#include "tests/app/tracks/test_storage_root.hpp"
#include "tests/app/tracks/tracks_ui_fixture.hpp"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

using namespace qov;
using trackui::ModalAnswerer;
using trackui::runFor;
using trackui::runPending;
using trackui::waitUntil;

namespace {

// Gives null when the dialog holds no button box, or when its box lacks that standard button.
QPushButton* dialogButton(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog->findChild<QDialogButtonBox*>();
    return box ? box->button(which) : nullptr;
}

// Each test starts from a draft of 2.7 m, "Use Only Depth" off and depths in metres, because the
// options are one object shared by all tests of the process. A test that needs another unit sets
// it before open().
class MinDepthSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testStorageRoot();
        AppOptions& o = AppOptions::instance();
        o.setBoatDraft(2.7);
        o.setUseOnlyDepth(false);
        o.setDepthUnit(1);
        // Leaves an options file on disk; AnOptionsFileThatCannotBeWrittenIsSaid needs one there,
        // since its QFile::remove must succeed.
        o.save();
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
    }
    void TearDown() override {
        // Null when the dialog has already closed and deleted itself.
        if (dialog) dialog->close();
        window.reset();
        runPending();
    }
    void open() {
        dialog = new MinDepthSettings(window.get());
        // Each emission appends its flag, so comparing the vector with {true} checks the value and
        // also that the signal came exactly once.
        QObject::connect(dialog.data(), &MinDepthSettings::minDepthSettingsSaved,
                         [this](bool changed) { saved.push_back(changed); });
        dialog->show();
    }
    void save() {
        dialogButton(dialog, QDialogButtonBox::Save)->click();
        runPending();
    }

    std::unique_ptr<QWidget> window;
    // Becomes null when the dialog is destroyed, which is how the tests see that closing also
    // deletes it.
    QPointer<MinDepthSettings> dialog;
    std::vector<bool> saved;
};

// Goes through the unit both ways: 10 ft * 0.3048 = 3.048 m is stored, and the reopened dialog
// turns 3.048 m back into 10.
TEST_F(MinDepthSettingsTest, TheDraftIsStoredInMetresAndShownInTheDepthUnit) {
    AppOptions::instance().setDepthUnit(0); // feet
    open();
    EXPECT_EQ(QStringLiteral("Min Depth/Boat Draft"), dialog->windowTitle());
    dialog->draftEntry()->lineEdit()->setText(QStringLiteral("10"));
    save();
    EXPECT_NEAR(3.048, AppOptions::instance().boatDraft(), 1e-6);
    ASSERT_EQ(std::vector<bool>{true}, saved);
    EXPECT_TRUE(waitUntil([this] { return dialog.isNull(); }, 2000)); // closed and deleted
    // Written to the options file at once.
    AppOptions fresh;
    EXPECT_NEAR(3.048, fresh.boatDraft(), 1e-6);

    open();
    EXPECT_DOUBLE_EQ(10.0, dialog->draftEntry()->lineEdit()->text().toDouble());
}

// The signal comes with every successful Save; its flag says whether the draft or the tick differs
// from what was stored. Ticking the box alone is a change, while typing 2.7 over a stored 2.7 is
// none.
TEST_F(MinDepthSettingsTest, OnlyARealChangeAsksForTheRouteAgain) {
    struct Case {
        const char* draft; // null: leave the entry as it is
        bool tick;
        bool changed;
    };
    const std::vector<Case> cases{{nullptr, false, false}, {nullptr, true, true}, {"3.5", false, true},
                                  {"2.7", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draft ? c.draft : "unchanged");
        // The round before may have stored its own values (the third row leaves 3.5), so both
        // options go back to the start before the dialog reads them.
        AppOptions::instance().setBoatDraft(2.7);
        AppOptions::instance().setUseOnlyDepth(false);
        saved.clear();
        open();
        if (c.draft) dialog->draftEntry()->lineEdit()->setText(QString::fromLatin1(c.draft));
        dialog->onlyDepthBox()->setChecked(c.tick);
        save();
        EXPECT_EQ(std::vector<bool>{c.changed}, saved);
        EXPECT_EQ(c.tick, AppOptions::instance().useOnlyDepth());
        // The dialog must be gone before the next round's open() points the member at a new one.
        EXPECT_TRUE(waitUntil([this] { return dialog.isNull(); }, 2000));
    }
}

// A refused draft blocks the whole Save: no option changes, no signal is sent and the dialog stays
// open for a correction.
TEST_F(MinDepthSettingsTest, AnEntryThatIsNoNumberIsRefused) {
    // Text and drafts that cannot be ("-1.5", "0") alike.
    for (const char* text : {"abc", "", "nan", "inf", "-1.5", "0"}) {
        SCOPED_TRACE(text);
        ModalAnswerer answers;
        saved.clear();
        open();
        dialog->draftEntry()->lineEdit()->setText(QString::fromLatin1(text));
        // A valid change beside the bad draft; that useOnlyDepth() is still false afterwards shows
        // that the two settings are stored together or not at all.
        dialog->onlyDepthBox()->setChecked(true);
        save();
        ASSERT_TRUE(waitUntil([&] { return !answers.boxes.empty(); }, 3000));
        EXPECT_EQ(QStringLiteral("Error"), answers.boxes[0].title);
        EXPECT_TRUE(answers.boxes[0].text.startsWith(QStringLiteral("Invalid Boat Draft.")))
            << answers.boxes[0].text.toStdString();
        // Some reason must follow the fixed opening, and it must not be the bare words of a
        // parser.
        EXPECT_GT(answers.boxes[0].text.size(), QStringLiteral("Invalid Boat Draft.").size());
        EXPECT_FALSE(answers.boxes[0].text.contains(QStringLiteral("parse error")));
        // "-1.5" and "0" do parse as numbers, so they fail on their range and get the sentence
        // about a positive number. For the other texts the exact reason is left open.
        if (QString::fromLatin1(text).startsWith(QLatin1Char('-')) || QString::fromLatin1(text) == QLatin1String("0")) {
            EXPECT_EQ(answers.boxes[0].text, QStringLiteral("Invalid Boat Draft. Boat draft must be a positive number."));
        }
        EXPECT_TRUE(saved.empty());
        ASSERT_FALSE(dialog.isNull());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_DOUBLE_EQ(2.7, AppOptions::instance().boatDraft());
        EXPECT_FALSE(AppOptions::instance().useOnlyDepth());
        // A refused dialog does not close by itself, so it is closed here before the next text
        // opens another.
        dialog->close();
        runPending();
    }
}

// An options file that cannot be written (here a folder stands at its path)
// is said in a box, and the dialog stays open: nothing reads as saved.
TEST_F(MinDepthSettingsTest, AnOptionsFileThatCannotBeWrittenIsSaid) {
    const QString path = AppOptions::instance().optionsFilePath();
    // The file has to go first, as mkpath cannot make a folder where a file stands.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    ModalAnswerer answers;
    open();
    dialog->draftEntry()->lineEdit()->setText(QStringLiteral("3.5"));
    save();
    ASSERT_TRUE(waitUntil([&] { return !answers.boxes.empty(); }, 3000));
    EXPECT_EQ(QStringLiteral("Error"), answers.boxes[0].title);
    EXPECT_TRUE(answers.boxes[0].text.startsWith(QStringLiteral("The settings could not be saved. ")))
        << answers.boxes[0].text.toStdString();
    EXPECT_TRUE(saved.empty());
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());

    // Once the file can be written, Save stores it and closes.
    ASSERT_TRUE(QDir(path).removeRecursively());
    save();
    // The failed attempt has not used up the change: going from 2.7 to 3.5 is still reported as
    // true, and exactly once.
    EXPECT_EQ(std::vector<bool>{true}, saved);
    EXPECT_TRUE(waitUntil([this] { return dialog.isNull(); }, 2000));
    AppOptions fresh;
    EXPECT_DOUBLE_EQ(3.5, fresh.boatDraft());
}

// Cancel sends no signal at all, not even one with false, although both entries were edited.
TEST_F(MinDepthSettingsTest, CancelStoresNothing) {
    open();
    dialog->draftEntry()->lineEdit()->setText(QStringLiteral("9"));
    dialog->onlyDepthBox()->setChecked(true);
    dialogButton(dialog, QDialogButtonBox::Cancel)->click();
    EXPECT_TRUE(waitUntil([this] { return dialog.isNull(); }, 2000));
    EXPECT_TRUE(saved.empty());
    EXPECT_DOUBLE_EQ(2.7, AppOptions::instance().boatDraft());
    EXPECT_FALSE(AppOptions::instance().useOnlyDepth());
}

// ----- The point chooser

struct Chosen : PointForRoutingChosen {
    // One tuple per call, in the order of the callback: source, longitude, latitude.
    std::vector<std::tuple<int, double, double>> points;
    void onPointChosen(int source, double longitude, double latitude) override {
        points.emplace_back(source, longitude, latitude);
    }
};

// The track store is a singleton, so SetUp deletes the collections other tests left and empties
// the default one. The chooser then shows its three fixed rows, and a collection made by a test
// becomes row 3.
class RoutePointChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        testStorageRoot();
        FileTrackStore& store = FileTrackStore::instance();
        for (const auto& entry : store.wayPointCollections()) {
            if (!store.isDefaultWayPointCollection(entry)) store.deleteWayPointCollection(entry);
        }
        // The default collection is kept and overwritten with an empty one, not deleted like the
        // others.
        store.saveWayPointCollection(store.defaultWayPointCollection(), std::make_shared<PoiCollection>());
        window = std::make_unique<QWidget>();
        window->resize(1000, 500);
        window->show();
    }
    void TearDown() override {
        if (dialog) dialog->close();
        window.reset();
        runPending();
    }
    void open() {
        // The listener is a member of the fixture, and TearDown closes the dialog before the
        // fixture goes, so the dialog can call it for as long as it is open.
        dialog = showChoosePointForRoutingDialog(window.get(), window.get(), &chosen);
        runPending();
    }
    NavigationControlWidget* nav() const { return dialog->findChild<NavigationControlWidget*>(); }
    // Opening a collection changes the current page, so ask again after each step instead of
    // keeping the list. The result is null when the current page is not a list.
    QListWidget* page() const { return qobject_cast<QListWidget*>(nav()->currentPage()); }
    // Emits the list's own signal instead of playing a mouse click, so the row need not be in
    // view. A failed ASSERT leaves this helper but not the calling test.
    void clickRow(int row) {
        QListWidget* list = page();
        ASSERT_NE(nullptr, list);
        ASSERT_LT(row, list->count());
        emit list->itemClicked(list->item(row));
    }
    // Takes points as latitude, longitude, name, the reverse of the order in which the listener is
    // given a position.
    static PoiCollectionSharedPtr collectionOf(std::vector<std::tuple<double, double, const char*>> points) {
        auto c = std::make_shared<PoiCollection>();
        for (const auto& p : points) {
            c->add(makePoi(PoiType::Generic, std::get<0>(p), std::get<1>(p), QString::fromLatin1(std::get<2>(p)), NAN, QString()));
        }
        return c;
    }

    std::unique_ptr<QWidget> window;
    QPointer<QDialog> dialog;
    Chosen chosen;
};

TEST_F(RoutePointChooserTest, AnEmptyStoreStillOffersThreeRows) {
    open();
    EXPECT_EQ(QStringLiteral("Select Point"), dialog->windowTitle());
    EXPECT_EQ(QSize(600, 300), dialog->minimumSize());
    QListWidget* list = page();
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(3, list->count());
    const QStringList expected{"Choose On Map", "Current Location", "Default Way Points"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(expected[i], list->item(i)->text());
        // Each fixed row carries its own number as user data.
        EXPECT_EQ(i, list->item(i)->data(Qt::UserRole).toInt());
        EXPECT_TRUE(list->item(i)->font().bold());
        EXPECT_EQ(12, list->item(i)->font().pointSize());
    }
}

// Source 0 comes with NaN for both coordinates, meaning that there is no position yet. NaN
// compares unequal to itself, hence isnan and not EXPECT_EQ on the tuple.
TEST_F(RoutePointChooserTest, ChooseOnMapClosesWithNoPosition) {
    open();
    clickRow(0);
    ASSERT_EQ(1u, chosen.points.size());
    EXPECT_EQ(0, std::get<0>(chosen.points[0]));
    EXPECT_TRUE(std::isnan(std::get<1>(chosen.points[0])));
    EXPECT_TRUE(std::isnan(std::get<2>(chosen.points[0])));
    EXPECT_TRUE(waitUntil([this] { return dialog.isNull(); }, 2000));
}

// "Pier end" is stored as latitude 41.25, longitude -70.75 and must arrive as (2, -70.75, 41.25);
// swapped coordinates would show up here.
TEST_F(RoutePointChooserTest, AWaypointOfACollectionIsDeliveredLongitudeFirst) {
    FileTrackStore& store = FileTrackStore::instance();
    auto other = store.createWayPointCollectionEntry(QStringLiteral("Harbour marks"));
    store.saveWayPointCollection(other, collectionOf({{41.5, -70.25, "North buoy"}, {41.25, -70.75, "Pier end"}}));
    open();
    ASSERT_EQ(4, page()->count());
    EXPECT_EQ(QStringLiteral("Harbour marks"), page()->item(3)->text());
    clickRow(3);
    // The collection is loaded by a store job, so its page appears some time after the click.
    ASSERT_TRUE(waitUntil([this] { return nav()->pageCount() == 2; }));
    EXPECT_EQ(QStringLiteral("Harbour marks"), nav()->titleLabel()->text());
    ASSERT_EQ(2, page()->count());
    EXPECT_EQ(QStringLiteral("Pier end"), page()->item(1)->text());
    clickRow(1);
    ASSERT_EQ(1u, chosen.points.size());
    EXPECT_EQ(std::make_tuple(2, -70.75, 41.25), chosen.points[0]);
    EXPECT_TRUE(waitUntil([this] { return dialog.isNull(); }, 2000)); // the whole dialog
}

// The chooser stays on its first page and the listener hears nothing, so the user can pick another
// row.
TEST_F(RoutePointChooserTest, AnEmptyCollectionKeepsThePage) {
    FileTrackStore& store = FileTrackStore::instance();
    store.saveWayPointCollection(store.createWayPointCollectionEntry(QStringLiteral("Nothing yet")),
                                 std::make_shared<PoiCollection>());
    ModalAnswerer answers;
    open();
    ASSERT_EQ(4, page()->count());
    clickRow(3);
    ASSERT_TRUE(waitUntil([&] { return !answers.boxes.empty(); }));
    // The store job refuses an empty collection with its own box.
    EXPECT_EQ(TrackStoreOperationUtil::errorTitle(1), answers.boxes[0].title);
    runFor(100); // and no second one
    EXPECT_EQ(1u, answers.boxes.size());
    EXPECT_EQ(1, nav()->pageCount());
    EXPECT_TRUE(chosen.points.empty());
    EXPECT_FALSE(dialog.isNull());
}

TEST_F(RoutePointChooserTest, CurrentLocationWithoutGpsShowsTheErrorAndStaysOpen) {
    ModalAnswerer answers;
    open();
    clickRow(1);
    ASSERT_TRUE(waitUntil([&] { return !answers.boxes.empty(); }, 5000));
    EXPECT_EQ(QStringLiteral("Gps Error"), answers.boxes[0].title);
    EXPECT_TRUE(chosen.points.empty());
    EXPECT_FALSE(dialog.isNull());
    // The waypoint creator belongs to the owner while the page lives, and
    // goes with the page.
    auto* first = qobject_cast<ChoosePointForRoutingWidget*>(page());
    ASSERT_NE(nullptr, first);
    QPointer<DefaultWayPointCreater> creator = first->wayPointCreator();
    ASSERT_FALSE(creator.isNull());
    EXPECT_EQ(window.get(), creator->parent());
    dialog->close();
    // The creator is a child of the window, so Qt's parent ownership alone would keep it alive
    // after the dialog. Both pointers becoming null shows that it is deleted along with the page.
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull() && creator.isNull(); }, 2000));
}

TEST_F(RoutePointChooserTest, CancelTellsTheListenerNothing) {
    open();
    QPushButton* cancel = nullptr;
    // The button is found by its text, as the dialog gives no accessor for it.
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("Cancel")) cancel = b;
    }
    ASSERT_NE(nullptr, cancel);
    cancel->click();
    EXPECT_TRUE(waitUntil([this] { return dialog.isNull(); }, 2000));
    EXPECT_TRUE(chosen.points.empty());
}

} // namespace
