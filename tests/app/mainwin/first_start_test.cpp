// The demo chart and the tide database copied into a fresh storage root,
// and only there.

#include "app/core/app_options.hpp"
#include "app/net/chart_archive.hpp"
#include "app/net/map_index.hpp"
#include "app/mainwin/first_start.hpp"
#include "app/core/storage_root.hpp"
#include "app/stations/tide_db_download.hpp"
#include "tests/support/folder_tree.hpp"
#include "tests/app/stations/zip_fixtures.hpp"
#include "tests/support/damaged_files.hpp"

#include <QCryptographicHash>
#include <algorithm>
#include <functional>
#include <vector>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace qov;

namespace {

const QString kAssets = QStringLiteral(QOV_SOURCE_DIR "/assets");

QByteArray digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

QStringList filesBelow(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

class FirstStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        resetDeviceContextForTesting();
        root = dir.path() + QStringLiteral("/root");
        ASSERT_TRUE(prepareDeviceContext(root));
        MapIndex::instance()->reload();
    }
    void TearDown() override { resetDeviceContextForTesting(); }

    QTemporaryDir dir;
    QString root;
};

} // namespace

TEST_F(FirstStartTest, AFreshRootGetsTheDemoChartStoreAndItsIndexEntry) {
    const QString store = AppOptions::instance().vectorChartStorePath();
    const FirstStartResult result = installDemoChartOnFirstStart(kAssets);
    EXPECT_TRUE(result.copied);
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    // The store sits where the chart source reads it, byte for byte the shipped one.
    EXPECT_EQ(digest(store), digest(kAssets + QStringLiteral("/charts/dodiradod.db")));
    EXPECT_TRUE(QFileInfo(store).isWritable());
    ASSERT_EQ(MapIndex::instance()->count(), 1);
    EXPECT_EQ(MapIndex::instance()->entries()[0].name, QStringLiteral("7_67_40"));
    for (const QString& file : filesBelow(root)) EXPECT_FALSE(file.endsWith(QStringLiteral(".part"))) << file.toStdString();

    // A second start leaves everything as it is, even a changed store.
    QFile changed(store);
    ASSERT_TRUE(changed.open(QIODevice::Append));
    changed.write("x");
    changed.close();
    const QByteArray before = digest(store);
    EXPECT_FALSE(installDemoChartOnFirstStart(kAssets).copied);
    EXPECT_EQ(digest(store), before);
}

// Shipped data is never lost for good: a root whose charts were all deleted
// gets the demo chart again at its next start, as a first start does; a
// chart the user has, listed or only in the store, is never replaced.
TEST_F(FirstStartTest, ARootWhoseChartsWereAllDeletedGetsTheDemoChartAgain) {
    const QString store = AppOptions::instance().vectorChartStorePath();
    const QString table = AppOptions::vectorChartStoreName();
    const QByteArray demo = digest(kAssets + QStringLiteral("/charts/dodiradod.db"));
    // A store of the chart table with this many tiles; -1 none at all, -2
    // a store without the table (made afresh by the engine), -3 not SQLite.
    const auto makeStore = [&](int tiles) {
        QFile::remove(store);
        if (tiles == -1) return;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(store).absolutePath()));
        if (tiles == -3) {
            QFile file(store);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a tile store at all, but the user's file");
            return;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(store).constData(), &db), SQLITE_OK);
        QByteArray sql = tiles == -2 ? QByteArray("CREATE TABLE other (a)")
                                     : "CREATE TABLE " + table.toUtf8() + " (z integer, x integer, y integer, tiledata blob)";
        EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        for (int i = 0; i < tiles; ++i) {
            sql = "INSERT INTO " + table.toUtf8() + " VALUES (7, " + QByteArray::number(i) + ", 1, x'00')";
            EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        sqlite3_close(db);
    };
    struct Case {
        const char* what;
        bool listed;  // the index lists a downloaded chart (else it is empty)
        int tiles;    // as makeStore
        bool copied;
    };
    const Case cases[] = {
        {"Delete All: an empty index and an emptied store", false, 0, true},
        {"an empty index and a store made afresh", false, -2, true},
        {"an empty index and no store", false, -1, true},
        {"tiles the index does not list", false, 3, false},
        {"a store that is no store", false, -3, false},
        {"a downloaded chart", true, 3, false},
        {"a listed chart whose store is gone", true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapIndex::instance()->clearAll();
        if (c.listed) MapIndex::instance()->addMap(QStringLiteral("US_7_1_1"), QStringLiteral("7_1_1"));
        makeStore(c.tiles);
        const QByteArray storeBefore = digest(store);
        const FirstStartResult result = installDemoChartOnFirstStart(kAssets);
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        EXPECT_EQ(result.copied, c.copied);
        if (c.copied) {
            EXPECT_EQ(digest(store), demo);
            ASSERT_EQ(MapIndex::instance()->count(), 1);
            EXPECT_EQ(MapIndex::instance()->entries()[0].name, QStringLiteral("7_67_40"));
        } else {
            EXPECT_EQ(digest(store), storeBefore) << "the store stays as it was";
            EXPECT_EQ(MapIndex::instance()->count(), c.listed ? 1 : 0);
            if (c.listed) {
                EXPECT_EQ(MapIndex::instance()->entries()[0].key, QStringLiteral("US_7_1_1"));
            }
        }
        for (const QString& file : filesBelow(root)) EXPECT_FALSE(file.endsWith(QStringLiteral(".part"))) << file.toStdString();
    }
}

TEST_F(FirstStartTest, AssetsWithoutTheDemoChartSayWhyAndLeaveNothingBehind) {
    QTemporaryDir emptyAssets;
    const QStringList before = filesBelow(root);
    const FirstStartResult result = installDemoChartOnFirstStart(emptyAssets.path());
    EXPECT_FALSE(result.copied);
    EXPECT_TRUE(result.error.contains(QStringLiteral("demo chart"))) << result.error.toStdString();
    EXPECT_EQ(filesBelow(root), before);
    EXPECT_EQ(MapIndex::instance()->count(), 0);
}

TEST_F(FirstStartTest, TheDemoViewComesFromTheChartDescription) {
    double lat = 0, lon = 0, zoom = 0;
    ASSERT_TRUE(demoChartView(kAssets, lat, lon, zoom));
    EXPECT_DOUBLE_EQ(lat, 54.50);
    EXPECT_DOUBLE_EQ(lon, 10.30);
    EXPECT_DOUBLE_EQ(zoom, 12);
    QTemporaryDir emptyAssets;
    EXPECT_FALSE(demoChartView(emptyAssets.path(), lat, lon, zoom));
}

TEST_F(FirstStartTest, WithoutAStorageRootNothingIsCopiedAnywhere) {
    resetDeviceContextForTesting();
    const QString here = QDir::currentPath();
    const QStringList before = QDir(here).entryList(QDir::Files);
    const FirstStartResult result = installDemoChartOnFirstStart(kAssets);
    EXPECT_FALSE(result.copied);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_EQ(QDir(here).entryList(QDir::Files), before);
}

TEST_F(FirstStartTest, TheShippedMagneticModelGoesInUnlessANewerOneIsThere) {
    const QString target = AppOptions::instance().wmmCoefficientsPath();
    const QString shipped = kAssets + QStringLiteral("/geomag/WMM.COF");
    QFile shippedFile(shipped);
    ASSERT_TRUE(shippedFile.open(QIODevice::ReadOnly));
    const QByteArray shippedText = shippedFile.readAll();
    // The shipped model with another epoch in its header line.
    // The shipped model as one of another epoch: its header's epoch, model
    // name and release date moved together, as a real model's are.
    auto withEpoch = [&](const char* epoch) {
        QByteArray text = shippedText;
        const QByteArray year = QByteArray(epoch).left(4);
        text.replace(text.indexOf("2025.0"), 6, epoch);
        text.replace(text.indexOf("WMM-2025"), 8, "WMM-" + year);
        text.replace(text.indexOf("11/13/2024"), 10, "11/13/" + QByteArray::number(year.toInt() - 1));
        return text;
    };
    const struct {
        const char* what;
        QByteArray present; // empty: no file
        bool copied;
    } cases[] = {
        {"none yet", QByteArray(), true},
        {"an older download", withEpoch("2020.0"), true},
        {"a damaged file", QByteArray("not a model\n"), true},
        {"the same epoch", withEpoch("2025.0") + "\n", false},
        {"a newer download", withEpoch("2030.0"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(target);
        if (!c.present.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.present);
        }
        const FirstStartResult result = installShippedMagneticModel(kAssets);
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        EXPECT_EQ(result.copied, c.copied);
        EXPECT_EQ(digest(target), c.copied ? digest(shipped) : QCryptographicHash::hash(c.present, QCryptographicHash::Sha1));
        EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files), QStringList{"WMM.COF"});
    }
    // A file past any model's size is kept aside and said, not written over unseen.
    QFile::remove(target);
    {
        QFile big(target);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_EQ(big.write(QByteArray((1 << 20) + 1, 'x')), (1 << 20) + 1);
    }
    const FirstStartResult oversize = installShippedMagneticModel(kAssets);
    EXPECT_TRUE(oversize.copied);
    EXPECT_EQ(digest(target), digest(shipped));
    const QStringList keptFiles =
        QDir(QFileInfo(target).absolutePath()).entryList({QStringLiteral("WMM.COF.damaged-*")}, QDir::Files);
    ASSERT_EQ(keptFiles.size(), 1);
    EXPECT_EQ(QFileInfo(QFileInfo(target).absolutePath() + QLatin1Char('/') + keptFiles[0]).size(), (1 << 20) + 1);
    EXPECT_EQ(oversize.notice, QStringLiteral("The magnetic model %1 is larger than 1 MiB, more than any model holds; it "
                                              "is kept as %2 and the shipped model is used.")
                                   .arg(target, QFileInfo(target).absolutePath() + QLatin1Char('/') + keptFiles[0]));
    QFile::remove(QFileInfo(target).absolutePath() + QLatin1Char('/') + keptFiles[0]);
    {
        QFile newer(target);
        ASSERT_TRUE(newer.open(QIODevice::WriteOnly));
        newer.write(withEpoch("2030.0"));
    }
    // Assets without the model: nothing is touched, and the reason is told.
    QTemporaryDir empty;
    const FirstStartResult none = installShippedMagneticModel(empty.path());
    EXPECT_FALSE(none.copied);
    EXPECT_FALSE(none.error.isEmpty());
    EXPECT_EQ(digest(target), QCryptographicHash::hash(withEpoch("2030.0"), QCryptographicHash::Sha1));
}

// ---- the shipped tide database

namespace {

bool tideFlag() { return AppOptions::instance().tideCurrentsEnabled(); }

// An assets folder whose tide archive holds the given entries.
QString assetsWithTideArchive(const QTemporaryDir& folder, const qovtest::ZipEntries& entries) {
    QDir().mkpath(folder.path() + QStringLiteral("/tides"));
    const QString path = folder.path() + QStringLiteral("/tides/qovweather3.zip");
    qovtest::makeZipBytes(path, entries);
    return folder.path();
}

} // namespace

TEST_F(FirstStartTest, AFreshRootGetsTheShippedTideDatabaseAndStationTilesWithTidesOn) {
    ASSERT_FALSE(tideFlag());
    const FirstStartResult result = installTideDatabaseOnFirstStart(kAssets);
    EXPECT_TRUE(result.copied);
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    const QString db = AppOptions::instance().tideDbPath();
    EXPECT_EQ(checkTideDatabase(db), QString());
    EXPECT_TRUE(tideFlag());
    const QString maps = QFileInfo(db).absolutePath() + QStringLiteral("/maps");
    const QStringList tiles = filesBelow(maps);
    EXPECT_GT(tiles.size(), 1000);
    // The station under the demo chart's tide symbol has its tiles at both zooms.
    EXPECT_TRUE(tiles.contains(QStringLiteral("8/135/81.pbf")));
    EXPECT_TRUE(tiles.contains(QStringLiteral("11/1082/652.pbf")));
    // Nothing of the staging folder stays behind.
    EXPECT_EQ(QDir(AppOptions::instance().topDirForFiles()).entryList({QStringLiteral("tides-staging-*")},
                                                                     QDir::AllEntries | QDir::Hidden),
              QStringList());

    // A second start keeps what is there, even a changed database, and a
    // user's choice to switch tides off.
    AppOptions::instance().setTideCurrentsEnabled(false);
    QFile changed(db);
    ASSERT_TRUE(changed.open(QIODevice::Append));
    changed.write("x");
    changed.close();
    const QByteArray before = digest(db);
    EXPECT_FALSE(installTideDatabaseOnFirstStart(kAssets).copied);
    EXPECT_EQ(digest(db), before);
    EXPECT_FALSE(tideFlag());
}

TEST_F(FirstStartTest, TheTideDatabaseIsInstalledOnlyFromASoundArchiveAndNeverOverADownloadedOne) {
    const QString db = AppOptions::instance().tideDbPath();
    const QString top = AppOptions::instance().topDirForFiles();
    struct Case {
        const char* name;
        bool downloaded;          // a database is already there
        qovtest::ZipEntries zip;  // the archive in the assets; none when empty
        const char* error;        // part of the error, empty for none
    };
    const Case cases[] = {
        {"a downloaded database stays", true, {}, ""},
        {"no archive in the assets", false, {}, "tide database is missing"},
        {"an archive whose database is damaged", false,
         {{QStringLiteral("qovweather/qovweather3.db"), QByteArray("SQLite format 3 but not")},
          {QStringLiteral("qovweather/maps/8/1/1.pbf"), QByteArray("x")}},
         "damaged"},
        {"an archive without a database", false, {{QStringLiteral("qovweather/other.txt"), QByteArray("x")}},
         "cannot be opened"},
        {"an archive that climbs out of its folder", false, {{QStringLiteral("../evil.db"), QByteArray("x")}},
         "cannot unpack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(top).removeRecursively();
        AppOptions::instance().setTideCurrentsEnabled(false);
        if (c.downloaded) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(db).absolutePath()));
            QFile file(db);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("downloaded");
        }
        QTemporaryDir assets;
        const QString folder = c.zip.isEmpty() ? assets.path() : assetsWithTideArchive(assets, c.zip);
        const FirstStartResult result = installTideDatabaseOnFirstStart(c.downloaded ? kAssets : folder);
        EXPECT_FALSE(result.copied);
        if (*c.error) EXPECT_TRUE(result.error.contains(QLatin1String(c.error))) << result.error.toStdString();
        else EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        EXPECT_EQ(digest(db), c.downloaded ? QCryptographicHash::hash("downloaded", QCryptographicHash::Sha1)
                                           : QByteArray());
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(db).absolutePath() + QStringLiteral("/maps")));
        EXPECT_FALSE(tideFlag());
        EXPECT_EQ(QDir(top).entryList({QStringLiteral("tides-staging-*")}, QDir::AllEntries | QDir::Hidden),
                  QStringList());
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(top).absolutePath() + QStringLiteral("/evil.db")));
    }
}

// A program ended while it unpacked the tide archive leaves its staging
// folder; the next start clears it and installs the database whole.
TEST_F(FirstStartTest, AnInstallCutShortIsClearedAndDoneAgain) {
    const QString top = AppOptions::instance().topDirForFiles();
    const QString left = top + QStringLiteral("tides-staging-Ab12Cd/qovweather/maps/8/1");
    ASSERT_TRUE(QDir().mkpath(left));
    QFile part(left + QStringLiteral("/1.pbf.part"));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("half a tile");
    part.close();
    ShippedTideDatabase plan;
    QString error;
    ASSERT_TRUE(planShippedTideDatabase(kAssets, plan, error)) << error.toStdString();
    const FirstStartResult result = installShippedTideDatabase(plan);
    EXPECT_TRUE(result.copied) << result.error.toStdString();
    EXPECT_EQ(checkTideDatabase(AppOptions::instance().tideDbPath()), QString());
    EXPECT_EQ(QDir(top).entryList({QStringLiteral("tides-staging-*")}, QDir::AllEntries | QDir::Hidden), QStringList());
    // The plan's install leaves the switch to the GUI thread's owner.
    EXPECT_FALSE(AppOptions::instance().tideCurrentsEnabled());
    EXPECT_FALSE(planShippedTideDatabase(kAssets, plan, error)) << "nothing more to install";
    EXPECT_TRUE(error.isEmpty());
}

// The program ended at each step of the shipped tide install in turn: the
// next start (the mark looked at, then the plan and the install, as the
// process and its window run them) leaves the database whole with tides on,
// saved, and nothing of the install behind. A user who then switches tides
// off keeps that choice over later starts.
TEST_F(FirstStartTest, AShippedTideInstallEndedAtAnyStepIsWholeWithTidesOnAfterTheNextStart) {
    const auto restart = [this] {
        resetDeviceContextForTesting();
        ASSERT_TRUE(prepareDeviceContext(root));
    };
    const auto plannedInstall = [] {
        ShippedTideDatabase plan;
        QString error;
        EXPECT_TRUE(planShippedTideDatabase(kAssets, plan, error)) << error.toStdString();
        return installShippedTideDatabase(plan);
    };
    const auto markPath = [] { return AppOptions::instance().topDirForFiles() + QStringLiteral("tides-install.pending"); };
    struct Case {
        const char* name;
        std::function<void()> ended; // what ran before the program ended
    };
    const Case cases[] = {
        {"before the install", [] {}},
        {"after the mark, before the move",
         [&] {
             ASSERT_TRUE(QDir().mkpath(AppOptions::instance().topDirForFiles()));
             QFile mark(markPath());
             ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
         }},
        {"after the move, before tides on", [&] { ASSERT_TRUE(plannedInstall().copied); }},
        {"after tides on, before the mark went",
         [&] {
             ASSERT_TRUE(plannedInstall().copied);
             AppOptions::instance().setTideCurrentsEnabled(true);
             ASSERT_TRUE(AppOptions::instance().trySave());
         }},
        {"after the whole install", [] { ASSERT_TRUE(installTideDatabaseOnFirstStart(kAssets).copied); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        restart();
        ASSERT_FALSE(tideFlag());
        c.ended();
        restart();
        resumeShippedTideInstall();
        ShippedTideDatabase plan;
        QString error;
        if (planShippedTideDatabase(kAssets, plan, error)) {
            const FirstStartResult result = installShippedTideDatabase(plan);
            ASSERT_TRUE(result.copied) << result.error.toStdString();
            endShippedTideInstall();
        }
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        restart();
        EXPECT_TRUE(tideFlag());
        EXPECT_EQ(checkTideDatabase(AppOptions::instance().tideDbPath()), QString());
        EXPECT_FALSE(QFileInfo::exists(markPath()));
        EXPECT_EQ(QDir(AppOptions::instance().topDirForFiles())
                      .entryList({QStringLiteral("tides-staging-*")}, QDir::AllEntries | QDir::Hidden),
                  QStringList());

        AppOptions::instance().setTideCurrentsEnabled(false);
        ASSERT_TRUE(AppOptions::instance().trySave());
        restart();
        resumeShippedTideInstall();
        EXPECT_FALSE(planShippedTideDatabase(kAssets, plan, error));
        restart();
        EXPECT_FALSE(tideFlag()) << "the user's choice stays";
    }
}

// A chart install that ended while it moved the chart's files in (an
// installed file kept aside, a new one in): the start puts the installed
// chart back as it was and clears the work folder.
TEST_F(FirstStartTest, AChartMoveCutShortIsUndoneAtTheStart) {
    const QString top = AppOptions::instance().topDirForFiles();
    const QString staging = MapIndex::tmpFolderPath(true) + QStringLiteral("unpacked");
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write(top + QStringLiteral("harbour.db"), "installed"));
    ASSERT_TRUE(write(staging + QStringLiteral("/harbour.db"), "update"));
    ASSERT_TRUE(write(staging + QStringLiteral("/approach.db"), "update, new file"));
    const QStringList before = filesBelow(top);
    int steps = 0;
    struct Ended {};
    // Ends after the installed file is kept aside and the first new one is in.
    EXPECT_THROW(moveFiles(staging, {QStringLiteral("harbour.db"), QStringLiteral("approach.db")}, top,
                           MapIndex::installJournalPath(), [&] {
                               if (++steps == 3) throw Ended{};
                           }),
                 Ended);
    ASSERT_NE(filesBelow(top), before);

    clearInterruptedWork(); // a start
    EXPECT_EQ(filesBelow(top), before);
    EXPECT_EQ(digest(top + QStringLiteral("harbour.db")), QCryptographicHash::hash("installed", QCryptographicHash::Sha1));
    EXPECT_FALSE(QFileInfo::exists(MapIndex::installJournalPath()));
    EXPECT_TRUE(MapIndex::tmpFolderPath(false).isEmpty());
}

// A tide database download that ended while it moved its files in (a
// crash: no clean-up ran), after each step in turn: the next start finds the
// old database and tiles or the new ones, whole, with no journal and no
// staging folder left; old up to a step, new from there on.
TEST_F(FirstStartTest, ATideDatabaseDownloadCutShortIsEndedWholeAtTheStart) {
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    const QStringList files{"qovweather/maps/8/1/1.pbf", "qovweather/maps/9/3/4.pbf", "qovweather/qovweather3.db"};
    const qovtest::FolderTree oldTree{{"harbour.db", "a chart"},
                                      {"qovweather/", {}},
                                      {"qovweather/maps/", {}},
                                      {"qovweather/maps/8/", {}},
                                      {"qovweather/maps/8/1/", {}},
                                      {"qovweather/maps/8/1/1.pbf", "old tile"},
                                      {"qovweather/qovweather3.db", "old database"}};
    qovtest::FolderTree newTree = oldTree;
    newTree["qovweather/maps/8/1/1.pbf"] = "new tile";
    newTree["qovweather/maps/9/"] = {};
    newTree["qovweather/maps/9/3/"] = {};
    newTree["qovweather/maps/9/3/4.pbf"] = "new tile, new folder";
    newTree["qovweather/qovweather3.db"] = "new database";
    std::vector<bool> becameNew;
    bool completed = false;
    for (int stop = 0; !completed && stop < 40; ++stop) {
        SCOPED_TRACE("ended after step " + std::to_string(stop));
        // A root of its own: a start clears a root once in a process.
        resetDeviceContextForTesting();
        ASSERT_TRUE(prepareDeviceContext(dir.path() + QStringLiteral("/root%1").arg(stop)));
        const QString top = AppOptions::instance().topDirForFiles();
        for (const auto& entry : oldTree) {
            if (!entry.first.endsWith('/')) {
                ASSERT_TRUE(write(top + entry.first, entry.second));
            }
        }
        const QString staging = top + QStringLiteral(".unpack-Ab12Cd");
        ASSERT_TRUE(write(staging + "/qovweather/maps/8/1/1.pbf", "new tile"));
        ASSERT_TRUE(write(staging + "/qovweather/maps/9/3/4.pbf", "new tile, new folder"));
        ASSERT_TRUE(write(staging + "/qovweather/qovweather3.db", "new database"));
        // The download's own scope and journal.
        const DownloadTideDb download;
        const InstallScope scope = download.installScope();
        const QString journal = DownloadAndUnzipWorker::installJournalPath(scope.folder);
        struct Ended {};
        int steps = 0;
        try {
            moveFiles(staging, files, scope, journal, [&] {
                if (steps++ == stop) throw Ended{};
            });
            completed = true;
        } catch (const Ended&) {
        }

        clearInterruptedWork(); // a start
        const qovtest::FolderTree after = qovtest::treeOf(top);
        ASSERT_TRUE(after == oldTree || after == newTree);
        becameNew.push_back(after == newTree);
        EXPECT_FALSE(QFileInfo::exists(journal));
    }
    ASSERT_TRUE(completed);
    ASSERT_GE(becameNew.size(), 4u);
    EXPECT_TRUE(qovtest::oldUntilAStepThenNew(becameNew)) << ::testing::PrintToString(becameNew);
}

// What the start's check says of a chart store: a store with random pages
// and a file that is no database are damaged; the demo store, one without
// the tile table yet (no tiles) and a missing one are not; the check
// changes no byte.
TEST_F(FirstStartTest, TheChartStoreCheckFindsRandomPagesAndLeavesTheFileAsItWas) {
    const QString table = AppOptions::vectorChartStoreName();
    const QString demo = kAssets + QStringLiteral("/charts/dodiradod.db");
    const QString copy = dir.path() + QStringLiteral("/copy.db");
    struct Case {
        const char* what;
        std::function<QByteArray(const QString&)> make;
        bool damaged;
    };
    const std::vector<Case> cases = {
        {"random pages", [](const QString& p) { return qovtest::overwriteSqlitePages(p); }, true},
        {"no database", [](const QString& p) { return qovtest::damageFile(p, [](QByteArray& b) { b.fill('x', 4096); }); },
         true},
        {"no tile table",
         [&](const QString& p) {
             sqlite3* db = nullptr;
             sqlite3_open(QFile::encodeName(p).constData(), &db);
             sqlite3_exec(db, ("DROP TABLE " + table.toStdString()).c_str(), nullptr, nullptr, nullptr);
             sqlite3_close(db);
             return qovtest::damageFile(p, [](QByteArray&) {});
         },
         false},
        {"whole", [](const QString& p) { return qovtest::damageFile(p, [](QByteArray&) {}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(demo, copy));
        QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::WriteOwner);
        const QByteArray bytes = c.make(copy);
        ASSERT_FALSE(bytes.isNull());
        const QString damage = chartStoreDamage(copy, table);
        EXPECT_EQ(!damage.isEmpty(), c.damaged) << damage.toStdString();
        QFile after(copy);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), bytes);
    }
    EXPECT_TRUE(chartStoreDamage(dir.path() + QStringLiteral("/none.db"), table).isEmpty());
}

// A kill while a chart was copied into the store leaves the store with
// pages of the cut transaction and its journal beside it. That store is
// whole once SQLite has rolled the journal back, as the map's connection
// does: the check does it too, says nothing is damaged and leaves the
// store with the tiles it had before the cut write.
TEST_F(FirstStartTest, TheChartStoreCheckRollsBackAWriteCutShortInsteadOfCallingTheStoreDamaged) {
    const QString table = AppOptions::vectorChartStoreName();
    const QString demo = dir.path() + QStringLiteral("/demo.db");
    ASSERT_TRUE(QFile::copy(kAssets + QStringLiteral("/charts/dodiradod.db"), demo));
    QFile::setPermissions(demo, QFile::permissions(demo) | QFileDevice::WriteOwner);
    const QString cut = dir.path() + QStringLiteral("/cut.db");
    ASSERT_TRUE(qovtest::copyWithWriteCutShort(demo, cut, table));
    EXPECT_NE(digest(cut), digest(demo)) << "the cut write reached the file";

    EXPECT_EQ(chartStoreDamage(cut, table), QString());
    EXPECT_FALSE(QFileInfo::exists(cut + QStringLiteral("-journal")));
    const auto tiles = [&](const QString& path) {
        std::vector<std::string> out;
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, ("SELECT tiledata FROM " + table.toStdString() + " ORDER BY z, x, y").c_str(), -1, &s,
                           nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            out.emplace_back(static_cast<const char*>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0));
        sqlite3_finalize(s);
        sqlite3_close(db);
        return out;
    };
    const std::vector<std::string> before = tiles(demo);
    ASSERT_EQ(before.size(), 1604u);
    EXPECT_TRUE(tiles(cut) == before) << "the store has its tiles from before the cut write";
}

// A storage root whose download work folder and magnetic model are links to
// a folder and a file outside it (another disk): a start, a chart
// download's work folder made anew and removed, and a start's clean-up leave
// what the links point at byte for byte as it was. The model's link is kept
// aside and the shipped model written in its place.
TEST_F(FirstStartTest, LinksOutOfTheStorageRootAreNeverFollowedByAStartOrADownload) {
    const QString away = dir.path() + QStringLiteral("/other-disk");
    ASSERT_TRUE(QDir().mkpath(away + QStringLiteral("/work")));
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(put(away + QStringLiteral("/work/keep.bin"), "a file of the user's"));
    ASSERT_TRUE(put(away + QStringLiteral("/model.txt"), "not a model, and not ours"));
    const QString maps = MapIndex::mapsFolderPath();
    ASSERT_FALSE(maps.isEmpty());
    ASSERT_TRUE(QFile::link(away + QStringLiteral("/work"), maps + QStringLiteral("tmp")));
    const QString model = AppOptions::instance().wmmCoefficientsPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(model).absolutePath()));
    ASSERT_TRUE(QFile::link(away + QStringLiteral("/model.txt"), model));
    const QStringList before = filesBelow(away);
    const QByteArray kept = digest(away + QStringLiteral("/work/keep.bin"));
    const QByteArray notModel = digest(away + QStringLiteral("/model.txt"));
    const auto outsideUnchanged = [&] {
        return filesBelow(away) == before && digest(away + QStringLiteral("/work/keep.bin")) == kept &&
               digest(away + QStringLiteral("/model.txt")) == notModel;
    };

    clearInterruptedWork(); // a start
    EXPECT_TRUE(outsideUnchanged());
    const FirstStartResult magnetic = installShippedMagneticModel(kAssets);
    EXPECT_TRUE(magnetic.copied) << magnetic.error.toStdString();
    EXPECT_TRUE(outsideUnchanged());
    EXPECT_FALSE(QFileInfo(model).isSymLink());
    EXPECT_EQ(digest(model), digest(kAssets + QStringLiteral("/geomag/WMM.COF")));
    const QStringList aside = QDir(QFileInfo(model).absolutePath()).entryList({QStringLiteral("WMM.COF.damaged-*")}, QDir::AllEntries | QDir::System);
    ASSERT_EQ(aside.size(), 1);

    // The clean-up took the link alone; the user links the folder again.
    EXPECT_FALSE(QFileInfo(maps + QStringLiteral("tmp")).isSymLink());
    ASSERT_TRUE(QFile::link(away + QStringLiteral("/work"), maps + QStringLiteral("tmp")));
    const QString work = MapIndex::tmpFolderPath(true); // a chart download starts
    ASSERT_FALSE(work.isEmpty());
    EXPECT_FALSE(QFileInfo(maps + QStringLiteral("tmp")).isSymLink());
    EXPECT_TRUE(outsideUnchanged());
    MapIndex::deleteTmpFolder(); // and ends
    EXPECT_TRUE(outsideUnchanged());
}
