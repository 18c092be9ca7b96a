/*
 * Tests the favorite-station list at three levels: the collection in memory, the gzip text file it
 * is saved to, and the worker that loads, adds and deletes. The file tests pack and unpack the
 * text with zlib themselves, so the format is checked apart from the code that saves and loads it.
 * Worker tests mostly go through runOper(), which gathers the result signal into an OperReport.
 * Tests that touch the file first set up a TempStorage, and the steps within such a test build on
 * the file left by the steps before.
 */
#include "app/stations/favorites.hpp"
#include "app/stations/weather_db_paths.hpp"
#include "tests/app/core/temp_storage.hpp"
#include "tests/app/stations/worker_harness.hpp"
#include "tests/support/file_identity.hpp"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

using qov::WeatherDbPaths;

// Longitude comes before latitude. The fixed position reappears as -70.500000000000 and
// 41.250000000000 in the exact text that RoundTripAndFormat expects, so changing it here breaks
// that test.
qov::StationEntrySharedPtr station(const char* id, int type = 0, const char* name = "Name") {
    return qov::makeStationEntry(id, name, -70.5, 41.25, type);
}

// A file that can't be opened gives an empty array, the same as a file with no content. gzread
// returns 0 at the end and a negative number on error, so both end the loop with what was read so
// far.
QByteArray gunzipFile(const QString& path) {
    QByteArray out;
    gzFile f = gzopen(QFile::encodeName(path).constData(), "rb");
    if (!f) return out;
    char buf[4096];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, n);
    gzclose(f);
    return out;
}

// The folder must exist already, since gzopen creates no directories. ASSERT_TRUE needs a void
// function and leaves only this helper, not the calling test.
void writeGzip(const QString& path, const QByteArray& text) {
    gzFile f = gzopen(QFile::encodeName(path).constData(), "wb");
    ASSERT_TRUE(f);
    gzwrite(f, text.constData(), unsigned(text.size()));
    gzclose(f);
}

// Keeps the stored order, so comparisons check order as well as content. A null collection gives
// an empty list, which turns a missing result into a failed comparison instead of a crash.
QStringList ids(const qov::FavoriteStationCollectionSharedPtr& c) {
    QStringList out;
    if (!c) return out;
    for (const auto& s : *c->stations()) out << s->stationId();
    return out;
}

// The starting values mean that no result has arrived. A cancelled run leaves count at 0, while
// err stays false as it would after a success, so count has to be checked to tell the two apart.
struct OperReport {
    int count = 0;
    int oper = -1;
    bool err = false;
    QString text;
    qov::FavoriteStationCollectionSharedPtr collection;
};

OperReport runOper(int oper, const qov::StationEntrySharedPtr& entry, bool cancel = false) {
    // Shared with the lambda, so a result delivered late still writes to live memory.
    auto report = std::make_shared<OperReport>();
    auto* worker = new qov::WeatherDbOper(oper);
    worker->setStationEntry(entry);
    // Cancelling before the run starts makes the outcome independent of timing.
    if (cancel) worker->cancel();
    // With qApp as context and a queued connection, the lambda runs in the application's thread,
    // so the report needs no lock. The result arrives only when that thread handles events, which
    // must happen before the copy is returned below.
    QObject::connect(worker, &qov::WeatherDbOper::weatherDbOperResult, qApp,
                     [report](int op, bool err, const QString& text, qov::FavoriteStationCollectionSharedPtr c) {
                         ++report->count;
                         report->oper = op;
                         report->err = err;
                         report->text = text;
                         report->collection = c;
                     },
                     Qt::QueuedConnection);
    qovtest::runWorker(worker);
    return *report;
}

// Stations are told apart by id alone: "A" of type 2 is refused beside "A" of type 0, and removing
// "A" of type 1 takes out the stored type 0 entry.
TEST(FavoriteCollection, AddRemoveAndDuplicates) {
    auto c = qov::makeFavoriteStationCollection();
    EXPECT_FALSE(c->hasStations());
    // Taken while the collection is empty: if stations() returned a copy, the size check below
    // would see 0 instead of 2.
    auto list = c->stations();
    EXPECT_TRUE(c->addStation(station("A")));
    EXPECT_FALSE(c->addStation(station("A", 2))); // same id, another type
    EXPECT_TRUE(c->addStation(station("B", 1)));
    EXPECT_EQ(2u, list->size()); // the collection's own list
    EXPECT_FALSE(c->removeStation(station("C")));
    EXPECT_EQ(QStringList({"A", "B"}), ids(c));
    EXPECT_TRUE(c->removeStation(station("A", 1)));
    EXPECT_EQ(QStringList({"B"}), ids(c));
}

TEST(FavoritesFile, RoundTripAndFormat) {
    qov::test::TempStorage storage;
    const WeatherDbPaths& p = WeatherDbPaths::instance();
    p.saveFavorites(qov::makeFavoriteStationCollection());
    EXPECT_EQ("0\n", gunzipFile(p.favoritesFilePath()));
    EXPECT_FALSE(p.loadFavorites()->hasStations());

    auto c = qov::makeFavoriteStationCollection();
    // Positions are written with twelve decimals: -122.4651234567891 loses its last digit, and
    // 37.8067 is padded to 37.806700000000.
    c->addStation(qov::makeStationEntry("9414290", "San Francisco", -122.4651234567891, 37.8067, 0));
    c->addStation(station("ACT1", 2, "Active"));
    c->addStation(station("TC_1", 1, "Current"));
    p.saveFavorites(c);
    // After the leading "0" line, a record is a tag, a count line and that many lines: id, name,
    // longitude, latitude and an empty line make 5. The tag carries the catalog type: TS is 0, TC
    // is 1 and AC is 2.
    EXPECT_EQ(QByteArray("0\nTS\n5\n9414290\nSan Francisco\n-122.465123456789\n37.806700000000\n\n"
                         "AC\n5\nACT1\nActive\n-70.500000000000\n41.250000000000\n\n"
                         "TC\n5\nTC_1\nCurrent\n-70.500000000000\n41.250000000000\n\n"),
              gunzipFile(p.favoritesFilePath()));
    auto back = p.loadFavorites();
    EXPECT_EQ(QStringList({"9414290", "ACT1", "TC_1"}), ids(back));
    EXPECT_EQ(2, (*back->stations())[1]->catalogType());
    EXPECT_EQ(1, (*back->stations())[2]->catalogType());
    EXPECT_EQ("San Francisco", (*back->stations())[0]->stationName());
}

TEST(FavoritesFile, DamagedFiles) {
    qov::test::TempStorage storage;
    const WeatherDbPaths& p = WeatherDbPaths::instance();
    ASSERT_TRUE(p.makeMarineWeatherFolder());
    // Damage inside one record costs that record, not its neighbours. The count lets the loader
    // step over the five lines a to e of the unknown tag XX and go on at TS. The cut TC record
    // promises five lines but has two, so just the A before it is kept.
    struct Case {
        const char* name;
        QByteArray text;
        QStringList ids;
    } cases[] = {
        {"unknown tag skipped", "0\nXX\n5\na\nb\nc\nd\ne\nTS\n5\nB\nn\n1\n2\n\n", {"B"}},
        {"cut inside a record", "0\nTS\n5\nA\nn\n1\n2\n\nTC\n5\nB\nn\n", {"A"}},
        {"bad position skipped", "0\nTS\n5\nA\nn\nx\n2\n\nTS\n5\nB\nn\n1\n2\n\n", {"B"}},
        {"duplicate dropped", "0\nTS\n5\nA\nn\n1\n2\n\nAC\n5\nA\nm\n1\n2\n\n", {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeGzip(p.favoritesFilePath(), c.text);
        EXPECT_EQ(c.ids, ids(p.loadFavorites()));
    }
    // Without a readable count there is no telling where the next record starts, so here the load
    // throws instead of skipping.
    writeGzip(p.favoritesFilePath(), "0\nTS\nfive\nA\nn\n1\n2\n\n");
    try {
        p.loadFavorites();
        FAIL() << "a bad count line loads";
    } catch (const qov::QovException& e) {
        EXPECT_EQ("stringToInt parse error:five", e.message());
    }
}

// The steps share one file and must stay in this order: no file yet, then A, then A and B, then B,
// and last B and C.
TEST(FavoritesOperations, LoadAddDelete) {
    qov::test::TempStorage storage;
    const WeatherDbPaths& p = WeatherDbPaths::instance();
    OperReport r = runOper(qov::kFavoriteLoad, nullptr);
    EXPECT_EQ(1, r.count);
    EXPECT_TRUE(r.err);
    EXPECT_EQ("You have not saved any station as favorite.", r.text);

    // Deleting when no file exists is a success with an empty collection, and it creates no file.
    r = runOper(qov::kFavoriteDelete, station("A"));
    EXPECT_FALSE(r.err);
    ASSERT_TRUE(r.collection);
    EXPECT_FALSE(r.collection->hasStations());
    EXPECT_FALSE(p.favoritesFileExists());

    r = runOper(qov::kFavoriteAdd, nullptr);
    EXPECT_TRUE(r.err);
    EXPECT_EQ("Incorrect API Usage: stationEntry not set in addStationAndSave", r.text);

    r = runOper(qov::kFavoriteAdd, station("A"));
    EXPECT_FALSE(r.err);
    EXPECT_EQ(1, r.oper);
    EXPECT_EQ(QStringList({"A"}), ids(r.collection));
    EXPECT_EQ(QString(), r.text) << "an add that adds says nothing but success";
    r = runOper(qov::kFavoriteAdd, station("B", 2));
    EXPECT_EQ(QStringList({"A", "B"}), ids(r.collection));

    // An add of a present station and a delete of an absent one leave the file as it is.
    const qovtest::FileIdentity before = qovtest::fileIdentity(p.favoritesFilePath());
    // Equal bytes would not reveal a rewrite with the same content, so the file's identity is
    // compared as well.
    const QByteArray bytes = gunzipFile(p.favoritesFilePath());
    r = runOper(qov::kFavoriteAdd, station("A", 1));
    EXPECT_FALSE(r.err);
    EXPECT_EQ(QStringList({"A", "B"}), ids(r.collection));
    EXPECT_EQ(QStringLiteral("Name is already one of your favorites."), r.text) << "an add that added nothing says so";
    r = runOper(qov::kFavoriteDelete, station("Z"));
    EXPECT_EQ(QStringList({"A", "B"}), ids(r.collection));
    EXPECT_EQ(before, qovtest::fileIdentity(p.favoritesFilePath())) << "the file is not written again";
    EXPECT_EQ(bytes, gunzipFile(p.favoritesFilePath()));

    r = runOper(qov::kFavoriteDelete, station("A"));
    EXPECT_EQ(QStringList({"B"}), ids(r.collection));
    EXPECT_NE(before, qovtest::fileIdentity(p.favoritesFilePath())) << "a delete that deletes writes the file";
    r = runOper(qov::kFavoriteLoad, nullptr);
    EXPECT_EQ(QStringList({"B"}), ids(r.collection));

    // Cancelled: the station is still added, nothing is reported.
    r = runOper(qov::kFavoriteAdd, station("C"), true);
    EXPECT_EQ(0, r.count);
    EXPECT_EQ(QStringList({"B", "C"}), ids(p.loadFavorites()));
}

// A file whose count line is broken is never rewritten by an operation: the
// stations after the damage are not lost behind the user's back.
TEST(FavoritesOperations, BrokenCountLineIsNotRewritten) {
    qov::test::TempStorage storage;
    const WeatherDbPaths& p = WeatherDbPaths::instance();
    ASSERT_TRUE(p.makeMarineWeatherFolder());
    const QByteArray text = "0\nTS\n5\nA\nn\n1\n2\n\nTS\nbad\nB\nn\n1\n2\n\nTS\n5\nC\nn\n1\n2\n\n";
    writeGzip(p.favoritesFilePath(), text);
    OperReport r = runOper(qov::kFavoriteAdd, station("D"));
    EXPECT_TRUE(r.err);
    EXPECT_EQ("stringToInt parse error:bad", r.text);
    EXPECT_EQ(text, gunzipFile(p.favoritesFilePath()));
    // A stands before the damage, yet the delete must fail too: saving just the records read so
    // far would drop C.
    r = runOper(qov::kFavoriteDelete, station("A"));
    EXPECT_TRUE(r.err);
    EXPECT_EQ(text, gunzipFile(p.favoritesFilePath()));
}

// Many adds at once from separate threads: every station reaches the file.
TEST(FavoritesOperations, ConcurrentAddsLoseNothing) {
    qov::test::TempStorage storage;
    const WeatherDbPaths& p = WeatherDbPaths::instance();
    std::vector<QThread*> threads;
    constexpr int kCount = 8;
    for (int i = 0; i < kCount; ++i) {
        auto* worker = new qov::WeatherDbOper(qov::kFavoriteAdd);
        // The ids S0 to S7 must differ, as a repeated id would not be added and the final size
        // would fall short of 8.
        worker->setStationEntry(station(qPrintable(QStringLiteral("S%1").arg(i))));
        auto* thread = new QThread;
        worker->moveToThread(thread);
        QObject::connect(thread, &QThread::started, worker, &qov::WeatherDbOper::doWork);
        // The QThread object belongs to the test's thread, which blocks in wait() below and
        // handles no events. A queued quit would not be delivered there, so it has to run directly
        // in the worker's thread.
        QObject::connect(worker, &qov::WeatherDbOper::finished, thread, &QThread::quit, Qt::DirectConnection);
        QObject::connect(worker, &qov::WeatherDbOper::finished, worker, &QObject::deleteLater);
        threads.push_back(thread);
    }
    // Starting happens in a loop of its own, after all the setup, so that the adds overlap as much
    // as possible. If two adds read the same file before either saved, the later save would drop
    // the other's station.
    for (QThread* t : threads) t->start();
    for (QThread* t : threads) {
        EXPECT_TRUE(t->wait(20000));
        delete t;
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(size_t(kCount), p.loadFavorites()->stations()->size());
}

} // namespace
