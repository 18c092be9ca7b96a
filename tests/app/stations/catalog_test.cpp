/*
 * Checks the station catalogue from path building up to a full download: how a region and type map
 * to folders, how station tables and key/value lists are read, how records survive writing and
 * reading, and what the downloader and loader workers report. The reading tests call the load
 * functions directly on fixture or temporary files. The worker tests go through loadCatalogFile
 * and CatalogDownload::download, which collect queued signals in a shared report and return it
 * once the worker has run. Tests that use WeatherDbPaths hold a TempStorage for their whole
 * length, because the expected paths lie under its root.
 */
#include "app/core/streams.hpp"
#include "app/stations/catalog_loader.hpp"
#include "app/stations/favorites.hpp"
#include "app/stations/station_entry.hpp"
#include "app/stations/weather_db_paths.hpp"
#include "tests/app/core/temp_storage.hpp"
#include "tests/app/stations/worker_harness.hpp"
#include "tests/app/stations/station_test_server.hpp"
#include "tests/app/stations/zip_fixtures.hpp"
#include "tests/support/http_test_server.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace {

using qov::WeatherDbPaths;
using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;

// QOV_TEST_DATA_DIR has to be defined by the build as a string literal: it is joined to the
// literal next to it at compile time.
QString fixtureFolder() { return QStringLiteral(QOV_TEST_DATA_DIR "/stations/usatidestn"); }

// Makes the parent folder first, then replaces whatever the file held, since WriteOnly truncates.
// The ASSERT returns from this helper alone, so a caller carries on after a failed open with the
// failure recorded.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(StationPaths, FoldersFilesAndKinds) {
    qov::test::TempStorage storage;
    const WeatherDbPaths& p = WeatherDbPaths::instance();
    EXPECT_EQ(storage.root + "/marineweather/", p.marineWeatherFolder());
    EXPECT_EQ(storage.root + "/marineweather/usatidestn/", p.catalogFolder(0, 0));
    EXPECT_EQ(storage.root + "/marineweather/gbrctistn/", p.catalogFolder(3, 2));
    EXPECT_EQ(storage.root + "/marineweather/usatidestn/top.top", p.catalogFilePath(0, 0, "top.top"));
    // Region 5 has no folder, which shows as an empty path and not as an error. Comparing with
    // QString() accepts a null and an empty string alike.
    EXPECT_EQ(QString(), p.catalogFolder(5, 0));
    EXPECT_FALSE(p.makeCatalogFolder(5, 0));
    EXPECT_TRUE(p.makeCatalogFolder(1, 1));
    EXPECT_TRUE(QDir(p.catalogFolder(1, 1)).exists());
    EXPECT_EQ(storage.root + "/marineweather/weacache/9414290.xml", p.predictionCacheFilePath("9414290"));
    EXPECT_EQ(storage.root + "/marineweather/weather.tmp", p.tempPredictionPath());
    EXPECT_EQ(storage.root + "/marineweather/favstns.txt.gz", p.favoritesFilePath());

    // The kind decides which reader a file gets: 1 is a station table, 0 a key/value list, -1 a
    // catalogue type without files. The match on ".stn" is case-sensitive, so "a.STN" counts as a
    // key/value list, and type 3 gives -1 whatever the name is.
    EXPECT_EQ(1, p.catalogFileType(0, "a.stn"));
    EXPECT_EQ(0, p.catalogFileType(0, "a.STN"));
    EXPECT_EQ(0, p.catalogFileType(2, "top.top"));
    EXPECT_EQ(-1, p.catalogFileType(3, "a.stn"));
    EXPECT_TRUE(p.isTopCatalogFile(0, 0, "top.top"));
    EXPECT_FALSE(p.isTopCatalogFile(0, 0, "Top.top"));
    EXPECT_EQ("Tidal Current Predictions", WeatherDbPaths::catalogTypeTitle(1));
    EXPECT_EQ(QString(), WeatherDbPaths::catalogTypeTitle(3));

    // Type 0 stations lose the monthly predictions when the key starts with GB_ or DE_. The prefix
    // has to stand at the start, so X_GB_1 keeps them, and so does GB_0001 under type 1.
    EXPECT_FALSE(WeatherDbPaths::offersMonthlyPredictions("GB_0001", 0));
    EXPECT_FALSE(WeatherDbPaths::offersMonthlyPredictions("DE_7", 0));
    EXPECT_TRUE(WeatherDbPaths::offersMonthlyPredictions("GB_0001", 1));
    EXPECT_TRUE(WeatherDbPaths::offersMonthlyPredictions("X_GB_1", 0));
    EXPECT_TRUE(WeatherDbPaths::offersMonthlyPredictions("", 0));
}

// Keys from downloads, tile attributes and the favourites file become paths
// only when they are plain names.
TEST(StationPaths, UnsafeKeysGiveNoPath) {
    qov::test::TempStorage storage;
    const WeatherDbPaths& p = WeatherDbPaths::instance();
    // "x\n" is here because a pattern ending in "$" can match before a final newline and let such
    // a key through. ".hidden" and ".." cover a leading dot, while "a.b-c" below shows that a dot
    // further in is accepted.
    for (const char* bad : {"", "../x", "a/b", "a\\b", ".hidden", "..", "a b", "x\n", "/abs"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(qov::isSafeStationKey(QString::fromLatin1(bad)));
        EXPECT_EQ(QString(), p.predictionCacheFilePath(QString::fromLatin1(bad)));
        EXPECT_EQ(QString(), p.catalogFilePath(0, 0, QString::fromLatin1(bad)));
        EXPECT_FALSE(p.predictionCacheFileExists(QString::fromLatin1(bad)));
    }
    for (const char* good : {"9414290", "GB_0001", "ACT1234_1", "a.b-c"}) EXPECT_TRUE(qov::isSafeStationKey(good));
}

TEST(StationTables, LoadsRecordsAndSkipsBadOnes) {
    // Both outputs start with the opposite of what success gives, so the checks prove that the
    // call resets them and does not merely leave them alone.
    bool err = true;
    QString text = "x";
    auto list = qov::loadStationTable(fixtureFolder() + "/california.stn", 0, false, &err, &text);
    ASSERT_TRUE(list);
    EXPECT_FALSE(err);
    EXPECT_EQ(QString(""), text);
    ASSERT_EQ(2u, list->size()); // the record with a bad longitude is skipped, CR LF lines read like LF
    EXPECT_EQ("9414290", (*list)[0]->stationId());
    EXPECT_EQ("San Francisco", (*list)[0]->stationName());
    EXPECT_DOUBLE_EQ(-122.465, (*list)[0]->longitude());
    EXPECT_DOUBLE_EQ(37.8067, (*list)[0]->latitude());
    EXPECT_EQ(0, (*list)[0]->catalogType());
    EXPECT_EQ("9415020", (*list)[1]->stationId());

    // A last empty line starts a record that is skipped.
    list = qov::loadStationTable(fixtureFolder() + "/eastcoast.stn", 1, false, &err, &text);
    ASSERT_TRUE(list);
    ASSERT_EQ(1u, list->size());
    EXPECT_EQ(1, (*list)[0]->catalogType());
}

TEST(StationTables, EdgeCases) {
    QTemporaryDir dir;
    // count is the number of stations expected, and no case is an error. The header's column count
    // sets how many lines make a record: in "cut short" four columns take A, B, 1, 2 as one
    // station, and C, D are dropped as incomplete. Three columns leave no line for the latitude,
    // so both records are skipped, and type 3 has no station entry to make.
    struct Case {
        const char* name;
        QByteArray body;
        int type;
        size_t count;
    } cases[] = {
        {"header only", "id,name,lon,lat\n", 0, 0},
        {"three columns", "id,name,lon\nA\nB\n1.0\nC\nD\n2.0\n", 0, 0},
        {"catalogue type 3", "id,name,lon,lat\nA\nB\n1\n2\n", 3, 0},
        {"empty file", "", 0, 0},
        {"cut short", "id,name,lon,lat\nA\nB\n1\n2\nC\nD\n", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("t.stn");
        writeFile(path, c.body);
        bool err = true;
        QString text;
        auto list = qov::loadStationTable(path, c.type, false, &err, &text);
        ASSERT_TRUE(list);
        EXPECT_FALSE(err);
        EXPECT_EQ(c.count, list->size());
    }
    // A missing file differs from an empty one: the list is null and err is set, where the empty
    // file above gave a list of size 0 without an error.
    bool err = false;
    QString text;
    EXPECT_FALSE(qov::loadStationTable(dir.filePath("missing.stn"), 0, false, &err, &text));
    EXPECT_TRUE(err);
    EXPECT_EQ("An error occurred parsing station table", text);
    err = false;
    EXPECT_FALSE(qov::loadKeyValueList(dir.filePath("missing.lst"), false, &err, &text));
    EXPECT_TRUE(err);
    EXPECT_EQ("An error occurred parsing keyval file", text);
}

TEST(KeyValueLists, ReadsPairsWithTheHeadersWidth) {
    bool err = true;
    QString text;
    auto list = qov::loadKeyValueList(fixtureFolder() + "/top.top", false, &err, &text);
    ASSERT_TRUE(list);
    EXPECT_FALSE(err);
    ASSERT_EQ(2u, list->size());
    EXPECT_EQ("westcoast.lst", (*list)[0].first);
    EXPECT_EQ("West Coast", (*list)[0].second);
    list = qov::loadKeyValueList(fixtureFolder() + "/westcoast.lst", false, &err, &text);
    ASSERT_EQ(1u, list->size());
    EXPECT_EQ("California", (*list)[0].second);

    QTemporaryDir dir;
    // A header with one column makes each line a pair of its own: "a" and "b" become two keys.
    // Their values are empty but not null, which the isNull check pins down.
    writeFile(dir.filePath("one"), "key\na\nb\n");
    list = qov::loadKeyValueList(dir.filePath("one"), false, &err, &text);
    ASSERT_EQ(2u, list->size());
    EXPECT_EQ("b", (*list)[1].first);
    EXPECT_EQ(QString(""), (*list)[1].second);
    EXPECT_FALSE((*list)[1].second.isNull());
    // Two columns take two lines for each pair, so a/A is kept and the lone "b" at the end is
    // dropped.
    writeFile(dir.filePath("cut"), "key,value\na\nA\nb\n");
    list = qov::loadKeyValueList(dir.filePath("cut"), false, &err, &text);
    ASSERT_EQ(1u, list->size());
}

TEST(StationRecords, WriteAndReadBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("r.txt");
    auto entry = std::dynamic_pointer_cast<const qov::StationEntryCommon>(
        qov::makeStationEntry("ID_1", "Name, with comma", -1.0 / 3.0, 51.123456789012345, 2));
    ASSERT_TRUE(entry);
    // Types 0 to 2 make an entry in these tests; 3 gives a null pointer, which is why a table
    // loaded with type 3 comes out empty.
    EXPECT_FALSE(qov::makeStationEntry("x", "y", 0, 0, 3));
    {
        qov::FileOutputStream out(path, false);
        out.open("w");
        // The 5 is the record's line count and has to match the one given to readStationRecord.
        // With equal counts the first read uses up the file, and the second one below meets its
        // end.
        entry->writeTo(out, 5);
        out.close();
    }
    qov::FileInputStream in(path, false);
    in.open("r");
    qov::LineReader reader(&in);
    auto back = qov::readStationRecord(reader, 5, 2);
    ASSERT_TRUE(back);
    EXPECT_EQ("ID_1", back->stationId());
    EXPECT_EQ("Name, with comma", back->stationName());
    EXPECT_EQ(2, back->catalogType());
    // Positions are written with twelve decimals, so -1/3 comes back as -0.333333333333 and
    // 51.123456789012345 as 51.123456789012. Comparing with the values passed in would fail.
    EXPECT_DOUBLE_EQ(-0.333333333333, back->longitude());
    EXPECT_DOUBLE_EQ(51.123456789012, back->latitude());
    // An end of data before the record's first line is thrown to the caller, unlike an end in the
    // middle of a record, which the next test shows giving a null entry or a finished one.
    try {
        qov::readStationRecord(reader, 5, 2);
        FAIL() << "no end of file";
    } catch (const qov::EOFException& e) {
        EXPECT_EQ("EOF stream reached.", e.message());
    }
}

// A stream of a few bytes that fails the test's way once it is asked for
// more than a few times past its end, as a reader that keeps asking would.
class ShortStream final : public qov::ByteInputStream {
public:
    explicit ShortStream(QByteArray bytes) : bytes(std::move(bytes)) {}
    // The first 100 reads past the end throw EOFException like an ordinary stream. The next one
    // throws std::runtime_error, which a reader that handles EOFException does not swallow, so a
    // loop running to a count of 2147483647 fails quickly instead of hanging the test.
    char readByte() override {
        if (at < bytes.size()) return bytes[at++];
        if (++pastTheEnd > 100) throw std::runtime_error("asked again and again past the end");
        throw qov::EOFException(QStringLiteral("end"));
    }

private:
    QByteArray bytes;
    int at = 0;
    int pastTheEnd = 0;
};

// A record whose count line (a station table's header, a favourites file's
// count) names more lines than the data holds stops at the end of the data.
TEST(StationRecords, CountsPastTheEndOfTheDataStopThere) {
    // station tells whether an entry is expected. The first case has id, name, longitude and
    // latitude, so it yields a station although the count asks for far more lines; the other two
    // end before the latitude and yield null.
    const struct {
        const char* name;
        const char* data;
        int count;
        bool station;
    } cases[] = {
        {"huge count, position given", "ID_1\nHarbour\n-1.5\n50.25\n", 2147483647, true},
        {"huge count, cut in the name", "ID_2\nHarb", 1000000000, false},
        {"a few lines short", "ID_3\nHarbour\n-1.5\n", 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShortStream stream{QByteArray(c.data)};
        qov::LineReader reader(&stream);
        qov::StationEntrySharedPtr entry;
        ASSERT_NO_THROW(entry = qov::readStationRecord(reader, c.count, 0));
        EXPECT_EQ(c.station, bool(entry));
    }
    // The favourites file reads its count from the file: the station before
    // the damaged record stays.
    const auto favourites = qov::makeFavoriteStationCollection();
    // The first record has the count 5, covering ID_1, Harbour, -1.5, 50.25 and R, so the next TS
    // starts a second record. That one claims 2147483647 lines but holds just ID_2, and is dropped
    // without taking the first station with it.
    ShortStream file{QByteArray("0\nTS\n5\nID_1\nHarbour\n-1.5\n50.25\nR\nTS\n2147483647\nID_2\n")};
    ASSERT_NO_THROW(favourites->readFrom(file));
    ASSERT_EQ(1u, favourites->stations()->size());
    EXPECT_EQ("ID_1", favourites->stations()->front()->stationId());
}

// kind starts at -2, outside the -1, 0 and 1 the tests expect, so a default report cannot pass for
// a delivered one. count tells a silent loader from one that reported, and would show a second
// signal.
struct LoadReport {
    int kind = -2;
    bool err = false;
    QString text;
    qov::WeatherCatalogLoadResultSharedPtr result;
    int count = 0;
};

// Runs one loader and returns a copy of what it reported. The slot is queued to qApp, so it runs
// on the application's thread, and it shares ownership of the report, so a late delivery still has
// somewhere to write. Queued arguments are copied, so the result pointer's type has to be known to
// Qt's meta-type system.
LoadReport loadCatalogFile(int region, int type, const QString& name, bool cancelFirst = false) {
    auto report = std::make_shared<LoadReport>();
    auto* loader = new qov::WeatherCatalogFileLoader(region, type, name);
    QObject::connect(loader, &qov::WeatherCatalogFileLoader::weatherCatalogParsed, qApp,
                     [report](int kind, bool err, const QString& text, qov::WeatherCatalogLoadResultSharedPtr r) {
                         report->kind = kind;
                         report->err = err;
                         report->text = text;
                         report->result = r;
                         ++report->count;
                     },
                     Qt::QueuedConnection);
    // Cancelling before the run makes the outcome certain: the loader starts out cancelled, with
    // no race against its work.
    if (cancelFirst) loader->cancel();
    qovtest::runWorker(loader);
    return *report;
}

// Gives each test a storage folder, a local server standing in for the station server, and the
// bytes of a real catalogue archive. Members are destroyed in reverse order, so the server goes
// before the storage.
class CatalogDownload : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(storage.prepared);
        qovtest::useStationServer(server);
        // The archive is packed with the command-line tool from the fixture files.
        const QString zipPath = storage.dir.filePath("usatidestns.zip");
        QProcess zip;
        // Running zip inside the fixture folder stores the entries under their bare names, as a
        // catalogue needs: files in a sub-folder are not installed.
        zip.setWorkingDirectory(fixtureFolder());
        zip.start("zip", {"-q", "-X", zipPath, "top.top", "westcoast.lst", "california.stn", "eastcoast.stn"});
        ASSERT_TRUE(zip.waitForFinished(20000));
        ASSERT_EQ(0, zip.exitCode());
        QFile f(zipPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // toStdString keeps the zero bytes in the archive, because it copies by length and does
        // not stop at a terminator.
        archive = f.readAll().toStdString();
    }
    // Runs even when an assertion in SetUp failed, so later tests are not left pointing at a
    // server that is gone.
    void TearDown() override { qovtest::resetStationServer(); }

    // Returns the whole list of reports and not just the last, so that a test can require exactly
    // one.
    std::vector<std::pair<bool, QString>> download(int region, int type) {
        auto reports = std::make_shared<std::vector<std::pair<bool, QString>>>();
        auto* worker = new qov::MarineWeatherCatalogDownloader(region, type);
        QObject::connect(worker, &qov::DownloadAndUnzipWorker::downloadAndUnzipFinished, qApp,
                         [reports](bool err, const QString& t) { reports->push_back({err, t}); },
                         Qt::QueuedConnection);
        qovtest::runWorker(worker);
        return *reports;
    }

    qov::test::TempStorage storage;
    HttpTestServer server;
    std::string archive;
};

TEST_F(CatalogDownload, DownloadsUnpacksAndLoads) {
    qovtest::serveStaticFile(server, "usatidestns.zip", Reply::ok(archive));
    const auto reports = download(0, 0);
    ASSERT_EQ(1u, reports.size());
    EXPECT_FALSE(reports[0].first) << reports[0].second.toStdString();
    EXPECT_TRUE(WeatherDbPaths::instance().catalogFileExists(0, 0, "top.top"));

    LoadReport top = loadCatalogFile(0, 0, "top.top");
    EXPECT_EQ(1, top.count);
    EXPECT_FALSE(top.err);
    EXPECT_EQ(0, top.kind);
    ASSERT_TRUE(top.result);
    ASSERT_TRUE(top.result->keyValueList);
    EXPECT_FALSE(top.result->stations);
    EXPECT_EQ(2u, top.result->keyValueList->size());

    LoadReport table = loadCatalogFile(0, 0, "california.stn");
    ASSERT_TRUE(table.result);
    ASSERT_TRUE(table.result->stations);
    EXPECT_EQ(2u, table.result->stations->size());

    // The kind comes from the name and type, not from the file, so a missing table still reports
    // 1, with an error and a null result.
    LoadReport missing = loadCatalogFile(0, 0, "nothere.stn");
    EXPECT_TRUE(missing.err);
    EXPECT_EQ(1, missing.kind);
    EXPECT_EQ("An error occurred parsing station table", missing.text);
    EXPECT_FALSE(missing.result);

    // This path leads back to the top.top that was just installed. The error therefore comes from
    // refusing the name, not from a file that could not be found.
    LoadReport escape = loadCatalogFile(0, 0, "../usatidestn/top.top");
    EXPECT_TRUE(escape.err);
    EXPECT_EQ("An error occurred parsing keyval file", escape.text);

    LoadReport badType = loadCatalogFile(0, 5, "top.top");
    EXPECT_TRUE(badType.err);
    EXPECT_EQ(-1, badType.kind);
    EXPECT_EQ("Unsupported catalog type:5", badType.text);

    LoadReport cancelled = loadCatalogFile(0, 0, "top.top", true);
    EXPECT_EQ(0, cancelled.count);
}

// A catalogue installs the files its folder is read from, the ones directly
// in it with catalogue names; a file in a sub-folder or with a hidden name
// stays out, and a catalogue installed before keeps what the archive does
// not replace.
TEST_F(CatalogDownload, OnlyTheFilesACatalogueIsReadFromAreInstalled) {
    const QString folder = WeatherDbPaths::instance().catalogFolder(0, 0);
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile kept(QDir(folder).filePath("older.stn"));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("id,name,lon,lat\n");
    }
    qovtest::serveStaticFile(server, "usatidestns.zip",
                             Reply::ok(qovtest::toStd(qovtest::makeZipBytes(
                                 storage.dir.filePath("mixed.zip"), {{"top.top", "key,value\n"},
                                                                     {"a.stn", "id,name,lon,lat\n"},
                                                                     {"sub/b.stn", "x"},
                                                                     {".hidden", "x"}}))));
    const auto reports = download(0, 0);
    ASSERT_EQ(1u, reports.size());
    EXPECT_FALSE(reports[0].first) << reports[0].second.toStdString();
    // AllEntries with Hidden lists folders and dot files too, so a stray "sub" or ".hidden" would
    // break the match. older.stn has to be there although the archive lacks it.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"a.stn", "older.stn", "top.top"}));
}

TEST_F(CatalogDownload, PairsWithoutAnArchiveSendNothing) {
    auto reports = download(5, 0); // no folder
    ASSERT_EQ(1u, reports.size());
    EXPECT_TRUE(reports[0].first);
    EXPECT_EQ("Error in DownloadAndUnzipWorker::preDownload", reports[0].second);
    reports = download(3, 1); // a folder, but no archive on the server
    ASSERT_EQ(1u, reports.size());
    EXPECT_TRUE(reports[0].first);
    // The count covers both jobs above: each fails before a request goes out.
    EXPECT_EQ(0u, server.requests().size());
}

TEST_F(CatalogDownload, HtmlInsteadOfTheArchiveIsRefused) {
    // The server answers with success, so the download step has nothing to object to and the
    // refusal has to come from the unzip step.
    qovtest::serveStaticFile(server, "usatidestns.zip", Reply::ok("<html>maintenance</html>"));
    const auto reports = download(0, 0);
    ASSERT_EQ(1u, reports.size());
    EXPECT_TRUE(reports[0].first);
    EXPECT_EQ("An error occured during unzip. The file is not a readable zip archive.", reports[0].second);
    EXPECT_FALSE(WeatherDbPaths::instance().catalogFileExists(0, 0, "top.top"));
}

} // namespace
