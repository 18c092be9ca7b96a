/*
 * Drives the station list page and the favourites dialog against real storage, an offline tide
 * database holding Brest alone, and a local server that refuses station requests. Lists load in
 * the background, so the tests start an operation, wait for a visible effect, and only then
 * compare rows or pages. The database path, the shared reader, the server address and the map hook
 * are shared by the whole process, so what a test sets must be undone before the next one.
 */
#include "app/stations/prediction_page.hpp"
#include "app/stations/station_list_page.hpp"
#include "app/stations/station_owners.hpp"
#include "app/stations/tide_graph.hpp"
#include "app/stations/weather_db_paths.hpp"
#include "tests/app/core/temp_storage.hpp"
#include "tests/app/stations/station_test_server.hpp"
#include "tests/support/http_test_server.hpp"
#include "tides/db/reader.hpp"
#include "tools/tidedb_build/db_writer.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include <functional>

// QString lives in the global namespace, and Google Test looks for PrintTo there, so this has to
// stay outside the unnamed namespace to give readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QStringList rows(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// A fatal failure in SetUp skips the test body, but TearDown still runs and restores the shared
// settings.
class StationList : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(storage.prepared);
        // An offline database that knows Brest only.
        QFile json(QStringLiteral(QOV_TEST_DATA_DIR "/tides/brest.json"));
        ASSERT_TRUE(json.open(QIODevice::ReadOnly));
        // The builder returns an error text, so an empty string means the database was written.
        ASSERT_EQ(QString(), tidedbbuild::buildDatabase(json.readAll(), dir.filePath("tides.db")));
        tidedb::setSharedTideDbPath(dir.filePath("tides.db").toStdString());
        // Dropping the shared reader after the path changes makes the next query open the new file
        // and not one left from an earlier test.
        tidedb::resetSharedTideDbReader();
        // Server requests end at once, so no fetch outlives the test.
        server.setReplies("/stores/get_marine_station/", {qovtest::HttpTestServer::Reply::withStatus(503)});
        qovtest::useStationServer(server);
    }
    // Runs before the fixture's members are destroyed, so the reader lets go of the database
    // before its temporary directory is removed.
    void TearDown() override {
        qovtest::resetStationServer();
        tidedb::setSharedTideDbPath(std::string());
        tidedb::resetSharedTideDbReader();
    }
    // Runs one favourites operation through the store worker and waits for it.
    void addFavorite(const qov::StationEntrySharedPtr& s) {
        // The owner and the flag are locals that the callback refers to, so the function must not
        // return before the worker has answered. The message prompt serves as the sign that the
        // operation is over.
        qov::WeatherDbOperUtil owner;
        bool done = false;
        owner.prompts.showMessage = [&](const QString&, const QString&, bool) { done = true; };
        owner.addFavorite(s);
        qovtest::waitFor([&] { return done; });
        // A fatal check leaves only this helper; the calling test goes on.
        ASSERT_TRUE(done);
    }
    qov::test::TempStorage storage;
    QTemporaryDir dir;
    qovtest::HttpTestServer server;
};

TEST_F(StationList, FavoritesDialogListsOpensAndRemovesThroughTheStoreWorker) {
    addFavorite(qov::makeStationEntry("BREST", "Brest", -4.495, 48.383, 0));
    addFavorite(qov::makeStationEntry("9414290", "", -122.465, 37.8067, 0));

    QWidget parent;
    parent.resize(1000, 800);
    QPointer<qov::FavoriteStationsDialog> dialog = qov::showFavoriteStationsDialog(&parent);
    EXPECT_EQ("Favorite Stations", dialog->windowTitle());
    EXPECT_EQ(QSize(900, 720), dialog->minimumSize());
    qov::StationEntryListWidget* page = dialog->favoritesPage();
    ASSERT_NE(nullptr, page);
    // Opening the dialog only starts the load, so the rows must be awaited before they are read or
    // clicked.
    qovtest::waitFor([&] { return page->list()->count() == 2; });
    // A station without a name is listed under its identifier.
    EXPECT_EQ(QStringList({"Brest", "9414290"}), rows(page->list()));

    // Brest is in the offline database: its graph is pushed.
    page->stationEntryItemClicked(page->list()->item(0));
    ASSERT_EQ(2, dialog->pages()->count());
    EXPECT_NE(nullptr, qobject_cast<qov::TideGraphWidget*>(dialog->pages()->currentWidget()));
    dialog->pop();
    // Carries out a deletion queued by pop() now, without waiting for an event loop, so that the
    // page count below is settled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(1, dialog->pages()->count());

    // The other is not: the server page is pushed with its daily request started.
    page->stationEntryItemClicked(page->list()->item(1));
    // The cast gives null for a page of another kind, so it checks which page was pushed as well
    // as giving access to it.
    auto* online = qobject_cast<qov::PredictionDataListWidget*>(dialog->pages()->currentWidget());
    ASSERT_NE(nullptr, online);
    ASSERT_NE(nullptr, online->predictionOwner());
    // The page is closed only after its request has answered (the server
    // refuses it), so no fetch thread outlives the test.
    bool answered = false;
    online->predictionOwner()->prompts.showMessage = [&](const QString&, const QString&, bool) { answered = true; };
    qovtest::waitFor([&] { return answered; });
    EXPECT_TRUE(answered);
    qovtest::runPending();
    dialog->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Edit mode: a click removes the station and the list is refilled.
    page->editButton()->click();
    EXPECT_EQ("Click Station To Remove", page->editButton()->text());
    bool removed = false;
    page->favoritesOwner()->prompts.showMessage = [&](const QString&, const QString&, bool) {};
    QObject::connect(page->favoritesOwner(), &qov::WeatherDbOperUtil::weatherDbOperFinishedSucc,
                     [&](auto) { removed = true; });
    // Row 0 is Brest, so the identifier 9414290 is what must remain. The mode stays on after a
    // removal, ready for the next click.
    page->stationEntryItemClicked(page->list()->item(0));
    qovtest::waitFor([&] { return removed; });
    EXPECT_EQ(QStringList({"9414290"}), rows(page->list()));
    EXPECT_EQ("Click Station To Remove", page->editButton()->text());
    EXPECT_EQ(1, dialog->pages()->count()) << "edit mode opens nothing";

    // The removal is in the file: a fresh load sees one station.
    qov::StationEntryListWidget again(-1, -1, QString(), 1, {});
    again.load();
    qovtest::waitFor([&] { return again.list()->count() == 1; });
    EXPECT_EQ(QStringList({"9414290"}), rows(again.list()));

    // A row index that no longer matches a station does nothing.
    page->editButton()->click();
    EXPECT_EQ("Edit", page->editButton()->text());
    QListWidgetItem stale("gone");
    // An item carries its station's index under this role. One station is left, so 7 is out of
    // range; the click comes outside edit mode, where a valid row would push a page.
    stale.setData(Qt::UserRole, 7);
    page->stationEntryItemClicked(&stale);
    EXPECT_EQ(1, dialog->pages()->count());
    dialog->close();
}

TEST_F(StationList, StationTableModeListsACatalogueFile) {
    const QString folder = qov::WeatherDbPaths::instance().catalogFolder(0, 0);
    // QFile::copy does not create missing folders, so the catalogue folder has to exist first.
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QOV_TEST_DATA_DIR "/stations/usatidestn/california.stn"),
                            folder + "/california.stn"));
    qov::StationEntryListWidget page(0, 0, "california.stn", 0, {});
    EXPECT_EQ(nullptr, page.editButton()) << "no edit mode for a station table";
    page.load();
    qovtest::waitFor([&] { return page.list()->count() > 0; });
    ASSERT_TRUE(page.stationList());
    QStringList expected;
    // Applies the same fallback as the page, name first and identifier if that is empty, so the
    // comparison covers the number and order of rows. The check on the first row then ties the
    // list to a known name.
    for (const auto& s : *page.stationList()) expected << (s->stationName().isEmpty() ? s->stationId() : s->stationName());
    EXPECT_EQ(expected, rows(page.list()));
    EXPECT_EQ("San Francisco", page.list()->item(0)->text());

    // A table that does not load shows the loader's error and lists nothing.
    QStringList errors;
    qov::StationEntryListWidget missing(0, 0, "nothere.stn", 0, {});
    // Replaced before load() so that the error of the background load ends up in the list.
    missing.showError = [&](const QString& t, const QString& x) { errors << t + "|" + x; };
    missing.load();
    qovtest::waitFor([&] { return !errors.isEmpty(); });
    EXPECT_EQ(QStringList({"Error|An error occurred parsing station table"}), errors);
    EXPECT_EQ(0, missing.list()->count());
}

TEST_F(StationList, ViewOnMapHandsTheStationsOverAndClosesOnlyWithStations) {
    std::vector<size_t> handed;
    // The hook is a static member and refers to a local vector, so it is cleared at the end of the
    // test.
    qov::StationEntryListWidget::viewOnMapHook = [&](const qov::StationEntryList& s) { handed.push_back(s->size()); };
    QDialog holder;
    auto* page = new qov::StationEntryListWidget(-1, -1, QString(), 1, {});
    page->setParent(&holder);
    holder.show();
    auto collection = qov::makeFavoriteStationCollection();
    // Hands the page an empty result directly, without the store worker, to put it in a known
    // empty state.
    page->weatherDbOperFinishedSucc(collection);
    page->viewOnMap();
    EXPECT_TRUE(holder.isVisible()) << "an empty list leaves the dialog open";
    addFavorite(qov::makeStationEntry("BREST", "Brest", -4.495, 48.383, 0));
    page->load();
    qovtest::waitFor([&] { return page->list()->count() == 1; });
    page->viewOnMap();
    EXPECT_FALSE(holder.isVisible());
    // The hook is called for the empty list too, hence the 0 before the 1. The extra parentheses
    // keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<size_t>{0, 1}), handed);
    qov::StationEntryListWidget::viewOnMapHook = nullptr;
}

} // namespace
