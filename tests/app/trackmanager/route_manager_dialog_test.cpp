// The route manager: placeholder rows, shown names, selection by directory
// key (also after the store changed underneath), the refusals, and what the
// tabs do with job results.

#include "app/trackscreens/route_manager_dialog.hpp"
#include "app/trackscreens/track_store_operation_util.hpp"
#include "app/trackscreens/waypoint_list_dialog.hpp"
#include "tests/app/tracks/tracks_ui_fixture.hpp"
#include "tests/support/damaged_files.hpp"

#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>

using namespace qov;
using namespace trackui;

namespace {

// Drives the route manager dialog through its tabs and checks the list texts, the tooltips, the
// captured message boxes and the calls recorded by the host. A case usually fills the store, calls
// open(), ticks rows or sets the current row, and then triggers a tab action. Jobs started that
// way report through the runner's onOperationFinish signal, so a case connects to it and runs the
// event loop before it looks at results. Opened dialogs are remembered in the fixture, so that
// TearDown() can close those still alive before the base fixture goes.
class RouteManagerTest : public TracksUiTest {
protected:
    // Returns at once, since show() does not block. The raw pointer is good only until the dialog
    // closes: cases that expect it to close by itself hold a QPointer as well and use only that
    // afterwards.
    RouteManagerDialog* open() {
        auto* d = new RouteManagerDialog(&window, &host);
        d->show();
        dialogs.push_back(d);
        return d;
    }
    // The dialogs were given the fixture's window and host, so they are closed before the base
    // class tears down. A dialog that has already deleted itself reads as null here and is
    // skipped.
    void TearDown() override {
        for (auto& d : dialogs)
            if (d) d->close();
        TracksUiTest::TearDown();
    }
    // Adds ticks only: rows ticked earlier stay ticked and the current row does not move. The rows
    // must exist, as item() gives null for a row out of range.
    static void tick(QListWidget* list, std::initializer_list<int> rows) {
        for (int r : rows) list->item(r)->setCheckState(Qt::Checked);
    }
    // Reads the text as displayed, so one comparison covers order, number of rows and additions
    // such as "(damaged)". A placeholder counts as a row: an empty tab gives one string, not an
    // empty list.
    static QStringList rows(QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    // QPointer turns null when its dialog is destroyed, which a plain pointer would not.
    std::vector<QPointer<RouteManagerDialog>> dialogs;
};

} // namespace

TEST_F(RouteManagerTest, AnEmptyStoreShowsPlaceholdersAndViewAsksForASelection) {
    RouteManagerDialog* d = open();
    EXPECT_EQ(d->windowTitle(), "Route Manager");
    EXPECT_EQ(d->minimumSize(), QSize(600, 450));
    ASSERT_EQ(d->tabWidget()->count(), 3);
    EXPECT_EQ(d->tabWidget()->tabText(0), "Routes");
    EXPECT_EQ(d->tabWidget()->tabText(1), "Tracks");
    EXPECT_EQ(d->tabWidget()->tabText(2), "Way Points");
    EXPECT_EQ(rows(d->tracksTab()->list()), QStringList({"**No recorded tracks on device**"}));
    EXPECT_EQ(rows(d->routesTab()->list()), QStringList({"**No created or imported routes on device**"}));
    // Without flags the user can neither tick nor select the placeholder, so it cannot be taken
    // for an entry.
    EXPECT_EQ(d->tracksTab()->list()->item(0)->flags(), Qt::NoItemFlags);
    EXPECT_EQ(d->wayPointsTab()->list()->count(), 1); // the default collection
    // The page of a tab that is not current is hidden, and its list would be missing from the
    // screenshot.
    d->tabWidget()->setCurrentIndex(1);
    d->resize(800, 600);
    const QImage shot = screenshot(d, "route_manager_empty_tracks.png");
    // The placeholder row is drawn in the list; the list's middle is blank.
    QListWidget* list = d->tracksTab()->list();
    // The rectangle is in viewport coordinates while the screenshot covers the whole dialog, hence
    // the offset from mapTo() that is added to each pixel position below.
    const QRect row = list->visualItemRect(list->item(0));
    const QPoint origin = list->viewport()->mapTo(d, QPoint(0, 0));
    bool textDrawn = false;
    // Looks for a pixel in the first 150 columns of the row that differs from a background pixel
    // 100 below the row. Both loop conditions test textDrawn, so the first difference ends the
    // scan. The reference pixel must lie inside the list, which the dialog's height of 600 leaves
    // room for.
    for (int x = row.left(); x < row.left() + 150 && !textDrawn; ++x)
        for (int y = row.top(); y < row.bottom() && !textDrawn; ++y)
            textDrawn = shot.pixel(origin.x() + x, origin.y() + y) != shot.pixel(origin.x() + 2, origin.y() + row.bottom() + 100);
    EXPECT_TRUE(textDrawn);

    // Has to exist before the action, because it records the box while the action is raising it.
    ModalAnswerer answer;
    d->tracksTab()->viewAction();
    ASSERT_EQ(answer.boxes.size(), 1u);
    EXPECT_EQ(answer.boxes[0].title, "No Item Selected");
    EXPECT_EQ(answer.boxes[0].text, "No Item Selected. Please select some route / track /waypoint to view");
}

// The limit takes effect at 80 characters, not above it: 79 come back unchanged, while exactly 80
// lose nothing and still gain the dots, which makes 83. A name of 120 also ends up as 83, so the
// dots alone do not prove that something was dropped.
TEST_F(RouteManagerTest, LongNamesAreCutAtEightyCharacters) {
    EXPECT_EQ(RouteMangerTabCommon::shownName(QString(79, 'x')), QString(79, 'x'));
    EXPECT_EQ(RouteMangerTabCommon::shownName(QString(80, 'x')), QString(80, 'x') + "...");
    EXPECT_EQ(RouteMangerTabCommon::shownName(QString(120, 'x')), QString(80, 'x') + "...");
    track(QString(80, 'a'), 2);
    track(QString(79, 'b'), 2);
    RouteManagerDialog* d = open();
    EXPECT_EQ(rows(d->tracksTab()->list()), QStringList({QString(80, 'a') + "...", QString(79, 'b')}));
    d->tabWidget()->setCurrentIndex(1);
    d->resize(800, 600);
    d->tracksTab()->list()->item(1)->setCheckState(Qt::Checked);
    screenshot(d, "route_manager_tracks.png");
    // A shortened row is still a real entry and can be ticked, unlike the placeholder.
    EXPECT_TRUE(d->tracksTab()->list()->item(0)->flags() & Qt::ItemIsUserCheckable);
}

// A track whose segment was cut short is listed, marked damaged, with why
// in its tooltip; the whole one beside it is not marked. The rows are there
// as the dialog opens and the marks follow from the worker that reads the
// segments; a reload drops the marks of the fill before it.
TEST_F(RouteManagerTest, ATrackWithADamagedSegmentIsListedAndMarkedDamaged) {
    auto cut = track("cut", 300);
    track("whole", 300);
    // An entry built from the same path, name and type gives access to the segment files, so that
    // the first one can be damaged on disk.
    const QString segment = FileTrackEntry(cut->path(), cut->name(), cut->type()).segments().at(0);
    QByteArray whole;
    {
        // The intact bytes are kept for mending the segment later. The inner scope closes the file
        // before it is cut.
        QFile f(segment);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        whole = f.readAll();
    }
    ASSERT_FALSE(qovtest::cutFileInHalf(segment).isNull());
    RouteManagerDialog* d = open();
    QListWidget* list = d->tracksTab()->list();
    // Listed before a segment is read: no event has been handled yet.
    EXPECT_EQ(rows(list), QStringList({"cut", "whole"}));
    EXPECT_TRUE(d->tracksTab()->damageMarksOnTheirWay());
    // Connected before the event loop has run, so the signal cannot have been missed.
    qovtest::SignalCounter marked(d->tracksTab(), &RouteMangerTabCommon::damageMarksShown);
    ASSERT_TRUE(marked.wait());
    EXPECT_FALSE(d->tracksTab()->damageMarksOnTheirWay());
    EXPECT_EQ(rows(list), QStringList({"cut (damaged)", "whole"}));
    EXPECT_TRUE(list->item(0)->toolTip().startsWith("Damaged: " + QFileInfo(segment).fileName() + ": "))
        << list->item(0)->toolTip().toStdString();
    EXPECT_TRUE(list->item(1)->toolTip().isEmpty());
    // The mark changes only the displayed text. The row still carries the directory name as its
    // key, so an action on it finds the same entry.
    EXPECT_EQ(list->item(0)->data(RouteMangerTabCommon::kDirKeyRole).toString(), QFileInfo(cut->path()).fileName());
    // The entry keeps its name in the store.
    EXPECT_EQ(trackNames(), QStringList({"cut", "whole"}));
    // Mended, and listed again twice at once: the first fill's marks (if
    // its worker got that far) never reach the rows of the second.
    {
        QFile f(segment);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(whole), whole.size());
    }
    // A fresh counter, since the first one has already counted the marks of the opening fill.
    qovtest::SignalCounter again(d->tracksTab(), &RouteMangerTabCommon::damageMarksShown);
    d->tracksTab()->reloadList();
    d->tracksTab()->reloadList();
    ASSERT_TRUE(again.wait());
    EXPECT_EQ(rows(list), QStringList({"cut", "whole"}));
    EXPECT_TRUE(list->item(0)->toolTip().isEmpty());
    // Handles what is still queued after the first signal. Marks from the superseded fill would
    // show up here as a count of 2 or as a changed row.
    runPending();
    EXPECT_EQ(again.count(), 1);
    EXPECT_EQ(rows(list), QStringList({"cut", "whole"}));
}

TEST_F(RouteManagerTest, SingleEntryActionsRefuseSeveralTickedRows) {
    track("one", 3);
    track("two", 3);
    RouteManagerDialog* d = open();
    TrackListTab* tab = d->tracksTab();
    tick(tab->list(), {0, 1});
    struct Case {
        const char* word;
        std::function<void()> act;
    };
    // The word is also the end of the refusal text, so each action has to name itself in its box.
    const Case cases[] = {
        {"edit", [tab] { tab->editSelectedItem(); }},
        {"follow", [tab] { tab->followRouteAction(); }},
        {"rename", [tab] { tab->renameSelectedItem(); }},
    };
    // Each pass has its own answerer, so exactly one box per action can be required.
    for (const Case& c : cases) {
        ModalAnswerer answer;
        c.act();
        ASSERT_EQ(answer.boxes.size(), 1u) << c.word;
        EXPECT_EQ(answer.boxes[0].title, "Multiple items selected");
        EXPECT_EQ(answer.boxes[0].text,
                  QString("Multiple items selected. Please select specific route/tracks/waypoints to ") + c.word);
    }
    // With nothing ticked the highlighted row is used.
    for (int i = 0; i < 2; ++i) tab->list()->item(i)->setCheckState(Qt::Unchecked);
    // The second row is used so that falling back to the first one would be noticed.
    tab->list()->setCurrentRow(1);
    std::vector<TrackEntrySharedPtr> out;
    ModalAnswerer answer;
    ASSERT_TRUE(tab->selectedEntries(out, "edit", false));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->name(), "two");
}

// Ticks are resolved by directory key, not by row number. After A is deleted and D added, the list
// still shows A, B, C while the store holds B, C, D. Rows 1 and 2 taken as store positions would
// delete C and D; by key they delete B and C, and D is left.
TEST_F(RouteManagerTest, DeleteHitsOnlyTheTickedEntriesAfterTheStoreChangedUnderneath) {
    auto a = track("A", 3);
    track("B", 3);
    track("C", 3);
    RouteManagerDialog* d = open();
    TrackListTab* tab = d->tracksTab();
    ASSERT_EQ(rows(tab->list()), QStringList({"A", "B", "C"}));
    // A synchronisation (or a partial failure) changes the store without a reload.
    store->deleteEntry(a);
    track("D", 3);
    ASSERT_EQ(trackNames(), QStringList({"B", "C", "D"}));
    tick(tab->list(), {1, 2}); // B and C as the user sees them
    ModalAnswerer answer;
    std::vector<std::pair<int, bool>> finishes;
    tab->deleteSelectedItems();
    // Connected after the job was started: its end is delivered through the event loop, which
    // waitUntil() runs below.
    QObject::connect(tab->runner(), &TrackStoreOperationUtil::onOperationFinish,
                     [&finishes](int o, bool s) { finishes.emplace_back(o, s); });
    ASSERT_TRUE(waitUntil([&] { return !finishes.empty(); }));
    // 10 is the code of the delete job.
    EXPECT_EQ(finishes[0], std::make_pair(10, true));
    EXPECT_EQ(trackNames(), QStringList({"D"}));
    EXPECT_EQ(rows(tab->list()), QStringList({"D"})); // reloaded after the delete

    // A ticked row whose entry has gone selects nothing.
    auto gone = store->tracks()[0];
    store->deleteEntry(gone);
    tick(tab->list(), {0});
    std::vector<TrackEntrySharedPtr> out;
    EXPECT_FALSE(tab->selectedEntries(out, "delete", true));
    // The last box is read because this answerer has been recording since before the delete.
    EXPECT_EQ(answer.boxes.back().title, "No Item Selected");
}

TEST_F(RouteManagerTest, ViewShowsTheTracksAndPlayOnEmptyTracksKeepsThePlayFlag) {
    track("empty", 0);
    track("full", 4);
    RouteManagerDialog* d = open();
    // Tells whether the dialog still exists without touching d, which dangles once the dialog has
    // deleted itself.
    QPointer<RouteManagerDialog> alive(d);
    TrackListTab* tab = d->tracksTab();
    std::vector<std::pair<int, bool>> finishes;
    QObject::connect(tab->runner(), &TrackStoreOperationUtil::onOperationFinish,
                     [&finishes](int o, bool s) { finishes.emplace_back(o, s); });
    ModalAnswerer answer;
    tick(tab->list(), {0});
    tab->playAction();
    // The job itself finishes even though the track has no points. The refusal comes from what the
    // tab does with the result, and it leaves the dialog open.
    ASSERT_TRUE(waitUntil([&] { return !finishes.empty(); }));
    runPending();
    ASSERT_EQ(answer.boxes.size(), 1u);
    EXPECT_EQ(answer.boxes[0].title, "Empty Track");
    EXPECT_EQ(answer.boxes[0].text, "All selected track/routes are empty.");
    EXPECT_TRUE(tab->playFlag());
    EXPECT_TRUE(alive);

    // Row 0 is still ticked, so the empty track goes along with the full one. One track with
    // points is enough to reach the map.
    tab->list()->item(1)->setCheckState(Qt::Checked);
    tab->viewAction(); // plays back too: the flag stays set
    // The list holds the ends of both jobs, so the second one is awaited by its size.
    ASSERT_TRUE(waitUntil([&] { return finishes.size() == 2; }));
    runPending();
    ASSERT_EQ(host.centres.size(), 1u);
    EXPECT_NEAR(host.centres[0].first, 46.0, 1e-6);
    EXPECT_NEAR(host.centres[0].second, -2.0, 1e-6);
    EXPECT_EQ(host.trackArrays, 1);
    EXPECT_EQ(host.animations, 1);
    EXPECT_EQ(host.animated.size(), 2u);
    EXPECT_TRUE(waitUntil([&] { return !alive; }, 2000)); // handed over to the map: closed
}

TEST_F(RouteManagerTest, AnImportReloadsRoutesAndWayPointsButNotTracksEvenWhenPartOfItFailed) {
    // Opened before the store is filled, so new entries can appear only through a reload. The new
    // track is there to show that the Tracks tab is left alone.
    RouteManagerDialog* d = open();
    track("new track", 2);
    store->saveNewRoute(*makeEditableRoute(false), "new route");
    auto points = std::make_shared<PoiCollection>();
    points->add(std::make_shared<PoiGeneric>(46.1, -2.1, "p", "default"));
    store->saveWayPointCollection(store->createWayPointCollectionEntry("new points"), points);
    // Another job's end reloads nothing.
    d->onOperationFinish(4, true);
    EXPECT_EQ(d->routesTab()->list()->count(), 1);
    EXPECT_EQ(d->routesTab()->list()->item(0)->text(), "**No created or imported routes on device**");
    // An import that failed keeps what it stored before the failure (the
    // other files of a batch): the lists show it too.
    for (bool succ : {false, true}) {
        // 2 is the import code. The failed pass comes first and so has to bring the new rows in by
        // itself; the second pass shows that reloading again duplicates nothing.
        d->onOperationFinish(2, succ);
        EXPECT_EQ(rows(d->routesTab()->list()), QStringList({"new route"}));
        EXPECT_EQ(d->wayPointsTab()->list()->count(), 2);
        EXPECT_EQ(rows(d->tracksTab()->list()), QStringList({"**No recorded tracks on device**"}));
    }
}

TEST_F(RouteManagerTest, EditAndFollowAreRefusedWhileASessionRuns) {
    track("t", 3);
    RouteManagerDialog* d = open();
    TrackListTab* tab = d->tracksTab();
    // No tick is needed, as the current row serves as the selection.
    tab->list()->setCurrentRow(0);
    ModalAnswerer answer;
    host.editingOn = true;
    tab->editSelectedItem();
    modes.routeAssistance = true;
    tab->followRouteAction();
    // Cleared so that a missing GPS is the only reason left to refuse the next call. That refusal
    // goes through the GPS prompt and not a message box, which is why three refused calls leave
    // two boxes.
    modes.routeAssistance = false;
    modes.gpsMissing = true;
    tab->followRouteAction();
    ASSERT_EQ(answer.boxes.size(), 2u);
    EXPECT_EQ(answer.boxes[0].title, "Route Editing on.");
    EXPECT_EQ(answer.boxes[0].text,
              "A route editing session is already on. Please end that session before starting a new one.");
    EXPECT_EQ(answer.boxes[1].title, "Route Assistance on.");
    EXPECT_EQ(answer.boxes[1].text,
              "A route assistance session is already on. Please end that session before starting a new one.");
    EXPECT_EQ(modes.gpsPrompts, 1);
}

TEST_F(RouteManagerTest, MoreMenusListTheirActionsAndSendViaNmeaNamesViewPlay) {
    RouteManagerDialog* d = open();
    // Separators become "-", so the grouping and the separator at the end are compared too.
    auto texts = [](QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions()) out << (a->isSeparator() ? QString("-") : a->text());
        return out;
    };
    std::unique_ptr<QMenu> tracks(d->tracksTab()->buildMoreMenu());
    EXPECT_EQ(texts(tracks.get()), QStringList({"Delete", "Rename", "Re-Share", "Reverse", "-", "Re-Analyze", "-"}));
    std::unique_ptr<QMenu> points(d->wayPointsTab()->buildMoreMenu());
    EXPECT_EQ(texts(points.get()), QStringList({"Delete", "Rename", "Re-Share", "Send via NMEA", "-"}));

    // Nothing ticked, no current row in the Way Points tab.
    d->wayPointsTab()->list()->setCurrentRow(-1);
    ModalAnswerer answer;
    d->wayPointsTab()->sendSelectedItemsViaNmea();
    ASSERT_EQ(answer.boxes.size(), 1u);
    // This text ends in "view / play", whereas the view action's text ends in "view".
    EXPECT_EQ(answer.boxes[0].text, "No Item Selected. Please select some route / track /waypoint to view / play");
}

TEST_F(RouteManagerTest, ViewingACollectionOpensItsWaypointList) {
    auto entry = store->defaultWayPointCollection();
    auto points = std::make_shared<PoiCollection>();
    points->add(std::make_shared<PoiGeneric>(46.1, -2.1, "first", "default"));
    points->add(std::make_shared<PoiGeneric>(46.2, -2.2, "second", "anchor"));
    store->writeWayPointCollection(entry, points);
    RouteManagerDialog* d = open();
    WayPointCollectionsTab* tab = d->wayPointsTab();
    std::vector<std::pair<int, bool>> finishes;
    QObject::connect(tab->runner(), &TrackStoreOperationUtil::onOperationFinish,
                     [&finishes](int o, bool s) { finishes.emplace_back(o, s); });
    tab->list()->setCurrentRow(0);
    tab->viewWayPointsAction();
    ASSERT_TRUE(waitUntil([&] { return !finishes.empty(); }));
    ASSERT_EQ(host.overlaySelectFirst, std::vector<bool>({true}));
    // Searches the children of the manager only, so it also requires the waypoint list to belong
    // to this dialog.
    WayPointsTextListDialog* list = d->findChild<WayPointsTextListDialog*>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->list()->count(), 2);
    EXPECT_TRUE(d->isVisible()); // stays open beneath
}

TEST_F(RouteManagerTest, EditAndFollowHandARouteToTheMainWindow) {
    auto route = makeEditableRoute(false);
    // Points are added with the longitude first, while the host records centres with the latitude
    // first: (-2.5, 46.5) here is checked as (46.5, -2.5) below.
    route->appendPointWithName(-2.0, 46.0, "start");
    route->appendPointWithName(-2.5, 46.5, "end");
    store->saveNewRoute(*route, "passage");
    struct Case {
        const char* action;
        int code;
    };
    const Case cases[] = {{"edit", 3}, {"follow", 12}};
    for (const Case& c : cases) {
        // Each pass needs its own dialog, because a successful handover closes it.
        RouteManagerDialog* d = open();
        QPointer<RouteManagerDialog> alive(d);
        TrackListTab* tab = d->routesTab();
        std::vector<std::pair<int, bool>> finishes;
        QObject::connect(tab->runner(), &TrackStoreOperationUtil::onOperationFinish,
                         [&finishes](int o, bool s) { finishes.emplace_back(o, s); });
        tab->list()->setCurrentRow(0);
        ModalAnswerer answer;
        if (c.code == 3) tab->editSelectedItem();
        else tab->followRouteAction();
        ASSERT_TRUE(waitUntil([&] { return !finishes.empty(); })) << c.action;
        EXPECT_EQ(finishes[0], std::make_pair(c.code, true)) << c.action;
        EXPECT_TRUE(answer.boxes.empty()) << c.action;
        EXPECT_TRUE(waitUntil([&] { return !alive; }, 2000)) << c.action; // handed over: closed
    }
    // The host's counters span both passes: one editing session comes from the first and one
    // assistance session from the second.
    EXPECT_EQ(host.editingStarted, 1);
    EXPECT_FALSE(host.editingCollection);
    ASSERT_EQ(host.centres.size(), 1u); // the route's last point
    EXPECT_NEAR(host.centres[0].first, 46.5, 1e-9);
    EXPECT_NEAR(host.centres[0].second, -2.5, 1e-9);
    EXPECT_EQ(host.assistanceStarted, 1);
}

TEST_F(RouteManagerTest, EachOpeningIsAFreshDialogAndACancelledFileChoiceImportsNothing) {
    RouteManagerBuilder builder(&window, &host);
    QPointer<RouteManagerDialog> first = builder.showRouteManager();
    QPointer<RouteManagerDialog> second = builder.showRouteManager();
    // These dialogs did not come from open(), so they are registered by hand for TearDown() to
    // close.
    dialogs.push_back(first);
    dialogs.push_back(second);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.data(), second.data());
    EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);

    ModalAnswerer answer;
    std::vector<std::pair<int, bool>> finishes;
    QObject::connect(second->importRunner(), &TrackStoreOperationUtil::onOperationFinish,
                     [&finishes](int o, bool s) { finishes.emplace_back(o, s); });
    // No file is chosen, so the call must end after the chooser: no finish signal, and no progress
    // dialog left on screen.
    second->loadGpxKml();
    ASSERT_EQ(answer.boxes.size(), 1u);
    EXPECT_EQ(answer.boxes[0].kind, "file");
    EXPECT_EQ(answer.boxes[0].title, "Open GPX/KML");
    runPending();
    EXPECT_TRUE(finishes.empty());
    EXPECT_FALSE(second->importRunner()->progressDialog()->isVisible());

    first->close();
    // Deletion on close is deferred to the event loop, so the pointer turns null only after events
    // have run.
    EXPECT_TRUE(waitUntil([&] { return !first; }, 2000));
}
