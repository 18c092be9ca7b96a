/*
 * Drives the object query dialog with fake features and checks its rows, icons, wrapping, clicks
 * and lifetime. A test wraps its features in a result, opens the dialog on the fixture's window
 * and reads the list widget back, in places also the pixels of a grabbed picture. Station clicks
 * land in a recorder that the fixture puts in place of the static station opener. Closing only
 * schedules the dialog's deletion, so tests run the deferred deletes before they check that it is
 * gone.
 */
#include "app/objquery/object_query_dialog.hpp"

#include "app/objquery/feature_icon.hpp"

#include "app/core/app_options.hpp"
#include "app/core/display_text.hpp"
#include "engine/chart/nearby_search.hpp"
#include "engine/util/image_convert.hpp"
#include "tests/app/objquery/fake_feature.hpp"
#include "tests/support/png_dump.hpp"
#include "tests/support/window_pixels.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSizeGrip>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using qovtest::FakeFeature;
namespace oq = qov::objquery;

namespace {

const QString kAssets = QStringLiteral(QOV_ASSETS_DIR);

// Keeps the features in the order given, which is the order the tests expect of the rows.
std::shared_ptr<navgl::FeaturesAtPoint> resultOf(std::vector<std::shared_ptr<const navgl::NearbyFeature>> features) {
    auto result = std::make_shared<navgl::FeaturesAtPoint>();
    result->features = std::move(features);
    return result;
}

std::shared_ptr<const navgl::NearbyFeature> fake(FakeFeature f) { return std::make_shared<FakeFeature>(std::move(f)); }

// The search's order with tides on: the station hits in front of the chart
// hits (the last station found first), then points and lines, then areas.
std::shared_ptr<navgl::FeaturesAtPoint> harbourResult() {
    // The click tests rely on these positions: rows 0 and 1 are stations, row 2 is the sounding
    // and row 3 the depth area.
    return resultOf({
        fake(FakeFeature("CURRSTN", {{"tstnid", "ACT1234"}, {"tstnname", "Harbour Mouth"}})),
        fake(FakeFeature("TIDESTN", {{"tstnid", "9414290"}, {"tstnname", "Dover"}})),
        fake(FakeFeature("SOUNDG", {{"real0", "12.5"}})),
        fake(FakeFeature("DEPARE", {{"real0", "5"}, {"real1", "10"}}, 2).colour(0xFF9CC8F0u)),
    });
}

// Holds the parent window and the record of opened stations. It sets the shared options and the
// static opener before each test, so no test depends on what an earlier one left there.
class ObjectQueryDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The options are one shared instance. With this unit and no offset, a charted 12.5 is
        // expected to read "12.50 m".
        qov::AppOptions::instance().setDepthUnit(1);
        qov::AppOptions::instance().setDepthOffset(0.0f);
        // Odd sizes on purpose: 70 % of 1001 is 700.7 and 50 % of 601 is 300.5, so a minimum size
        // of 700 x 300 proves truncation, where rounding up would give 701 x 301.
        window.resize(1001, 601);
        window.show();
        opened.clear();
        saved = oq::ObjectQueryDetailsDialogImpl::stationOpener;
        // The lambda captures this fixture, so it must not stay in the static member once the test
        // has ended; TearDown puts the saved opener back.
        oq::ObjectQueryDetailsDialogImpl::stationOpener = [this](QWidget* parent, const QString& id) {
            opened.push_back({parent, id});
        };
    }
    void TearDown() override { oq::ObjectQueryDetailsDialogImpl::stationOpener = saved; }

    // The returned pointer dangles once the dialog is closed and the deferred deletes have run.
    // Tests that look at the dialog after that keep it in a QPointer, which turns null by itself.
    oq::ObjectQueryDetailsDialogImpl* open(std::shared_ptr<const navgl::FeaturesAtPoint> result) {
        auto* dialog = oq::createObjectQueryDetailsDialog(&window, std::move(result), kAssets);
        dialog->show();
        return dialog;
    }
    // Lets deleteLater run.
    static void runDeletes() {
        // Deferred deletes are asked for by type, because processEvents() alone does not carry
        // them out when called outside a running event loop, as here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    static void click(QListWidget* list, int row) {
        QListWidgetItem* item = list->item(row);
        ASSERT_NE(item, nullptr);
        // Emits the signal itself, so the connected handler runs before this returns, whatever the
        // row's place on the screen. A missing row fails the assertion above and leaves only this
        // helper, not the calling test.
        emit list->itemClicked(item);
    }

    struct Opened {
        QWidget* parent;
        QString id;
    };
    QWidget window;
    std::vector<Opened> opened;
    oq::ObjectQueryDetailsDialogImpl::StationOpener saved;
};

} // namespace

TEST_F(ObjectQueryDialogTest, WindowTitleSizeAndBehaviour) {
    // Calls the factory directly, since open() would show the dialog and hide the fact that it
    // starts out invisible.
    QPointer<oq::ObjectQueryDetailsDialogImpl> dialog = oq::createObjectQueryDetailsDialog(&window, harbourResult(), kAssets);
    EXPECT_FALSE(dialog->isVisible()); // the caller shows it
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_EQ(dialog->windowTitle(), "Object Query Details");
    EXPECT_EQ(dialog->minimumSize(), QSize(700, 300)); // 70 % x 50 %, truncated
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(dialog->isSizeGripEnabled());
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
    // The dialog was never shown or closed, so delete-on-close has not come into play and the test
    // deletes it by hand.
    delete dialog.data();
}

TEST_F(ObjectQueryDialogTest, ListsEveryFeatureInTheResultsOrder) {
    auto* dialog = open(harbourResult());
    QListWidget* list = dialog->listWidget();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->spacing(), 5);
    EXPECT_EQ(list->iconSize(), QSize(32, 32));
    EXPECT_TRUE(list->wordWrap());

    // The stations' names are the chart's, set apart in their lines.
    const QString expected[] = {
        "CURRSTN (" + qov::isolatedText("Harbour Mouth") + ")  [",
        "TIDESTN (" + qov::isolatedText("Dover") + ")  [",
        "SOUNDG (12.50 m)  [Sounding]",
        "DEPARE (5.00 m - 10.00 m)  [Depth area]",
    };
    for (int i = 0; i < 4; ++i) {
        QListWidgetItem* item = list->item(i);
        // Only the start is compared: for the two stations the expected text stops at the opening
        // bracket and leaves the class description open.
        EXPECT_TRUE(item->text().startsWith(expected[i])) << item->text().toStdString();
        // The row's index into the result's features is kept under the user role; a click finds
        // its feature through it.
        EXPECT_EQ(item->data(Qt::UserRole).toInt(), i);
        EXPECT_TRUE(item->font().bold());
        EXPECT_EQ(item->font().weight(), 75);
        EXPECT_EQ(item->font().pointSize(), 12);
        EXPECT_EQ(item->textAlignment(), int(Qt::AlignVCenter));
    }
    // The stations carry their shipped symbols, the depth area a sample of
    // its fill; a sounding without a symbol has none.
    EXPECT_FALSE(list->item(0)->icon().isNull());
    EXPECT_FALSE(list->item(1)->icon().isNull());
    EXPECT_TRUE(list->item(2)->icon().isNull());
    ASSERT_FALSE(list->item(3)->icon().isNull());
    const QImage fill = list->item(3)->icon().pixmap(32, 32).toImage();
    // Samples the middle of the 32 x 32 picture, away from any edge, where the fill must have
    // exactly the feature's colour.
    EXPECT_EQ(fill.pixel(16, 16), 0xFF9CC8F0u);

    QImage shot = navgl::util::convertedOnThisThread(dialog->grab().toImage(), QImage::Format_RGBA8888);
    qovtest::writePng(qovtest::outputPath("object_query_dialog.png"), shot.width(), shot.height(), shot.constBits());
    dialog->close();
    runDeletes();
}

// A chart value of 30000 letters without a blank: the list still wraps each
// entry at its own width (no side-scrolling, the next entry's words on
// lines of the list's width), the long entry over many lines, its letters
// all there.
TEST_F(ObjectQueryDialogTest, AValueWithoutBlanksWrapsAtTheListsWidth) {
    const std::string letters(30000, 'A');
    auto* dialog = open(resultOf({
        fake(FakeFeature("BOYLAT", {{"char0", letters}, {"int0", "99"}})),
        fake(FakeFeature("MORFAC", {{"char0", "North pier, where the ferries from the islands berth at night and "
                                              "the pilots wait for the ships bound up the river"},
                                    {"int1", "3"}})),
    }));
    dialog->resize(800, 500);
    QListWidget* list = dialog->listWidget();
    ASSERT_EQ(list->count(), 2);
    QCoreApplication::processEvents();
    // Forces the layout at the new size now, so that the rectangles measured below are not those
    // from before the resize.
    list->doItemsLayout();
    QCoreApplication::processEvents();
    // Zero-width spaces (U+200B) are taken out before comparing, so invisible break points between
    // the letters are allowed but no letter may be lost or changed.
    EXPECT_EQ(list->item(0)->text().remove(QChar(0x200B)),
              "BOYLAT (" + qov::isolatedText(QString::fromStdString(letters)) + ")  [Buoy, lateral]");
    const int width = list->viewport()->width();
    // A scroll bar maximum of 0 means there is nothing to scroll to sideways.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    const QRect longEntry = list->visualItemRect(list->item(0));
    const QRect nextEntry = list->visualItemRect(list->item(1));
    EXPECT_LE(longEntry.width(), width);
    EXPECT_LE(nextEntry.width(), width);
    // More than 100 line heights for 30000 letters means fewer than 300 letters on an average
    // line.
    EXPECT_GT(longEntry.height(), 100 * QFontMetrics(list->item(0)->font()).height()) << "30000 letters on many lines";
    EXPECT_GT(nextEntry.height(), QFontMetrics(list->item(1)->font()).height()) << "wrapped at the list's width";

    // What shows: the long entry's letters reach both sides of the list near
    // its top; the next entry's first line is text on the list's white.
    list->scrollToItem(list->item(1));
    QCoreApplication::processEvents();
    const QImage shot = qovtest::rgbaOf(dialog->grab().toImage());
    qovtest::savePng(shot, "object_query_dialog_long_value.png");
    // Item rectangles are relative to the list's viewport, while the picture shows the whole
    // dialog, so the rectangle is moved into the dialog's coordinates.
    const QRect next = list->visualItemRect(list->item(1)).translated(list->viewport()->mapTo(dialog, QPoint()));
    int dark = 0;
    // Looks at one line height from the entry's top and counts pixels of a grey value below 96,
    // which dark text reaches and the white ground (255) does not. The bounds also stop at the
    // picture's edge.
    for (int y = next.top(); y < next.top() + QFontMetrics(list->item(1)->font()).height() && y < shot.height(); ++y)
        for (int x = next.left(); x < next.left() + width && x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 96;
    EXPECT_GT(dark, 100) << "the next entry's first line is in view";
    dialog->close();
    runDeletes();
}

// The icons drawn in code are drawn for the screen the dialog is on: as
// many device pixels as it shows them on, a line's edges as sharp as the
// screen's pixels allow. (Run once more on a screen of scale 2.)
TEST_F(ObjectQueryDialogTest, IconsAreDrawnForTheDialogsScreen) {
    constexpr uint32_t red = 0xFFFF0000u;
    auto* dialog = open(resultOf({
        fake(FakeFeature("CBLSUB", {}, 1).colour(red)),
        fake(FakeFeature("DEPARE", {{"real0", "5"}, {"real1", "10"}}, 2).colour(0xFF9CC8F0u)),
        fake(FakeFeature("TIDESTN", {{"tstnid", "9414290"}, {"tstnname", "Dover"}})),
    }));
    dialog->resize(720, 320);
    QListWidget* list = dialog->listWidget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    const qreal ratio = dialog->devicePixelRatioF();
    // The icon's size in device pixels: 32 x 32 at ratio 1, 64 x 64 at ratio 2.
    const QSize drawn = QSize(32, 32) * ratio;
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        // A single available size shows that the icon holds one picture, drawn for this screen,
        // and not a set to choose from.
        const QList<QSize> sizes = list->item(row)->icon().availableSizes();
        ASSERT_EQ(sizes.size(), 1);
        EXPECT_EQ(sizes.first(), drawn);
    }
    // The station's symbol is the file's own picture at any scale.
    QIcon file;
    bool made = false;
    // Loads the symbol straight from the assets as the reference for the station's row.
    oq::loadNamedIcon(kAssets, "tide", file, made);
    ASSERT_TRUE(made);
    EXPECT_EQ(list->item(2)->icon().availableSizes(), file.availableSizes());

    const QImage shot = navgl::util::convertedOnThisThread(dialog->grab().toImage(), QImage::Format_ARGB32);
    qovtest::savePng(shot, ratio > 1 ? "object_query_icons_scale_2.png" : "object_query_icons_scale_1.png");
    // The grab must be in device pixels, 1440 x 640 at ratio 2, or the row arithmetic below would
    // look in the wrong place.
    ASSERT_EQ(shot.size(), dialog->size() * ratio);
    // The line's rows in the first entry: whole red over 2 logical rows, no
    // row blended with the white behind (a picture of scale 1 magnified
    // would blend one on each side).
    const QRect entry = list->visualItemRect(list->item(0)).translated(list->viewport()->mapTo(dialog, QPoint()));
    int whole = 0, blended = 0;
    // Turns logical rows into device rows. QRect's bottom() is the last row inside, hence the + 1:
    // an entry from 10 to 49 covers device rows 20 to 99 at ratio 2.
    for (int y = int(entry.top() * ratio); y < int((entry.bottom() + 1) * ratio); ++y) {
        bool rowWhole = false, rowBlended = false;
        // Stays within the first 44 logical pixels, enough for the 32 pixel icon and a margin,
        // instead of scanning the entry's full width.
        for (int x = int(entry.left() * ratio); x < int((entry.left() + 44) * ratio); ++x) {
            const QRgb p = shot.pixel(x, y);
            rowWhole |= p == red;
            // Finds red mixed with white, where green and blue rise together. A half mix (255,
            // 128, 128) passes all three conditions; pure red fails on green being 0, and white or
            // grey fails because red does not exceed green.
            rowBlended |= qRed(p) > qGreen(p) + 32 && qGreen(p) > 40 && std::abs(qGreen(p) - qBlue(p)) < 8;
        }
        whole += rowWhole;
        blended += rowBlended;
    }
    // The line is 2 logical pixels thick, so 2 whole rows are expected at ratio 1 and 4 at ratio
    // 2.
    EXPECT_EQ(whole, qRound(2 * ratio));
    EXPECT_EQ(blended, 0);
    dialog->close();
    runDeletes();
}

TEST_F(ObjectQueryDialogTest, MissingChartDataGivesOneEntryWithoutIcon) {
    auto result = std::make_shared<navgl::FeaturesAtPoint>();
    // The error comes from the search itself, run without chart data, so the test also covers the
    // way the search reports it.
    navgl::FindNearbyFeaturesOnTile("charts").find(nullptr, -1, -1, 0, result.get());
    ASSERT_TRUE(result->error);
    auto* dialog = open(result);
    QListWidget* list = dialog->listWidget();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(),
              "ERRORD (Data from any map source not loaded at this point.)  [ERRORD]");
    EXPECT_TRUE(list->item(0)->icon().isNull());
    dialog->close();
    runDeletes();
}

TEST_F(ObjectQueryDialogTest, EmptyOrNullResultStillOpens) {
    // Two separate cases, a result without features and no result at all; both must give an open
    // dialog with an empty list.
    for (auto result : {std::make_shared<const navgl::FeaturesAtPoint>(), std::shared_ptr<const navgl::FeaturesAtPoint>()}) {
        QPointer<oq::ObjectQueryDetailsDialogImpl> dialog = open(result);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->listWidget()->count(), 0);
        dialog->close();
        runDeletes();
        EXPECT_TRUE(dialog.isNull());
    }
}

TEST_F(ObjectQueryDialogTest, StationClickClosesAndOpensTheStation) {
    // A weak pointer watches the result without keeping it alive.
    std::weak_ptr<const navgl::FeaturesAtPoint> share;
    {
        auto result = harbourResult();
        share = result;
        QPointer<oq::ObjectQueryDetailsDialogImpl> dialog = open(result);
        // Gives up the test's own share, so that the result surviving the dialog would show up as
        // a share still held elsewhere.
        result.reset();
        click(dialog->listWidget(), 1);
        ASSERT_EQ(opened.size(), 1u);
        // The station gets the dialog's parent, not the dialog, which is about to be deleted.
        EXPECT_EQ(opened[0].parent, &window);
        EXPECT_EQ(opened[0].id, "9414290");
        // The click hides the dialog at once, but the object lives on until the deferred deletes
        // run, so it can still be asked here.
        EXPECT_FALSE(dialog->isVisible());
        runDeletes();
        EXPECT_TRUE(dialog.isNull());
    }
    EXPECT_TRUE(share.expired()); // the dialog dropped its share

    QPointer<oq::ObjectQueryDetailsDialogImpl> dialog = open(harbourResult());
    click(dialog->listWidget(), 0);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].id, "ACT1234");
    runDeletes();
}

TEST_F(ObjectQueryDialogTest, OtherEntriesDoNothing) {
    QPointer<oq::ObjectQueryDetailsDialogImpl> dialog = open(harbourResult());
    QListWidget* list = dialog->listWidget();
    click(list, 2); // the sounding
    click(list, 3); // the depth area
    // An entry whose index lies outside the result.
    auto* stray = new QListWidgetItem(QStringLiteral("stray"));
    // The result has indexes 0 to 3, so 9 lies past the end; the entry below tries the other side
    // with -1.
    stray->setData(Qt::UserRole, 9);
    list->addItem(stray);
    emit list->itemClicked(stray);
    auto* negative = new QListWidgetItem(QStringLiteral("negative"));
    negative->setData(Qt::UserRole, -1);
    list->addItem(negative);
    emit list->itemClicked(negative);
    // Runs the deletes before checking, so a close wrongly set off by one of these clicks would
    // show as a null pointer.
    runDeletes();
    EXPECT_TRUE(opened.empty());
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
    runDeletes();
}

TEST_F(ObjectQueryDialogTest, OkClosesAndDestroysAndANewQueryBuildsAFreshList) {
    QPointer<oq::ObjectQueryDetailsDialogImpl> dialog = open(harbourResult());
    auto* box = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->buttons().size(), 1);
    QPushButton* ok = box->button(QDialogButtonBox::Ok);
    ASSERT_NE(ok, nullptr);
    // A real mouse click on the button, so the path from the button through the box to the closing
    // dialog is covered as well.
    QTest::mouseClick(ok, Qt::LeftButton);
    runDeletes();
    EXPECT_TRUE(dialog.isNull());

    // One feature after four: a count of 1 shows that nothing carries over from the earlier query.
    dialog = open(resultOf({fake(FakeFeature("SOUNDG", {{"real0", "3"}}))}));
    ASSERT_EQ(dialog->listWidget()->count(), 1);
    EXPECT_TRUE(dialog->listWidget()->item(0)->text().startsWith("SOUNDG (3.00 m)"));
    // The factory has already filled the list, so this second call must replace the entries;
    // appending would make the count 2.
    dialog->populateList(dialog->listWidget()); // refilling does not add twice
    EXPECT_EQ(dialog->listWidget()->count(), 1);
    dialog->close();
    runDeletes();
}
