/*
 * Checks that a downloaded tide database replaces the installed one whole or not at all, and that
 * a database which cannot be used is described in the right words. The fixture installs a database
 * built from the Brest data and keeps a second one with another station name, so reading one name
 * tells which file the engine has open. Archives are built in the test, served by a loopback
 * server and fetched either through the utility with its signal and error box, or by a worker run
 * directly. The shared reader is global state, so it is reset whenever the file beneath it is set
 * up afresh. The last tests need no server and call the database checks on prepared files.
 */
#include "app/core/app_options.hpp"
#include "app/stations/tide_db_download.hpp"
#include "tests/app/core/temp_storage.hpp"
#include "tests/app/net/net_test_util.hpp"
#include "tests/app/stations/zip_fixtures.hpp"
#include "tests/app/stations/station_test_server.hpp"
#include "tests/app/stations/worker_harness.hpp"
#include "tests/support/cancelled_download.hpp"
#include "tests/support/folder_tree.hpp"
#include "tests/support/http_test_server.hpp"
#include "tides/db/reader.hpp"
#include "tools/tidedb_build/db_writer.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include <sqlite3.h>

namespace {

using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;

// A file that cannot be opened reads as empty, the same as an empty one, so callers assert that
// content they depend on is not empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A tide database from the Brest fixture, with the station renamed.
QByteArray buildDb(const QString& scratch, const QString& stationName) {
    QByteArray json = readAll(QStringLiteral(QOV_TEST_DATA_DIR "/tides/brest.json"));
    // Matches the fixture's exact spacing. If the JSON were laid out differently nothing would be
    // replaced, and the old and new databases could no longer be told apart by name.
    json.replace("\"name\": \"Brest\"", ("\"name\": \"" + stationName + "\"").toUtf8());
    const QString err = tidedbbuild::buildDatabase(json, scratch);
    EXPECT_EQ(QString(), err);
    return readAll(scratch);
}

// Counts the reports besides keeping the last one, so a job that reports twice is caught even when
// both reports agree.
struct Outcome {
    int count = 0;
    bool succ = false;
    bool force = false;
    QStringList errors;
};

class TideDbDownload : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(storage.prepared);
        qovtest::useStationServer(server);
        dbPath = qov::AppOptions::instance().tideDbPath();
        oldDb = buildDb(storage.dir.filePath("old.db"), "Brest");
        newDb = buildDb(storage.dir.filePath("new.db"), "Brest New");
        ASSERT_FALSE(oldDb.isEmpty());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(dbPath).path()));
        ASSERT_TRUE(QFile::copy(storage.dir.filePath("old.db"), dbPath));
        // The path alone is not enough: a reader left from an earlier test could still be shared,
        // so it is dropped and the next request opens this file.
        tidedb::setSharedTideDbPath(dbPath.toStdString());
        tidedb::resetSharedTideDbReader();
    }
    void TearDown() override {
        // Runs before the members are destroyed, so the shared reader lets go of the database
        // before its temporary folder is removed.
        tidedb::resetSharedTideDbReader();
        qovtest::resetStationServer();
    }
    QByteArray zip(const qovtest::ZipEntries& entries) {
        return qovtest::makeZipBytes(storage.dir.filePath("scratch.zip"), entries);
    }
    void serve(const Reply& reply) { qovtest::serveStaticFile(server, "qovweather3.zip", reply); }
    // Runs one download to its end and returns what the user and the signal's listener saw. The
    // callbacks write into the local result, so the function must not return while a worker could
    // still report.
    Outcome run(bool force) {
        Outcome out;
        qov::DownloadTideDbUtil util;
        util.showError = [&out](const QString& title, const QString& text) {
            EXPECT_EQ("Error downloading Tide + Current Database", title);
            out.errors << text;
        };
        QObject::connect(&util, &qov::DownloadTideDbUtil::tideDbRefreshed, [&out](bool s, bool f) {
            ++out.count;
            out.succ = s;
            out.force = f;
        });
        // Set up before execute, so that the worker created there is watched from its start.
        qovtest::WorkerWatch<qov::DownloadAndUnzipWorker> workers;
        util.execute(force);
        // A timeout is not checked here: the count then stays 0 and the caller's comparison with 1
        // fails.
        qovtest::waitFor([&] { return out.count > 0; });
        // A second report would come before the worker is gone.
        EXPECT_TRUE(workers.waitUntilAllDestroyed());
        // Delivers reports still queued for this thread, so a second one is counted before the
        // result is returned.
        qovtest::runPending();
        return out;
    }
    // Gives placeholder text for a missing reader or station, so a comparison fails with a
    // readable value instead of a crash on a null pointer.
    std::string nameIn(const std::shared_ptr<tidedb::TideDbReader>& reader) {
        if (!reader) return "<no reader>";
        auto row = reader->station("BREST");
        return row ? row->stationName : "<no station>";
    }

    qov::test::TempStorage storage;
    HttpTestServer server;
    QString dbPath;
    QByteArray oldDb, newDb;
};

TEST_F(TideDbDownload, PresentFileIsUsedWithoutAFetch) {
    const Outcome out = run(false);
    EXPECT_EQ(1, out.count);
    EXPECT_TRUE(out.succ);
    EXPECT_FALSE(out.force);
    // No reply was prepared either: with the file in place and no force, success is reported
    // without contacting the server.
    EXPECT_EQ(0u, server.requests().size());
}

// A failure reported after Cancel was pressed shows no box.
TEST_F(TideDbDownload, AFailureAfterCancelShowsNoBox) {
    qovtest::expectNoBoxForAFailureAfterCancel<qov::DownloadTideDbUtil>(&qov::DownloadTideDbUtil::tideDbRefreshed);
}

// The new file replaces the old one while a reader has the old one open: the
// open reader goes on reading the old database, the next shared reader the new.
TEST_F(TideDbDownload, ReplacesTheDatabaseUnderAnOpenReader) {
    // Holding this pointer keeps the old database open during the whole install.
    auto openReader = tidedb::sharedTideDbReader();
    ASSERT_EQ("Brest", nameIn(openReader));
    serve(Reply::ok(qovtest::toStd(zip({{"qovweather/qovweather3.db", newDb}}))));
    const Outcome out = run(true);
    EXPECT_EQ(1, out.count);
    EXPECT_TRUE(out.succ);
    EXPECT_TRUE(out.force);
    EXPECT_EQ(QStringList(), out.errors);
    EXPECT_EQ(newDb, readAll(dbPath));
    // Holds because the new database arrives as another file under the same path. Writing over the
    // old file's bytes would change the pages under this reader.
    EXPECT_EQ("Brest", nameIn(openReader));
    // The test does not reset the shared reader itself, so the install has to drop it for the new
    // name to appear.
    EXPECT_EQ("Brest New", nameIn(tidedb::sharedTideDbReader()));
    // Hidden entries are listed as well, so a staging folder or partial download left in the top
    // folder would show up here.
    EXPECT_EQ(QStringList({"qovweather"}),
              QDir(qov::AppOptions::instance().topDirForFiles()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(TideDbDownload, FailuresKeepTheOldFile) {
    QByteArray damaged = newDb;
    // Overwrites bytes 100 to 3099 and keeps the length. SQLite's 100-byte header stays intact, so
    // the file still looks like a database and the damage shows when its pages are read.
    damaged.replace(100, 3000, QByteArray(3000, '\x5a'));
    const QString otherPath = storage.dir.filePath("other.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(QFile::encodeName(otherPath).constData(), &db));
        // A sound SQLite file with a foreign table, to tell "not a tide database" apart from
        // "damaged".
        sqlite3_exec(db, "CREATE TABLE tiles(z, x, y, data)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const QByteArray otherDb = readAll(otherPath);
    // Each case breaks a different stage: the transfer, the archive, its entries or the database
    // inside. The last one streams 1 << 31 bytes, which is 2048 MiB and well past the 1041 MiB
    // named in its message.
    struct Case {
        const char* name;
        Reply reply;
        const char* error; // empty: any text
    } cases[] = {
        {"status 500", Reply::withStatus(500, "down"), ""},
        {"html page", Reply::ok("<html>maintenance</html>"),
         "An error occured during unzip. The file is not a readable zip archive."},
        {"no database inside", Reply::ok(qovtest::toStd(zip({{"readme.txt", "x"}}))),
         "An error occured during unzip. The archive lacks qovweather/qovweather3.db."},
        {"not a database", Reply::ok(qovtest::toStd(zip({{"qovweather/qovweather3.db", "SQLite format 3 no"}}))),
         "An error occured during unzip. The tide database is damaged."},
        {"another database", Reply::ok(qovtest::toStd(zip({{"qovweather/qovweather3.db", otherDb}}))),
         "An error occured during unzip. The file is not a tide database."},
        {"damaged database", Reply::ok(qovtest::toStd(zip({{"qovweather/qovweather3.db", damaged}}))),
         "An error occured during unzip. The tide database is damaged."},
        {"zip slip", Reply::ok(qovtest::toStd(zip({{"qovweather/qovweather3.db", newDb}, {"../../evil", "x"}}))),
         "An error occured during unzip. The archive holds an entry outside its folder: ../../evil"},
        {"larger than any tide database archive", Reply::streamed(std::size_t(1) << 31, true),
         "The download was refused: it is larger than 1041 MiB, more than such a file can be."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.reply);
        const Outcome out = run(true);
        EXPECT_EQ(1, out.count);
        EXPECT_FALSE(out.succ);
        EXPECT_TRUE(out.force);
        ASSERT_EQ(1, out.errors.size());
        if (*c.error) {
            EXPECT_EQ(QString::fromLatin1(c.error), out.errors[0]) << out.errors[0].toStdString();
        }
        // As every failure must leave the old file untouched, the next case can start from it
        // without a new setup.
        EXPECT_EQ(oldDb, readAll(dbPath));
        EXPECT_EQ("Brest", nameIn(tidedb::sharedTideDbReader()));
    }
    EXPECT_FALSE(QFile::exists(storage.file("evil")));
}

// The tide download with one staged station tile gone when the install
// begins: that tile cannot go in.
class TideDbLosingATile : public qov::DownloadTideDb {
public:
    explicit TideDbLosingATile(QString tile) : tile(std::move(tile)) {}
    // Called once the files are staged. It removes one of them but passes the list on unchanged,
    // so the real install runs into a missing file partway.
    bool install(const QString& stagingFolder, const QStringList& files, QString* error) override {
        QFile::remove(QDir(stagingFolder).filePath(tile));
        return DownloadTideDb::install(stagingFolder, files, error);
    }

private:
    const QString tile;
};

// A database with station tiles, one of which cannot go in: the database in
// place and its tiles stay byte for byte and the engine goes on reading the
// old one. The archive's file outside "qovweather/" (the top folder holds
// the charts) is never installed, then or when the archive goes in whole.
TEST_F(TideDbDownload, ATileThatCannotGoInKeepsTheInstalledDatabaseAndItsTiles) {
    const QString top = qov::AppOptions::instance().topDirForFiles();
    // Folder 8/1 exists and 9/3 does not: the first tile replaces an installed file, while the
    // second needs folders that a failed install must not leave behind.
    ASSERT_TRUE(QDir().mkpath(top + "qovweather/maps/8/1"));
    qovtest::writeAll(top + "qovweather/maps/8/1/1.pbf", "old tile");
    // Shares its name with an entry in the archive, so an install that took files from outside
    // "qovweather/" would overwrite it.
    qovtest::writeAll(top + "harbour.db", "a chart's store");
    serve(Reply::ok(qovtest::toStd(zip({{"qovweather/maps/8/1/1.pbf", "new tile"},
                                        {"qovweather/maps/9/3/4.pbf", "new tile, new folder"},
                                        {"harbour.db", "not a tide file"},
                                        {"qovweather/qovweather3.db", newDb}}))));
    const qovtest::FolderTree before = qovtest::treeOf(top);
    // Runs a worker without the utility, to see its own error text. The list is shared with the
    // queued callback, which may outlive this call, and a double report would make it longer than
    // the one entry expected.
    const auto runJob = [](qov::DownloadAndUnzipWorker* worker) {
        auto reports = std::make_shared<QStringList>();
        QObject::connect(worker, &qov::DownloadAndUnzipWorker::downloadAndUnzipFinished, qApp,
                         [reports](bool err, const QString& text) { *reports << (err ? text : "ok"); },
                         Qt::QueuedConnection);
        qovtest::runWorker(worker);
        return *reports;
    };
    for (const char* tile : {"qovweather/maps/8/1/1.pbf", "qovweather/maps/9/3/4.pbf"}) {
        SCOPED_TRACE(tile);
        // The file was removed, so the message ends in the system's text for ENOENT. The top
        // folder is written with a trailing slash in this test, and cleanPath takes it off before
        // the tile is appended.
        EXPECT_EQ(runJob(new TideDbLosingATile(QString::fromLatin1(tile))),
                  QStringList(QStringLiteral("Could not install ") + QDir::cleanPath(top) + "/" + tile + ": " +
                              QString::fromStdString(std::generic_category().message(ENOENT))));
        EXPECT_EQ(qovtest::treeOf(top), before);
        // Forces a fresh open, so the name is read from the file on disk and not from a reader
        // opened before the attempt.
        tidedb::resetSharedTideDbReader();
        EXPECT_EQ("Brest", nameIn(tidedb::sharedTideDbReader()));
    }
    // The same archive with nothing removed goes in, which shows that the failures above came from
    // the lost tile and left nothing in the way.
    EXPECT_EQ(runJob(new qov::DownloadTideDb), QStringList("ok"));
    EXPECT_EQ(newDb, readAll(dbPath));
    EXPECT_EQ("new tile", readAll(top + "qovweather/maps/8/1/1.pbf"));
    EXPECT_EQ("new tile, new folder", readAll(top + "qovweather/maps/9/3/4.pbf"));
    EXPECT_EQ("a chart's store", readAll(top + "harbour.db"));
}

TEST(TideDatabaseCheck, RefusesFilesTheEngineCannotRead) {
    QTemporaryDir dir;
    EXPECT_FALSE(qov::checkTideDatabase(dir.filePath("missing.db")).isEmpty());
    const QString other = dir.filePath("other.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(QFile::encodeName(other).constData(), &db));
    // The table has the name "stations" but not the expected columns, so a check of table names
    // alone would not be enough.
    sqlite3_exec(db, "CREATE TABLE stations(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ("The file is not a tide database.", qov::checkTideDatabase(other));
}

// A tide database in place that cannot serve a station is said at start,
// each in its words; a sound one last says nothing.
TEST(TideDatabaseCheck, WhatCannotServeAStationIsSaidAtStart) {
    QTemporaryDir dir;
    const QString after = QStringLiteral(" Tide and current predictions are not available until the tide database is "
                                         "downloaded again.");
    const QByteArray good = buildDb(dir.filePath("scratch.db"), "Brest");
    ASSERT_FALSE(good.isEmpty());
    QByteArray randomPages = good;
    // Keeps the first 4096 bytes, SQLite's header among them, and fills the rest by formula, so
    // every run sees the same bytes. At i = 4096 the sum is 32436224 + 8, which leaves 4 modulo
    // 251. The qint64 matters: in int the product would overflow once i passes 271181.
    for (int i = 4096; i < randomPages.size(); ++i) randomPages[i] = char((qint64(i) * 7919 + (i >> 9)) % 251);
    struct Case {
        const char* name;
        // Puts the case's file at the path and returns whether that worked, so a failed
        // preparation is not mistaken for a result of the check.
        std::function<bool(const QString& path)> make;
        QString message; // %1: the path
    };
    const auto bytes = [](const QByteArray& content) {
        return [content](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
        };
    };
    const std::vector<Case> cases = {
        {"a link to /dev/zero", [](const QString& path) { return QFile::link(QStringLiteral("/dev/zero"), path); },
         QStringLiteral("The tide database %1 is not a file.") + after},
        {"larger than any tide database",
         [](const QString& path) {
             // One byte past the limit named in the message: 536870912 + 1. Resizing reaches that
             // length without writing the content out.
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.resize((qint64(512) << 20) + 1);
         },
         QStringLiteral("The tide database %1 is larger than 512 MiB, more than any tide database.") + after},
        {"random pages", bytes(randomPages), QStringLiteral("The tide database is damaged: %1.") + after},
        {"nothing there", [](const QString&) { return true; }, QString()},
        {"a sound database", bytes(good), QString()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps the file name the same and stops one case from finding the
        // file of another.
        const QString path = dir.filePath(QStringLiteral("case%1/qovweather3.db").arg(n++));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ASSERT_TRUE(c.make(path));
        // An empty message means that no problem is expected, as when no database is installed at
        // all. It has no %1, and calling arg on it would print a Qt warning.
        EXPECT_EQ(qov::tideDatabaseStartProblem(path), c.message.isEmpty() ? QString() : c.message.arg(path));
    }
}

// A database another program is writing is not damaged: the check waits for
// the write to end and then checks it, and one that stays locked past the
// wait is in use.
TEST(TideDatabaseCheck, ADatabaseBeingWrittenIsNotCalledDamaged) {
    QTemporaryDir dir;
    const QString path = dir.filePath("qovweather3.db");
    const QByteArray good = buildDb(dir.filePath("scratch.db"), "Brest");
    ASSERT_FALSE(good.isEmpty());
    {
        // The block closes the file, so its content is written out before SQLite opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(good), good.size());
    }
    sqlite3* writer = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(QFile::encodeName(path).constData(), &writer));
    // The exclusive transaction keeps other connections from reading, and the new table makes it a
    // real write that stays pending until the commit.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(writer, "BEGIN EXCLUSIVE; CREATE TABLE pending(x)", nullptr, nullptr,
                                      nullptr));
    // The writer holds its lock throughout this call, so the wait of 50 runs out and the answer is
    // "in use", not "damaged".
    EXPECT_EQ(qov::checkTideDatabase(path, 50), qov::tideDatabaseInUseText());

    // The write ends while the check waits (or before it starts): checked.
    std::promise<void> started;
    // Starts as text that is not empty, so the final comparison cannot pass unless the check has
    // stored its answer.
    QString problem = QStringLiteral("not checked");
    std::thread checker([&] {
        started.set_value();
        problem = qov::checkTideDatabase(path);
    });
    // Makes sure the thread is running, not that its check has met the lock. Both orders must end
    // in a clean answer, so the test does not depend on timing.
    started.get_future().wait();
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr));
    // The thread writes the answer without a lock, so it must have ended before the answer is
    // read.
    checker.join();
    // The committed extra table does not count as damage: the check accepts a tide database that
    // holds more than it needs.
    EXPECT_EQ(problem, QString());
    sqlite3_close(writer);
    EXPECT_EQ(qov::tideDatabaseStartProblem(path), QString());
}

} // namespace
