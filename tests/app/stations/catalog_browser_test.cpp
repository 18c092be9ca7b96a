/*
 * Drives the station catalogue browser from the region tree through key lists and station tables
 * to a prediction page, against a local HTTP server and a temporary storage folder. Clicks are
 * made by calling the pages' slots directly; lists fill later from the event loop, so the tests
 * wait for rows or an error before they compare. The navigation widget keeps the pages on a stack
 * with the tree at its root, and the page count shows whether a click opened something. A derived
 * fixture adds zip archives for the tests in which the catalogue has to be downloaded first.
 */
#include "app/dialogs/small_widgets.hpp"
#include "app/stations/catalog_browser.hpp"
#include "app/stations/prediction_fetch.hpp"
#include "app/stations/prediction_page.hpp"
#include "app/stations/station_owners.hpp"
#include "app/stations/weather_db_paths.hpp"
#include "tests/app/core/temp_storage.hpp"
#include "tests/app/stations/station_test_server.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/png_dump.hpp"
#include "tides/db/reader.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>
#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>

#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

// Lets gtest print strings readably when a comparison fails. It has to stand in the global
// namespace, where QString lives, because gtest finds it by argument-dependent lookup; inside the
// unnamed namespace below it would not be found.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using qov::NavigationControlWidget;
using qov::StationCatalogKeyValue;
using qov::StationEntryListWidget;
using qov::WeatherCountryWidget;
using qov::WeatherDbPaths;
using qovtest::HttpTestServer;

// The macro is a string literal that the build supplies, joined to the path at compile time.
const QString kFixture = QStringLiteral(QOV_TEST_DATA_DIR "/stations/usatidestn");

// Keeps the display order, so a comparison with the result checks the order of the rows as well as
// their text.
QStringList rows(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Looks at direct children only and returns the first match, or null when no row has this text.
QTreeWidgetItem* childNamed(QTreeWidgetItem* parent, const QString& text) {
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text) return parent->child(i);
    return nullptr;
}

// Opens the dialog on its region tree with a prepared storage folder and no catalogue in it. A
// test that wants to read from disk must install one before it opens a catalogue page, since a
// missing root list starts a download.
class CatalogBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(storage.prepared);
        // No offline database: every station's predictions come from the server.
        tidedb::setSharedTideDbPath(std::string());
        // The reset follows the path change so that a reader opened by an earlier test is not kept
        // in use.
        tidedb::resetSharedTideDbReader();
        server.setReplies("/stores/get_marine_station/", {HttpTestServer::Reply::withStatus(503)});
        // The server is put in place before the dialog exists, so no page can send a request
        // elsewhere.
        qovtest::useStationServer(server);
        parent.resize(1000, 800);
        dialog = qov::showTideCurrentNavigationDialog(&parent);
        nav = dialog->navigation();
        // The tree is the root of the page stack. popToRoot() returns to it, so this pointer
        // serves for the whole test.
        tree = qobject_cast<WeatherCountryWidget*>(nav->currentPage());
        ASSERT_NE(nullptr, tree);
    }
    void TearDown() override {
        // The dialog deletes itself on close, but only through a deferred delete event. Sending
        // that event at once destroys the pages while the server and the parent widget still
        // exist. The QPointer turns null if a test has already closed the dialog.
        if (dialog) dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qovtest::resetStationServer();
    }

    // Copies fixture files (all when none named) into the USA tide catalogue folder.
    void installCatalogue(const QStringList& names = {}) {
        // QFile::copy creates no folders and refuses to overwrite, so the folder is made first and
        // each file can be installed once per test. The pair (0, 0) is USA and High/Low Tide
        // Predictions, the same one that openUsaTides() opens.
        ASSERT_TRUE(WeatherDbPaths::instance().makeCatalogFolder(0, 0));
        const QString folder = WeatherDbPaths::instance().catalogFolder(0, 0);
        const QStringList files = names.isEmpty() ? QDir(kFixture).entryList(QDir::Files) : names;
        for (const QString& f : files) ASSERT_TRUE(QFile::copy(kFixture + "/" + f, folder + "/" + f)) << f.toStdString();
    }
    void writeCatalogFile(const QString& name, const QByteArray& text) {
        ASSERT_TRUE(WeatherDbPaths::instance().makeCatalogFolder(0, 0));
        // Opening with WriteOnly cuts an existing file to nothing, so a second call with the same
        // name replaces the text.
        QFile f(WeatherDbPaths::instance().catalogFilePath(0, 0, name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Chooses USA, High/Low Tide Predictions in the tree.
    StationCatalogKeyValue* openUsaTides() {
        QTreeWidgetItem* usa = tree->topLevelItem(0);
        QTreeWidgetItem* tides = childNamed(usa, "High/Low Tide Predictions");
        if (!tides) return nullptr;
        tree->countryEntryItemClicked(tides, 0);
        return qobject_cast<StationCatalogKeyValue*>(nav->currentPage());
    }
    // The page's error boxes, caught instead of shown.
    void catchErrors(qov::QWidgetWithProgressDialog* page) {
        page->showError = [this](const QString& title, const QString& text) { errors << title + ": " + text; };
    }

    qov::test::TempStorage storage;
    HttpTestServer server;
    QWidget parent;
    // Guards TearDown against a dialog that has already deleted itself.
    QPointer<qov::TideCurrentNavigationDialog> dialog;
    NavigationControlWidget* nav = nullptr;
    WeatherCountryWidget* tree = nullptr;
    QStringList errors;
};

TEST_F(CatalogBrowser, DialogAndRegionTree) {
    EXPECT_EQ("Tide & Currents", dialog->windowTitle());
    EXPECT_EQ("Tide & Currents", nav->titleLabel()->text());
    EXPECT_EQ(QSize(750, 600), dialog->minimumSize());
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(Qt::WindowModal, dialog->windowModality());
    EXPECT_TRUE(tree->isHeaderHidden());

    struct Row {
        QString region;
        QStringList types;
        bool expanded;
    };
    const QString hl = "High/Low Tide Predictions", tc = "Tidal Current Predictions", ac = "Active Current Stations";
    const std::vector<Row> expected = {
        {"USA", {hl, tc, ac}, true}, {"Canada", {hl, tc}, false},   {"United Kingdom", {hl}, false},
        {"Germany", {hl}, false},    {"Netherlands", {hl}, false},  {"Australia", {hl}, false},
        {"New Zealand", {hl}, false}, {"Norway", {hl}, false},
    };
    // Eight regions and the favourites row at the end.
    ASSERT_EQ(static_cast<int>(expected.size()) + 1, tree->topLevelItemCount());
    // Runs on across the regions instead of starting again at each one, because the number stored
    // in a catalogue row is its place in catalogEntries(). USA takes 0 to 2, Canada 3 and 4, and
    // Germany's single row gets 6.
    int index = 0;
    for (size_t r = 0; r < expected.size(); ++r) {
        QTreeWidgetItem* item = tree->topLevelItem(static_cast<int>(r));
        SCOPED_TRACE(expected[r].region.toStdString());
        EXPECT_EQ(expected[r].region, item->text(0));
        EXPECT_EQ(-1, item->data(0, Qt::UserRole).toInt());
        EXPECT_EQ(75, item->font(0).weight());
        EXPECT_EQ(expected[r].expanded, item->isExpanded());
        QStringList types;
        for (int c = 0; c < item->childCount(); ++c) {
            types << item->child(c)->text(0);
            // Each catalogue row points at its own (region, type) pair.
            const int entry = item->child(c)->data(0, Qt::UserRole).toInt();
            EXPECT_EQ(index++, entry);
        }
        EXPECT_EQ(expected[r].types, types);
    }
    // Region numbers do not follow the order on screen. Germany's row holds 6, and entry 6 is {7,
    // 0}: region 7, type 0. A region moved in the tree must keep its pair, or its row would open
    // another region's catalogue.
    const std::vector<std::pair<int, int>> pairs = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {3, 0},
                                                    {7, 0}, {4, 0}, {24, 0}, {2, 0}, {23, 0}};
    EXPECT_EQ(pairs, tree->catalogEntries());
    QTreeWidgetItem* favorites = tree->topLevelItem(tree->topLevelItemCount() - 1);
    EXPECT_EQ("View Favorite Stations", favorites->text(0));
    // Rows that are not catalogues carry negative numbers, which cannot be mistaken for an index
    // into the entries: -1 for a region, -200 for the favourites.
    EXPECT_EQ(-200, favorites->data(0, Qt::UserRole).toInt());
    EXPECT_EQ(75, favorites->font(0).weight());

    // The tree as the user first sees it, saved for a look.
    dialog->resize(480, 640);
    qovtest::runPending();
    const QString png = QString::fromStdString(qovtest::outputPath("catalog_browser_tree.png"));
    QDir().mkpath(QFileInfo(png).absolutePath());
    EXPECT_TRUE(dialog->grab().save(png)) << png.toStdString();

    // A region row toggles open and closed and opens no page.
    QTreeWidgetItem* canada = tree->topLevelItem(1);
    // Canada starts closed and USA open, so the clicks cover both directions. The page count of 1
    // afterwards means that only the tree is on the stack.
    tree->countryEntryItemClicked(canada, 0);
    EXPECT_TRUE(canada->isExpanded());
    tree->countryEntryItemClicked(tree->topLevelItem(0), 0);
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
    tree->countryEntryItemClicked(canada, 0);
    EXPECT_FALSE(canada->isExpanded());
    EXPECT_EQ(1, nav->pageCount());

    // The favourites row opens the favourites list, which says that none
    // was added yet.
    QString said;
    // The click on the favourites row does not return until the message box is closed, so the
    // answer has to be set up first. The box runs its own event loop, in which this timer goes on
    // firing every 10 ms until the box is visible; the cast skips modal widgets of other kinds.
    // The text is copied before the box closes.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        answer.stop();
        said = box->text();
        box->close();
    });
    answer.start(10);
    tree->countryEntryItemClicked(favorites, 0);
    EXPECT_EQ(said, QStringLiteral("You have not added any favorites."));
    ASSERT_EQ(2, nav->pageCount());
    EXPECT_EQ("Favorite Stations", nav->titleLabel()->text());
    EXPECT_NE(nullptr, qobject_cast<StationEntryListWidget*>(nav->currentPage()));
}

TEST_F(CatalogBrowser, BrowsesDownToAStationAndOpensIt) {
    installCatalogue();
    StationCatalogKeyValue* top = openUsaTides();
    ASSERT_NE(nullptr, top);
    EXPECT_EQ("USA High/Low Tide Predictions", nav->titleLabel()->text());
    ASSERT_NE(nullptr, top->topRefreshButton());
    ASSERT_NE(nullptr, top->bottomRefreshButton());
    // The page opens empty and its rows arrive from the event loop, so reading the list right
    // after the click would find nothing.
    qovtest::waitFor([&] { return top->list()->count() > 0; });
    EXPECT_EQ(QStringList({"West Coast", "East Coast"}), rows(top->list()));
    // Filled once: the top "Refresh" goes, the bottom one stays.
    EXPECT_TRUE(top->topRefreshButton()->isHidden());
    EXPECT_FALSE(top->bottomRefreshButton()->isHidden());

    // A key that is not a station table opens a further list, titled by the row.
    top->keyValueItemClicked(top->list()->item(0));
    auto* west = qobject_cast<StationCatalogKeyValue*>(nav->currentPage());
    ASSERT_NE(nullptr, west);
    EXPECT_EQ("West Coast", nav->titleLabel()->text());
    // Only the root list of a catalogue offers a refresh; the lists below it have neither button.
    EXPECT_EQ(nullptr, west->topRefreshButton());
    EXPECT_EQ(nullptr, west->bottomRefreshButton());
    qovtest::waitFor([&] { return west->list()->count() > 0; });
    EXPECT_EQ(QStringList({"California"}), rows(west->list()));

    // A ".stn" key opens the station table.
    west->keyValueItemClicked(west->list()->item(0));
    auto* table = qobject_cast<StationEntryListWidget*>(nav->currentPage());
    ASSERT_NE(nullptr, table);
    EXPECT_EQ("California", nav->titleLabel()->text());
    qovtest::waitFor([&] { return table->list()->count() > 0; });
    ASSERT_EQ(QStringList({"San Francisco", "Point Reyes"}), rows(table->list()));
    // The stack now holds the tree, the root list, West Coast and California. The prediction page
    // makes it five.
    EXPECT_EQ(4, nav->pageCount());

    // Its station opens the server's predictions page on the same stack.
    table->stationEntryItemClicked(table->list()->item(0));
    ASSERT_EQ(5, nav->pageCount());
    EXPECT_EQ("San Francisco", nav->titleLabel()->text());
    auto* online = qobject_cast<qov::PredictionDataListWidget*>(nav->currentPage());
    ASSERT_NE(nullptr, online);
    ASSERT_NE(nullptr, online->predictionOwner());
    // Popped only after the refused request has answered, so no fetch
    // thread outlives the test.
    bool answered = false;
    // The server answers station requests with 503, so the fetch ends in a message. This callback
    // replaces the box and records that the request is over. It holds a reference to a local
    // variable, so the wait below has to see the answer before the test goes on.
    online->predictionOwner()->prompts.showMessage = [&](const QString&, const QString&, bool) { answered = true; };
    qovtest::waitFor([&] { return answered; });
    EXPECT_TRUE(answered);
    // Lets events still queued behind the answer run while the page exists.
    qovtest::runPending();

    // Home goes back to the tree; the other root row opens a table directly.
    nav->popToRoot();
    EXPECT_EQ(1, nav->pageCount());
    top = openUsaTides();
    ASSERT_NE(nullptr, top);
    qovtest::waitFor([&] { return top->list()->count() == 2; });
    top->keyValueItemClicked(top->list()->item(1));
    table = qobject_cast<StationEntryListWidget*>(nav->currentPage());
    ASSERT_NE(nullptr, table);
    EXPECT_EQ("East Coast", nav->titleLabel()->text());
    qovtest::waitFor([&] { return table->list()->count() > 0; });
    EXPECT_EQ(QStringList({"The Battery"}), rows(table->list()));

    // The browser as the user sees it, saved for a look.
    nav->popToRoot();
    top = openUsaTides();
    ASSERT_NE(nullptr, top);
    qovtest::waitFor([&] { return top->list()->count() == 2; });
    // The layout for the new size is done in the event loop, so pending events have to run before
    // the picture is taken and the row positions are read.
    dialog->resize(480, 640);
    qovtest::runPending();
    const QImage shot = dialog->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const QString png = QString::fromStdString(qovtest::outputPath("catalog_browser.png"));
    QDir().mkpath(QFileInfo(png).absolutePath());
    EXPECT_TRUE(shot.save(png)) << png.toStdString();
    // The first row of the list holds dark text on the list's light ground.
    const QRect firstRow = top->list()->visualItemRect(top->list()->item(0));
    // visualItemRect() counts from the viewport, while the picture covers the dialog, so the
    // corner is mapped first. The mapped point is used directly as a pixel position, which holds
    // for a device pixel ratio of 1.
    const QPoint origin = top->list()->viewport()->mapTo(dialog, firstRow.topLeft());
    QSet<QRgb> colours;
    for (int x = origin.x(); x < origin.x() + firstRow.width(); ++x)
        for (int y = origin.y(); y < origin.y() + firstRow.height(); ++y) colours.insert(shot.pixel(x, y));
    // An evenly filled row would give one colour. Text drawn with smoothed edges adds its own
    // colour and shades in between, so more than two means that something was really drawn.
    EXPECT_GT(colours.size(), 2);
    // The list has two rows; 100 pixels under the first one must lie past the second, on empty
    // ground, where the pixel has to equal the palette's base colour.
    const QPoint below = top->list()->viewport()->mapTo(dialog, QPoint(firstRow.left() + 2, firstRow.bottom() + 100));
    EXPECT_EQ(top->list()->viewport()->palette().color(QPalette::Base).rgb(), shot.pixel(below));
}

TEST_F(CatalogBrowser, ADamagedCatalogueShowsTheLoadErrorAndKeepsTheList) {
    // The archive's root list names files that it lacks.
    installCatalogue({"top.top"});
    StationCatalogKeyValue* top = openUsaTides();
    ASSERT_NE(nullptr, top);
    qovtest::waitFor([&] { return top->list()->count() == 2; });
    top->keyValueItemClicked(top->list()->item(0));
    auto* west = qobject_cast<StationCatalogKeyValue*>(nav->currentPage());
    ASSERT_NE(nullptr, west);
    // The click has only opened the page; the missing file is noticed later in the event loop, so
    // the collector is still in time.
    catchErrors(west);
    qovtest::waitFor([&] { return !errors.isEmpty(); });
    EXPECT_EQ(QStringList({"Error: An error occurred parsing keyval file"}), errors);
    EXPECT_EQ(0, west->list()->count());
    // Back to the root list, whose rows are intact, to try its second entry.
    nav->popPage();

    // Without this the next wait would end at once on the error from the list before.
    errors.clear();
    top->keyValueItemClicked(top->list()->item(1));
    auto* table = qobject_cast<StationEntryListWidget*>(nav->currentPage());
    ASSERT_NE(nullptr, table);
    // The station table gets the same collector, set directly on the page. Its message names the
    // station table, which tells the two load failures apart.
    table->showError = [this](const QString& title, const QString& text) { errors << title + ": " + text; };
    qovtest::waitFor([&] { return !errors.isEmpty(); });
    EXPECT_EQ(QStringList({"Error: An error occurred parsing station table"}), errors);
    EXPECT_EQ(0, table->list()->count());
}

TEST_F(CatalogBrowser, KeysThatLeaveTheCatalogueFolderOpenNothing) {
    // After the heading line, each entry takes two lines: the key, then the text shown. The first
    // three keys are a path through the parent folder, a path into a subfolder and the bare parent
    // folder. All four rows are listed; the key is judged only when its row is clicked.
    writeCatalogFile("top.top", "key,value\n../usatidestn/top.top\nUp\nsub/dir.stn\nSlash\n..\nDots\nok.lst\nFine\n");
    // A list with a heading and no entries is valid, so the last row has a real file to open.
    writeCatalogFile("ok.lst", "key,value\n");
    StationCatalogKeyValue* top = openUsaTides();
    ASSERT_NE(nullptr, top);
    qovtest::waitFor([&] { return top->list()->count() == 4; });
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        top->keyValueItemClicked(top->list()->item(i));
        // Still the tree and the root list: a refused key pushes no page.
        EXPECT_EQ(2, nav->pageCount());
    }
    // The accepted key shows that the refusals above come from the keys and not from a list that
    // opens nothing at all.
    top->keyValueItemClicked(top->list()->item(3));
    EXPECT_EQ(3, nav->pageCount());
    EXPECT_EQ("Fine", nav->titleLabel()->text());
}

// Adds a zip of the fixture catalogue that a test's handler can serve. Nothing is installed on
// disk, so opening the USA tides starts with a download.
class CatalogBrowserDownload : public CatalogBrowser {
protected:
    void SetUp() override {
        CatalogBrowser::SetUp();
        const QString zipPath = storage.dir.filePath("usatidestns.zip");
        QProcess zip;
        // Running zip inside the fixture folder stores bare file names, which then unpack straight
        // into the catalogue folder. The zip program has to be on the path; if it cannot start,
        // the wait below returns false.
        zip.setWorkingDirectory(kFixture);
        zip.start("zip", {"-q", "-X", zipPath, "top.top", "westcoast.lst", "california.stn", "eastcoast.stn"});
        ASSERT_TRUE(zip.waitForFinished(20000));
        ASSERT_EQ(0, zip.exitCode());
        QFile f(zipPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The conversion goes by length, so zero bytes in the archive survive in the string.
        archive = f.readAll().toStdString();
    }
    // An archive holding one root list with the given text.
    std::string archiveWithRoot(const QByteArray& topText) {
        QDir().mkpath(storage.dir.filePath("other"));
        QFile top(storage.dir.filePath("other/top.top"));
        if (!top.open(QIODevice::WriteOnly)) return {};
        top.write(topText);
        // Closing writes out the buffered text; zip is another process and would otherwise read an
        // empty or short file.
        top.close();
        const QString zipPath = storage.dir.filePath("other.zip");
        QProcess zip;
        zip.setWorkingDirectory(storage.dir.filePath("other"));
        zip.start("zip", {"-q", "-X", zipPath, "top.top"});
        if (!zip.waitForFinished(20000) || zip.exitCode() != 0) return {};
        QFile f(zipPath);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll().toStdString();
    }
    std::string archive;
};

TEST_F(CatalogBrowserDownload, AMissingRootListIsDownloadedThenReadFromDisk) {
    std::atomic<int> fetched{0}; // counted on the server thread
    server.setHandler([&](const HttpTestServer::Request& request) -> std::optional<HttpTestServer::Reply> {
        if (request.path != "/stores/get_static_file/") return std::nullopt;
        // Only requests for the static file are counted, so station requests cannot disturb the
        // expected numbers.
        ++fetched;
        return HttpTestServer::Reply::ok(archive);
    });
    StationCatalogKeyValue* top = openUsaTides();
    ASSERT_NE(nullptr, top);
    catchErrors(top);
    // Waiting for rows or an error lets a failed download end the wait at once and show its
    // message below.
    qovtest::waitFor([&] { return top->list()->count() > 0 || !errors.isEmpty(); });
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    EXPECT_EQ(QStringList({"West Coast", "East Coast"}), rows(top->list()));
    EXPECT_EQ(1, fetched.load());
    EXPECT_TRUE(WeatherDbPaths::instance().catalogFileExists(0, 0, "westcoast.lst"));

    // Chosen again, the root list comes from disk.
    nav->popToRoot();
    top = openUsaTides();
    ASSERT_NE(nullptr, top);
    qovtest::waitFor([&] { return top->list()->count() == 2; });
    // Gives a second request the chance to be sent before the count is checked.
    qovtest::runPending();
    EXPECT_EQ(1, fetched.load());

    // "Refresh" downloads again and refills the list.
    top->bottomRefreshButton()->click();
    // The list is already full, so its rows cannot tell when the refresh is done. The progress
    // dialog is hidden before the download starts as well as after it, so the request has to be
    // seen first and the hidden dialog second.
    qovtest::waitFor([&] { return fetched == 2; });
    qovtest::waitFor([&] { return top->progressDialog()->isHidden(); });
    qovtest::runPending();
    EXPECT_EQ(2, fetched.load());
    EXPECT_EQ(QStringList({"West Coast", "East Coast"}), rows(top->list()));
}

TEST_F(CatalogBrowserDownload, ACancelledDownloadIsDroppedAndRefreshStartsAfresh) {
    // Holds nothing but a root list with one entry, "Stale", so its text can be told from the real
    // catalogue wherever it turns up.
    const std::string stale = archiveWithRoot("key,value\nold.lst\nStale\n");
    ASSERT_FALSE(stale.empty());
    std::atomic<int> fetched{0};
    server.setHandler([&](const HttpTestServer::Request& request) -> std::optional<HttpTestServer::Reply> {
        if (request.path != "/stores/get_static_file/") return std::nullopt;
        // The first answer comes late, after the user has cancelled it.
        if (fetched++ == 0) return HttpTestServer::Reply::ok(stale).delay(1500);
        return HttpTestServer::Reply::ok(archive);
    });
    StationCatalogKeyValue* top = openUsaTides();
    ASSERT_NE(nullptr, top);
    catchErrors(top);
    // The cancel must wait until the first request has reached the server. Otherwise the refresh
    // could be the first to arrive and would be given the stale archive.
    qovtest::waitFor([&] { return fetched.load() == 1; });
    ASSERT_TRUE(top->progressDialog()->isVisible());
    // Sends the signal that the dialog's Cancel button sends. The refresh follows at once, while
    // the first answer is still held back for 1500 ms, so two downloads overlap.
    emit top->progressDialog()->canceled();
    top->bottomRefreshButton()->click();
    qovtest::waitFor([&] { return top->list()->count() > 0 || !errors.isEmpty(); });
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    EXPECT_EQ(QStringList({"West Coast", "East Coast"}), rows(top->list()));
    // Long after the late answer, the page and the folder still hold the new catalogue.
    EXPECT_TRUE(qovtest::waitFor([&] { return server.openCount() == 0; }));
    qovtest::runFor(2500); // nothing may come of the late answer within the period
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    EXPECT_EQ(QStringList({"West Coast", "East Coast"}), rows(top->list()));
    EXPECT_FALSE(WeatherDbPaths::instance().catalogFileExists(0, 0, "old.lst"));
    // The stale archive brings a top.top of its own, so unpacking it late would overwrite this
    // file. Reading it from disk catches that even when the list on screen still looks right.
    QFile root(WeatherDbPaths::instance().catalogFilePath(0, 0, "top.top"));
    ASSERT_TRUE(root.open(QIODevice::ReadOnly));
    EXPECT_FALSE(root.readAll().contains("Stale"));
}

TEST_F(CatalogBrowserDownload, AFailedDownloadShowsTheErrorAndKeepsTheTopRefresh) {
    server.setHandler([](const HttpTestServer::Request& request) -> std::optional<HttpTestServer::Reply> {
        if (request.path != "/stores/get_static_file/") return std::nullopt;
        return HttpTestServer::Reply::withStatus(404);
    });
    StationCatalogKeyValue* top = openUsaTides();
    ASSERT_NE(nullptr, top);
    catchErrors(top);
    qovtest::waitFor([&] { return !errors.isEmpty(); });
    ASSERT_EQ(1, errors.size());
    EXPECT_TRUE(errors[0].startsWith("Error: ")) << errors[0].toStdString();
    // "Error: " is 7 characters long, so a longer string proves that the message has some text,
    // whatever its wording.
    EXPECT_GT(errors[0].size(), 7);
    EXPECT_EQ(0, top->list()->count());
    // The top button goes away only once the list has been filled, so after a failure it stays as
    // a way to try again.
    EXPECT_FALSE(top->topRefreshButton()->isHidden());
    EXPECT_FALSE(top->progressDialog()->isVisible());
    // No root list may be left behind, or the next visit would read it from disk instead of
    // downloading.
    EXPECT_FALSE(WeatherDbPaths::instance().catalogFileExists(0, 0, "top.top"));
}

} // namespace
