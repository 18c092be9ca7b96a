// The waypoint list: rows, the button and context actions, the anchor
// question, and a refilled list after an icon change.

#include "app/trackscreens/track_store_operation_util.hpp"
#include "app/trackscreens/waypoint_list_dialog.hpp"
#include "tests/app/tracks/tracks_ui_fixture.hpp"

#include <QListWidget>
#include <QMenu>
#include <QPointer>

using namespace qov;
using namespace trackui;

namespace {

// Drives a real waypoint list dialog over three known points and checks what it shows, what it
// asks and what it passes to its host. SetUp writes the points to the store, and each test opens
// the dialog through open(), then calls its action methods directly instead of clicking. Message
// boxes are collected by a ModalAnswerer, which has to exist before the action that raises them.
// Results that arrive later are awaited with waitUntil or runPending, and the QPointer members
// tell whether a window has been destroyed.
class WayPointListTest : public TracksUiTest {
protected:
    void SetUp() override {
        TracksUiTest::SetUp();
        entry = store->defaultWayPointCollection();
        points = std::make_shared<PoiCollection>();
        // Latitude comes first here. The order matters, because tests address the points by row: 1
        // is Harbour, 2 is Wreck at 46.3, -2.3.
        points->add(std::make_shared<PoiGeneric>(46.1, -2.1, "North buoy", "default"));
        points->add(std::make_shared<PoiGeneric>(46.2, -2.2, "Harbour", "anchor"));
        points->add(std::make_shared<PoiGeneric>(46.3, -2.3, "Wreck", "dive"));
        store->writeWayPointCollection(entry, points);
        alsoClose = new QDialog(&window);
        alsoClose->show();
    }
    // With stored false the dialog gets a null entry but still the same points, so a test can
    // compare a list that belongs to a stored collection with one that doesn't. The returned raw
    // pointer is good only while the dialog member is not null.
    WayPointsTextListDialog* open(bool stored) {
        auto* d = new WayPointsTextListDialog(&window, alsoClose, &host, points, stored ? entry : nullptr);
        d->show();
        dialog = d;
        return d;
    }
    // A test may already have closed and destroyed a window, so each pointer is checked before
    // use.
    void TearDown() override {
        if (dialog) dialog->close();
        if (alsoClose) alsoClose->close();
        TracksUiTest::TearDown();
    }
    TrackEntrySharedPtr entry;
    PoiCollectionSharedPtr points;
    QPointer<QDialog> alsoClose;
    // Set by open() to the latest dialog; it turns null by itself when that dialog is destroyed,
    // which the tests read as "closed".
    QPointer<WayPointsTextListDialog> dialog;
};

} // namespace

TEST_F(WayPointListTest, RowsCarryNameIconAndIndexAndOnlyAStoredListHasAContextMenu) {
    WayPointsTextListDialog* d = open(true);
    EXPECT_EQ(d->windowTitle(), "Way Points Text List");
    ASSERT_EQ(d->list()->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d->list()->item(i)->text(), points->at(i)->name());
        // 256 is Qt::UserRole: each row carries the index of its point in the collection.
        EXPECT_EQ(d->list()->item(i)->data(256).toInt(), i);
        EXPECT_EQ(d->list()->item(i)->checkState(), Qt::Unchecked);
        EXPECT_FALSE(d->list()->item(i)->icon().isNull());
    }
    EXPECT_EQ(d->list()->contextMenuPolicy(), Qt::CustomContextMenu);
    d->resize(600, 450);
    const QImage shot = screenshot(d, "waypoint_list_dialog.png");
    // Each row shows its icon: the plain red marker where no asset exists.
    const QRect row = d->list()->visualItemRect(d->list()->item(1));
    // visualItemRect answers in viewport coordinates while the screenshot covers the whole dialog,
    // so the row has to be shifted by the viewport's origin.
    const QPoint origin = d->list()->viewport()->mapTo(d, QPoint(0, 0));
    bool red = false;
    for (int x = row.left(); x < row.left() + 60 && !red; ++x) {
        const QColor c = shot.pixelColor(origin.x() + x, origin.y() + row.center().y());
        // The marker's red, 0xd3 0x2f 0x2f or 211, 47, 47, passes these bounds; white, black and
        // grey do not.
        red = c.red() > 180 && c.green() < 90 && c.blue() < 90;
    }
    EXPECT_TRUE(red);
    // The next open() overwrites the dialog member, so TearDown would no longer reach this first
    // dialog.
    d->close();
    EXPECT_NE(open(false)->list()->contextMenuPolicy(), Qt::CustomContextMenu);
}

// The plain marker (no image of the icon name in the assets) is drawn for
// the dialog's screen, in the rows and in the context menu: as many device
// pixels as the screen shows it on. (Run once more on a screen of scale 2.)
TEST_F(WayPointListTest, ThePlainMarkerIsDrawnForTheDialogsScreen) {
    WayPointsTextListDialog* d = open(true);
    runPending();
    ASSERT_NE(d->windowHandle(), nullptr);
    const qreal ratio = d->devicePixelRatioF();
    // 24 logical pixels a side: 24 by 24 at scale 1, 48 by 48 at scale 2.
    const QSize drawn = QSize(24, 24) * ratio;
    std::vector<QIcon> icons;
    for (int i = 0; i < d->list()->count(); ++i) icons.push_back(d->list()->item(i)->icon());
    QMenu* menu = d->buildContextMenu(0);
    // value(0) gives null for an empty menu, where indexing would go out of range.
    QMenu* setIcon = menu->actions().value(0) ? menu->actions().value(0)->menu() : nullptr;
    ASSERT_NE(setIcon, nullptr);
    ASSERT_FALSE(setIcon->actions().isEmpty());
    icons.push_back(setIcon->actions().first()->icon()); // "Default Icon"
    for (const QIcon& icon : icons) {
        // Exactly one size may be on offer, so an icon made for another scale and stretched to fit
        // fails here.
        ASSERT_EQ(icon.availableSizes(), QList<QSize>{drawn});
        const QImage image = icon.pixmap(drawn).toImage().convertToFormat(QImage::Format_ARGB32);
        // The red dot in the middle, its white ring 4 logical pixels in, the
        // corners clear: at the same logical places at either scale.
        EXPECT_EQ(image.pixel(QPoint(12, 12) * ratio), qRgb(0xd3, 0x2f, 0x2f));
        // At scale 2 this reads pixel (8, 24).
        EXPECT_EQ(image.pixel(QPoint(4, 12) * ratio), qRgb(255, 255, 255));
        EXPECT_EQ(qAlpha(image.pixel(QPoint(1, 1) * ratio)), 0);
    }
    delete menu;
    screenshot(d, ratio > 1 ? "waypoint_list_plain_marker_scale_2.png" : "waypoint_list_plain_marker_scale_1.png");
}

TEST_F(WayPointListTest, ButtonsNameTheirActionAfterTwoBlanks) {
    WayPointsTextListDialog* d = open(false);
    // No row is current and none is checked, so each action has nothing to work on.
    d->list()->setCurrentRow(-1);
    struct Case {
        std::function<void()> press;
        const char* word;
    };
    const Case cases[] = {
        {[d] { d->centerMapAtSelected(); }, "  center map on"},
        {[d] { d->setAnchorAtSelected(); }, "  set anchor alarm on"},
        {[d] { d->gotoSelectedWayPoint(); }, "  goto"},
    };
    for (const Case& c : cases) {
        // A new answerer for each pass keeps the count at one box per action.
        ModalAnswerer answer;
        c.press();
        ASSERT_EQ(answer.boxes.size(), 1u) << c.word;
        EXPECT_EQ(answer.boxes[0].title, "No Item Selected");
        EXPECT_EQ(answer.boxes[0].text, QString("No Item Selected. Please select some waypoint to") + c.word);
    }
    // Two checked rows are ambiguous for an action that takes one point, so it must ask again and
    // leave the host alone.
    d->list()->item(0)->setCheckState(Qt::Checked);
    d->list()->item(2)->setCheckState(Qt::Checked);
    ModalAnswerer answer;
    d->centerMapAtSelected();
    ASSERT_EQ(answer.boxes.size(), 1u);
    EXPECT_EQ(answer.boxes[0].text, "Multiple items selected. Please select specific waypoint to  center map on");
    EXPECT_TRUE(host.selectedWaypoints.empty());
}

TEST_F(WayPointListTest, CentringSelectsTheWaypointAndClosesBothWindows) {
    WayPointsTextListDialog* d = open(false);
    // Nothing is checked: the current row alone is enough to choose the point.
    d->list()->setCurrentRow(1);
    d->centerMapAtSelected();
    EXPECT_EQ(host.selectedWaypoints, std::vector<int>({1}));
    // The list dialog is destroyed on closing, but alsoClose is only hidden, so it can still be
    // asked whether it is visible.
    EXPECT_TRUE(waitUntil([&] { return !dialog && !alsoClose->isVisible(); }, 2000));
}

TEST_F(WayPointListTest, DecliningTheAnchorResetLeavesEverythingAsItWas) {
    // With an anchor watch already running, setting the anchor first asks whether to reset it.
    modes.anchorWatch = true;
    WayPointsTextListDialog* d = open(false);
    d->list()->setCurrentRow(2);
    {
        ModalAnswerer answer;
        answer.questionAnswers.push_back(false);
        d->setAnchorAtSelected();
        ASSERT_EQ(answer.boxes.size(), 1u);
        EXPECT_EQ(answer.boxes[0].title, "Reset Anchor Alarm?");
        EXPECT_EQ(answer.boxes[0].text,
                  "Anchor alarm already set. This will reset anchor alarm to new position. Continue?");
    }
    // Lets a close or deletion that was merely queued take effect, so that the checks below would
    // notice it.
    runPending();
    EXPECT_TRUE(host.anchorCalls.empty());
    ASSERT_TRUE(dialog && alsoClose);
    EXPECT_TRUE(dialog->isVisible());

    ModalAnswerer answer;
    answer.questionAnswers.push_back(true);
    d->setAnchorAtSelected();
    ASSERT_EQ(host.anchorCalls.size(), 2u);
    EXPECT_TRUE(std::get<2>(host.anchorCalls[0]));  // stop first
    EXPECT_FALSE(std::get<2>(host.anchorCalls[1])); // then set at the waypoint
    // The host takes longitude first, the reverse of the order the points are built in.
    EXPECT_DOUBLE_EQ(std::get<0>(host.anchorCalls[1]), -2.3);
    EXPECT_DOUBLE_EQ(std::get<1>(host.anchorCalls[1]), 46.3);
    EXPECT_TRUE(waitUntil([&] { return !dialog; }, 2000));
}

TEST_F(WayPointListTest, ContextActionsOverEmptySpaceAndAnIconChange) {
    WayPointsTextListDialog* d = open(true);
    std::vector<std::pair<int, bool>> finishes;
    QObject::connect(d->runner(), &TrackStoreOperationUtil::onOperationFinish,
                     [&finishes](int o, bool s) { finishes.emplace_back(o, s); });
    // Row -1 stands for a click on empty space; the menu still offers the same three actions.
    std::unique_ptr<QMenu> menu(d->buildContextMenu(-1));
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    EXPECT_EQ(texts, QStringList({"Set Icon", "Delete", "Rename"}));

    ModalAnswerer answer;
    d->renameWayPoint(-1); // nothing at all
    runPending();
    EXPECT_TRUE(answer.boxes.empty());
    // Unlike renaming, deleting no row does run an operation, which finishes as failed and shows
    // the only box.
    d->deleteWayPoint(-1);
    ASSERT_TRUE(waitUntil([&] { return !finishes.empty(); }));
    EXPECT_EQ(finishes[0], std::make_pair(8, false));
    ASSERT_EQ(answer.boxes.size(), 1u);
    EXPECT_EQ(answer.boxes[0].title, "Error deleting WayPoint.");

    d->changeWayPointIcon(1, "fish");
    ASSERT_TRUE(waitUntil([&] { return finishes.size() == 2; }));
    EXPECT_EQ(finishes[1], std::make_pair(9, true));
    // The icon name is kept in the point's description: "anchor" becomes "fish".
    EXPECT_EQ(d->collection()->at(1)->description(), "fish");
    // Refilling replaces the rows; appending would give 6.
    EXPECT_EQ(d->list()->count(), 3);
    EXPECT_EQ(host.overlaySelectFirst, std::vector<bool>({false})); // the map does not move
    EXPECT_TRUE(host.centres.empty());
}

TEST_F(WayPointListTest, GotoStartsAssistanceOnTheStraightRouteAndClosesBothWindows) {
    WayPointsTextListDialog* d = open(false);
    std::vector<std::pair<int, bool>> finishes;
    QObject::connect(d->runner(), &TrackStoreOperationUtil::onOperationFinish,
                     [&finishes](int o, bool s) { finishes.emplace_back(o, s); });
    d->list()->setCurrentRow(1);
    ModalAnswerer answer;
    d->gotoSelectedWayPoint(); // no GPS connection here: the fix fails at once
    ASSERT_TRUE(waitUntil([&] { return answer.boxes.size() == 2; }, 5000));
    EXPECT_EQ(answer.boxes[1].title, "Gps Error");
    // The failed fix must leave the dialog open, since its runner is used next.
    ASSERT_TRUE(dialog);
    // The fix as the location getter would give it.
    d->runner()->currentLocationIsAvailable(-2.0, 46.0, 0.0, 0.0, 0, false, QString());
    ASSERT_TRUE(waitUntil([&] { return !finishes.empty(); }));
    // Being the first entry, this also shows that the failed fix reported no finish of its own.
    EXPECT_EQ(finishes[0], std::make_pair(15, true));
    EXPECT_EQ(host.cleared, 1);
    EXPECT_EQ(host.assistanceStarted, 1);
    EXPECT_TRUE(waitUntil([&] { return !dialog && !alsoClose->isVisible(); }, 2000));
}
