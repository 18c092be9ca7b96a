// The store operations worker: each job code on a temporary store, its
// errors, cancelling, the guard against exceptions and the entry locks.

#include "app/guidance/autopilot_output.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/storage_root.hpp"
#include "app/tracks/multi_track_entry_analysis.hpp"
#include "app/trackmanager/track_store_operation.hpp"
#include "tests/app/tracks/test_storage_root.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include "tests/support/locked_folder.hpp"
#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <unistd.h>

using namespace qov;

namespace {

// Two places depend on this folder: every test's temporary directory is made inside it, and the
// goto test looks for tmproute_dir directly beneath it, outside its own directory.
const QString& testRoot() { return testStorageRoot(); }

// One emission of trackStoreOperationResults, its arguments in signal order. The initial oper of
// -100 matches none of the job codes used here, so a report that was never filled cannot pass for
// a real one.
struct Report {
    int oper = -100;
    bool err = false;
    QString message;
    TrackStoreOperationResultSharedPtr result;
};

// What one job emitted, in order of emission. The finished signals are counted apart from the
// reports because the two can differ: a cancelled job finishes once with no report, and an unknown
// code does neither.
struct Outcome {
    std::vector<Report> reports;
    int finished = 0;
};

Track line(int64_t start, int points, double lat0 = 46) {
    Track t;
    t.startTime = start;
    for (int i = 0; i < points; ++i) t.append(TrackPoint(lat0 + i * 0.001, -2 - i * 0.001, 2.0f, i * 1000, 0, 5));
    return t;
}

// An entry whose path() runs a hook: lets a test act at a chosen moment of
// a job, or make the job meet a failure that is no QovException.
class HookedEntry final : public TrackEntry {
public:
    // An empty hook is allowed, and path() then just forwards to the inner entry.
    HookedEntry(TrackEntrySharedPtr inner, std::function<void()> hook) : inner(std::move(inner)), hook(std::move(hook)) {}
    QString name() const override { return inner->name(); }
    void setName(const QString& n) override { inner->setName(n); }
    // The hook runs on every read of the path, not once per job, so it has to bear repetition. It
    // runs before the inner path is fetched: if it throws, the caller gets the exception and no
    // path.
    QString path() const override {
        if (hook) hook();
        return inner->path();
    }
    int type() const override { return inner->type(); }
    void saveAlongRoute(const PoiCollectionSharedPtr& w) override { inner->saveAlongRoute(w); }

private:
    TrackEntrySharedPtr inner;
    std::function<void()> hook;
};

// Answers both kinds of tile deletion with the preset ok and error, and keeps a copy of every list
// it was given. The synchronous call fills its output arguments before returning, the other one
// answers through a callback on a thread of its own.
class FakeTiles final : public TileDatabaseDeleter {
public:
    // The code 5 test looks for this path in asyncLists, which shows that the list returned here
    // is the one handed on for deletion.
    TileStoreList removeAllCharts() override { return {{"/charts/a.mbtiles", "a"}}; }
    void deleteTiles(std::shared_ptr<TileStoreList> list, std::function<void(bool, std::string)> done) override {
        asyncLists.push_back(*list);
        // The callback reads ok and error when the thread runs, possibly after this call has
        // returned. A test must join worker before it changes those fields, calls this again or
        // lets the object go: assigning over or destroying a joinable std::thread ends the
        // program.
        worker = std::thread([done, this] { done(ok, error); });
    }
    void deleteTilesSync(std::shared_ptr<TileStoreList> list, bool& okOut, std::string& errorOut) override {
        syncLists.push_back(*list);
        okOut = ok;
        errorOut = error;
    }
    bool ok = true;
    std::string error;
    std::vector<TileStoreList> asyncLists;
    std::vector<TileStoreList> syncLists;
    std::thread worker;
};

// Keeps each waypoint sent as one text, so that a test can compare identifier, position and order
// in a single step.
class FakeAutoPilot final : public SendToAutoPilot {
public:
    void sendSteering(const AutopilotSteering&) override {}
    void sendWaypoint(double lon, double lat, const QString& id) override {
        // Longitude comes first in the call but latitude first in the text: latitude 40 and
        // longitude 5 give ":40,5". The numbers are put into the pattern before the identifier is
        // joined on, so a percent sign in a name would not be taken for a placeholder.
        sent.push_back(id + QString(":%1,%2").arg(lat).arg(lon));
    }
    std::vector<QString> sent;
};

// Gives every test an empty store in a directory of its own. A job goes through make(), its
// setters and then run(), which calls doWork() on the test's thread, so its reports are complete
// when run() returns. Code 5 is the exception, since it reports from another thread, and its test
// makes its own connection.
class TrackStoreOperationTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so the tests can use dir and store
    // without checking them. The store sits in a subfolder, which keeps it apart from the import
    // files that tests write beside it.
    void SetUp() override {
        ASSERT_FALSE(testRoot().isEmpty());
        dir = std::make_unique<QTemporaryDir>(testRoot() + "/op-XXXXXX");
        ASSERT_TRUE(dir->isValid());
        store = std::make_unique<FileTrackStore>(dir->path() + "/importdb");
    }
    // The recording check is set through a free function and so outlives the fixture. Clearing it
    // here, which also happens after a failed test, keeps one test's recorded entry from affecting
    // the next.
    void TearDown() override { setRecordingCheck(nullptr); }

    // The operation gets a plain pointer to the store, which the fixture keeps owning, so the
    // operation has to be gone before the fixture is.
    std::unique_ptr<TrackStoreOperation> make(int code) {
        auto op = std::make_unique<TrackStoreOperation>(code);
        op->setStore(store.get());
        return op;
    }
    // The connected lambdas write into the local Outcome, so this fits only jobs that emit
    // everything before doWork() returns. An operation goes through here once, because its
    // connections stay in place afterwards.
    static Outcome run(TrackStoreOperation& op) {
        Outcome r;
        // Without a receiver object the lambda is called directly in the emitting thread, so no
        // event loop is needed to collect the reports.
        QObject::connect(&op, &TrackStoreOperation::trackStoreOperationResults, [&r](int o, bool e, QString m,
                                                                                 TrackStoreOperationResultSharedPtr res) {
            r.reports.push_back({o, e, m, res});
        });
        QObject::connect(&op, &TrackStoreOperation::finished, [&r] { ++r.finished; });
        op.doWork();
        return r;
    }
    // A file of `bytes` in the test's folder.
    QString inFolder(const QString& name, const QByteArray& bytes) {
        // The file is closed when f goes out of scope on return, so the bytes are on disk before
        // the caller hands the path to a job. EXPECT is used since a fatal assertion cannot stand
        // in a function that returns a value.
        const QString path = dir->path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The setters run before doWork(), and the operation is destroyed on return. What it reported
    // stays usable because each Report shares ownership of its result.
    Outcome runCode(int code, const std::function<void(TrackStoreOperation&)>& setUp) {
        auto op = make(code);
        setUp(*op);
        return run(*op);
    }
    // The points are numbered from 0 in name and position: collectionWith("four", 4) holds "four0"
    // at 40,5 up to "four3" at 43,8. Tests use these names to tell where a merged or sent point
    // came from.
    TrackEntrySharedPtr collectionWith(const QString& name, int count) {
        auto entry = store->createWayPointCollectionEntry(name);
        auto pois = std::make_shared<PoiCollection>();
        for (int i = 0; i < count; ++i) pois->add(makePoi(PoiType::Generic, 40 + i, 5 + i, name + QString::number(i), NAN, QString()));
        store->saveWayPointCollection(entry, pois);
        return entry;
    }
    // Stores one segment per size, each a degree further north and starting 100000 later than the
    // one before. The sizes {500, 500, 20} give segments from latitudes 46, 47 and 48. Just the
    // last append passes true, and an empty list leaves an entry without segments.
    TrackEntrySharedPtr trackWith(const QString& name, std::vector<int> sizes) {
        auto entry = store->createTrackEntry(name);
        int64_t start = 1000;
        for (size_t i = 0; i < sizes.size(); ++i) {
            store->appendTrackSegment(entry, line(start, sizes[i], 46 + double(i)), i + 1 == sizes.size());
            start += 100000;
        }
        return entry;
    }
    // Makes the store treat this entry as the one being recorded. Both paths are cleaned before
    // they are compared, so a trailing or doubled slash makes no difference. A second call
    // replaces the first entry, as there is one check at a time.
    void recordInto(const TrackEntrySharedPtr& entry) {
        const QString p = QDir::cleanPath(entry->path());
        setRecordingCheck([p](const QString& path) { return QDir::cleanPath(path) == p; });
    }

    // Declared before the store, so it is destroyed after it: the folder is removed when the store
    // no longer exists.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<FileTrackStore> store;
};

} // namespace

// Not even finished is emitted for such a code, so a caller that waits for the signal would wait
// in vain. The value -1 lies directly below code 0, which is a real job.
TEST_F(TrackStoreOperationTest, CodesOutsideTheRangeEmitNothing) {
    for (int code : {-1, 23, 99}) {
        Outcome r = runCode(code, [](TrackStoreOperation&) {});
        EXPECT_TRUE(r.reports.empty()) << code;
        EXPECT_EQ(r.finished, 0) << code;
    }
}

TEST_F(TrackStoreOperationTest, SimplifiedTracksInEntryOrderAndCancelStopsBeforeTheNextEntry) {
    std::vector<TrackEntrySharedPtr> list;
    // The sizes are 10, 20, 30, 40 and 50 points, so the point counts of the results reveal the
    // order in which they were returned.
    for (int i = 0; i < 5; ++i) list.push_back(trackWith(QString("t%1").arg(i), {10 + i * 10}));
    Outcome all = runCode(0, [&](TrackStoreOperation& op) { op.setEntries(list); });
    ASSERT_EQ(all.reports.size(), 1u);
    ASSERT_FALSE(all.reports[0].err);
    ASSERT_EQ(all.reports[0].result->simplifiedTracks->size(), 5u);
    EXPECT_LT(all.reports[0].result->simplifiedTracks->at(0)->pointCount(),
              all.reports[0].result->simplifiedTracks->at(4)->pointCount());

    auto op = make(0);
    std::vector<TrackEntrySharedPtr> hooked = list;
    TrackStoreOperation* raw = op.get();
    int loads = 0;
    // The first read of the second entry's path cancels the job while that entry is being worked
    // on. The entry is still completed, as its cache file shows, and the third one is not begun.
    hooked[1] = std::make_shared<HookedEntry>(list[1], [raw, &loads] {
        ++loads;
        raw->cancel();
    });
    op->setEntries(hooked);
    op->setSimplifierFlag(false); // directed: caches the first run did not write
    Outcome r = run(*op);
    EXPECT_TRUE(r.reports.empty());
    EXPECT_EQ(r.finished, 1);
    EXPECT_GE(loads, 1);
    // Plain entries are built from the paths only to work out where the cache files lie. The
    // argument false has to match the simplifier flag set above, as the first run's caches are
    // under the other setting.
    EXPECT_TRUE(QFileInfo::exists(FileTrackEntry(list[1]->path(), "", 1).simplifiedCachePath(false)));
    EXPECT_FALSE(QFileInfo::exists(FileTrackEntry(list[2]->path(), "", 1).simplifiedCachePath(false)));
}

TEST_F(TrackStoreOperationTest, WaypointCollectionsMergeInOrderOrReportWhyNot) {
    auto three = collectionWith("three", 3);
    auto four = collectionWith("four", 4);
    auto empty1 = store->createWayPointCollectionEntry("e1");
    auto empty2 = store->createWayPointCollectionEntry("e2");
    auto def = store->defaultWayPointCollection();
    // The expected outcome of one selection: either an error text, or the number of merged points
    // and whether the result still names an entry.
    struct Case {
        std::vector<TrackEntrySharedPtr> list;
        const char* error;
        int size;
        bool entryKept;
    };
    // The default collection on its own, when empty, gets a message of its own. As soon as another
    // empty collection is selected with it, the general message is used.
    const Case cases[] = {
        {{def}, "You have not created any waypoints.", 0, false},
        {{empty1, empty2}, "Waypoints could not be loaded.", 0, false},
        {{def, empty1}, "Waypoints could not be loaded.", 0, false},
        {{three, four}, nullptr, 7, false},
        {{four}, nullptr, 4, true},
    };
    for (const Case& c : cases) {
        Outcome r = runCode(1, [&](TrackStoreOperation& op) { op.setCollectionEntries(c.list); });
        ASSERT_EQ(r.reports.size(), 1u);
        EXPECT_EQ(r.finished, 1);
        const Report& rep = r.reports[0];
        EXPECT_EQ(rep.oper, 1);
        EXPECT_EQ(rep.err, c.error != nullptr);
        if (c.error) {
            EXPECT_EQ(rep.message, c.error);
            // An error case ends here, so the result is looked at only after a success.
            continue;
        }
        ASSERT_TRUE(rep.result && rep.result->poiCollection);
        EXPECT_EQ(rep.result->poiCollection->size(), c.size);
        // The result names an entry when a single collection was loaded. Points merged from
        // several collections belong to no one entry, so it stays null.
        EXPECT_EQ(rep.result->wayPointsEntry != nullptr, c.entryKept);
    }
    Outcome merged = runCode(1, [&](TrackStoreOperation& op) { op.setCollectionEntries({three, four}); });
    // "three" fills positions 0 to 2, so position 3 must be the first point of "four". This pins
    // the order of the merge, which the size of 7 alone would not.
    EXPECT_EQ(merged.reports[0].result->poiCollection->at(3)->name(), "four0");
}

TEST_F(TrackStoreOperationTest, ImportReportsTheFormatAndTheReadersErrors) {
    const QString good = dir->path() + "/a.gpx";
    const QString bad = dir->path() + "/b.gpx";
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("<gpx><trk><name>A</name><trkseg><trkpt lat=\"1\" lon=\"2\"/><trkpt lat=\"1.1\" lon=\"2\"/></trkseg></trk></gpx>");
    // The file is closed before the job starts, because buffered bytes might otherwise not be on
    // disk when the reader opens it.
    g.close();
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    // The name element is closed by the wrong tag, which is an XML error and not merely missing
    // content.
    b.write("<gpx><trk><name>A</trk>");
    b.close();
    Outcome ok = runCode(2, [&](TrackStoreOperation& op) { op.setFilePath(good); });
    ASSERT_EQ(ok.reports.size(), 1u);
    EXPECT_FALSE(ok.reports[0].err) << ok.reports[0].message.toStdString();
    ASSERT_TRUE(ok.reports[0].result);
    EXPECT_EQ(ok.reports[0].result->importSummary, "Imported 1 track. The track is listed under Routes.");
    // Routes and tracks are counted together, so this checks that one line was stored, wherever it
    // is listed.
    EXPECT_EQ(store->routes().size() + store->tracks().size(), 1u);

    Outcome broken = runCode(2, [&](TrackStoreOperation& op) { op.setFilePath(bad); });
    ASSERT_EQ(broken.reports.size(), 1u);
    EXPECT_TRUE(broken.reports[0].err);
    EXPECT_FALSE(broken.reports[0].message.isEmpty());

    // This file is never created: the extension alone is enough for the refusal, and the message
    // speaks of the format and not of a missing file.
    Outcome other = runCode(2, [&](TrackStoreOperation& op) { op.setFilePath(dir->path() + "/c.txt"); });
    ASSERT_EQ(other.reports.size(), 1u);
    EXPECT_EQ(other.reports[0].message, "Unsupported file format. Only GPX and KML files are supported for import.");

    // Cancelled before it starts: the reader stops at once, nothing is shown.
    auto op = make(2);
    op->setFilePath(good);
    // The request is made before doWork() and has to survive its start, so the job must not reset
    // the flag when it begins.
    op->cancel();
    Outcome cancelled = run(*op);
    EXPECT_TRUE(cancelled.reports.empty());
    EXPECT_EQ(cancelled.finished, 1);
}

// Several files in one job: a file that fails is named with its reason in
// the one error report, the files before and after it are imported, and the
// job counts the files as it goes. All good: the summary of them all.
TEST_F(TrackStoreOperationTest, ABatchOfFilesReportsEachFailedFileAndImportsTheRest) {
    auto route = [](const char* name) {
        return QByteArray("<gpx><rte><name>") + name +
               "</name><rtept lat=\"46.1\" lon=\"-2.1\"/><rtept lat=\"46.2\" lon=\"-2.2\"/></rte></gpx>";
    };
    const QString first = inFolder("first.gpx", route("First"));
    const QString broken = inFolder("broken.gpx", "<gpx><rte><name>Half</rte>");
    const QString notes = inFolder("notes.txt", "not a track");
    const QString last = inFolder("last.gpx", route("Last"));
    // The broken file is first imported alone to learn its error text, so the test does not depend
    // on the XML parser's wording. This run leaves no route behind, as the list of names checked
    // below shows.
    const Outcome alone = runCode(2, [&](TrackStoreOperation& op) { op.setFilePath(broken); });
    ASSERT_EQ(alone.reports.size(), 1u);
    const QString brokenError = alone.reports[0].message;
    ASSERT_FALSE(brokenError.isEmpty());

    std::vector<std::pair<int, int>> progress;
    auto op = make(2);
    op->setFilePaths({first, broken, notes, last});
    QObject::connect(op.get(), &TrackStoreOperation::importProgress,
                     [&](int fileNumber, int files) { progress.emplace_back(fileNumber, files); });
    const Outcome mixed = run(*op);
    ASSERT_EQ(mixed.reports.size(), 1u);
    EXPECT_EQ(mixed.finished, 1);
    // The batch counts as failed when one file fails, even though two routes were stored. The
    // message therefore opens with what was imported and then names each failed file with its
    // reason.
    EXPECT_TRUE(mixed.reports[0].err);
    EXPECT_EQ(mixed.reports[0].message,
              "Imported 2 routes.\n2 of 4 files could not be imported:\nbroken.gpx: " + brokenError +
                  "\nnotes.txt: Unsupported file format. Only GPX and KML files are supported for import.");
    // The count also moves on for the file that fails and for the one with an unsupported format,
    // so it reaches 4 of 4.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    QStringList names;
    // A second store opened on the same folder has to read the routes from disk, so this does not
    // rest on what the first store remembers.
    for (const auto& e : FileTrackStore(dir->path() + "/importdb").routes()) names << e->name();
    EXPECT_EQ(names, QStringList({"First", "Last"}));

    const Outcome good = runCode(2, [&](TrackStoreOperation& op) { op.setFilePaths({first, last}); });
    ASSERT_EQ(good.reports.size(), 1u);
    EXPECT_FALSE(good.reports[0].err);
    EXPECT_EQ(good.reports[0].result->importSummary, "Imported 2 routes.");
    // First and Last are now stored twice: importing a file again adds new routes and does not
    // replace those of the same name.
    EXPECT_EQ(store->routes().size(), 4u);
}

// A file of a batch that breaks off after a whole route keeps that route
// (as it would alone), and the box counts it with the others' routes.
TEST_F(TrackStoreOperationTest, ABatchCountsTheRoutesAFailedFileKept) {
    const QByteArray route = "<rte><name>%1</name><rtept lat=\"46.1\" lon=\"-2.1\"/><rtept lat=\"46.2\" lon=\"-2.2\"/></rte>";
    // QByteArray::replace changes the array it is called on, so each use works on a copy of the
    // pattern.
    const QString whole = inFolder("whole.gpx", "<gpx>" + QByteArray(route).replace("%1", "Whole") + "</gpx>");
    // The data ends inside a tag of the second route. The first route is complete by then, and
    // that one is kept.
    const QString cut = inFolder("cut.gpx", "<gpx>" + QByteArray(route).replace("%1", "Kept") + "<rte><name>Cut</name><rtept");
    const Outcome alone = runCode(2, [&](TrackStoreOperation& op) { op.setFilePath(cut); });
    ASSERT_EQ(alone.reports.size(), 1u);
    ASSERT_TRUE(alone.reports[0].err);
    const Outcome both = runCode(2, [&](TrackStoreOperation& op) { op.setFilePaths({whole, cut}); });
    ASSERT_EQ(both.reports.size(), 1u);
    EXPECT_TRUE(both.reports[0].err);
    // The count of 2 is made up of "Whole" and the "Kept" route from the file that failed. The
    // texts are compared as std::string so that a mismatch prints readably.
    EXPECT_EQ(both.reports[0].message.toStdString(),
              ("Imported 2 routes.\n1 of 2 files could not be imported:\ncut.gpx: " + alone.reports[0].message).toStdString());
    QStringList names;
    for (const auto& e : FileTrackStore(dir->path() + "/importdb").routes()) names << e->name();
    // The first "Kept" comes from the import of the cut file alone, the other two names from the
    // batch.
    EXPECT_EQ(names.join('|').toStdString(), "Kept|Whole|Kept");
}

// Cancelled in the middle of many files: no report, one finished, and the
// files done before the cancel stay imported and listed.
TEST_F(TrackStoreOperationTest, ACancelledBatchKeepsTheFilesItFinished) {
    QStringList files;
    // There are far more files than the 20 after which the job is cancelled, so a job that ignored
    // the request would be caught by the upper bounds below.
    for (int i = 0; i < 400; ++i) {
        files << dir->path() + QString("/many%1.gpx").arg(i);
        QFile f(files.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString("<gpx><rte><name>Many %1</name><rtept lat=\"46.1\" lon=\"-2.1\"/>"
                        "<rtept lat=\"46.2\" lon=\"-2.2\"/></rte></gpx>")
                    .arg(i)
                    .toUtf8());
    }
    auto op = make(2);
    op->setFilePaths(files);
    int seen = 0;
    QObject::connect(op.get(), &TrackStoreOperation::importProgress, [&](int file, int) {
        seen = file;
        // The request comes from inside the progress signal, while doWork() is still running. File
        // 20 counts as done by then, which is why at least 20 routes are expected.
        if (file == 20) op->cancel();
    });
    const Outcome cancelled = run(*op);
    EXPECT_TRUE(cancelled.reports.empty());
    EXPECT_EQ(cancelled.finished, 1);
    EXPECT_LT(seen, 400);
    // The bounds leave open how soon after the request the job stops; it just has to be before the
    // last file.
    const auto routes = FileTrackStore(dir->path() + "/importdb").routes();
    EXPECT_GE(routes.size(), 20u);
    EXPECT_LT(routes.size(), 400u);
    for (size_t i = 0; i < routes.size(); ++i) {
        // The names must run from "Many 0" without a gap, so what is kept is an unbroken beginning
        // of the batch and not a scattered choice.
        EXPECT_EQ(routes[i]->name(), QString("Many %1").arg(i));
        // Loading each route shows that it was stored in full: a route cut short by the cancel
        // would not give its two points.
        EXPECT_EQ(FileTrackEntry(routes[i]->path(), routes[i]->name(), 0).loadRoute()->size(), 2);
    }
}

// Every import says what it stored or why nothing: files that are not what
// their name says, files with nothing in them, lines without a valid point,
// and a KMZ whose entry fails its CRC check; lines with more points than a
// route can be edited with are stored. Nothing of a refused file stays in
// the store.
TEST_F(TrackStoreOperationTest, ImportsSayWhatTheyStoredOrWhyNothing) {
    auto points = [](int n, const char* tag) {
        QByteArray out;
        // The number is written as the decimals of the latitude, so 1 and 10 give "46.1" and
        // "46.10", the same place. That does no harm here, as these cases look at how many lines
        // are stored and not at positions.
        for (int i = 0; i < n; ++i) out += QByteArray("<") + tag + " lat=\"46." + QByteArray::number(i) + "\" lon=\"-2\"/>";
        return out;
    };
    auto kmlLine = [](int n) {
        QByteArray out;
        // KML puts the longitude first. Four decimals keep neighbouring points distinct: point 1
        // is at 46.0001 and point 10000 at 47.0000.
        for (int i = 0; i < n; ++i) out += "-2," + QByteArray::number(46 + i * 1e-4, 'f', 4) + " ";
        return out;
    };
    const QByteArray kml = "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
                           "<Placemark><name>Leg</name><LineString><coordinates>-2,46 -2.1,46.1</coordinates>"
                           "</LineString></Placemark></Document></kml>";
    // Two routes, one track and three waypoints. The store lists three routes afterwards, since an
    // imported track is listed among them.
    const QByteArray gpx = "<gpx>"
                           "<rte><name>R1</name>" + points(2, "rtept") + "</rte>"
                           "<rte><name>R2</name>" + points(3, "rtept") + "</rte>"
                           "<trk><name>T</name><trkseg>" + points(2, "trkpt") + "</trkseg></trk>"
                           "<wpt lat=\"1\" lon=\"2\"/><wpt lat=\"3\" lon=\"4\"/><wpt lat=\"5\" lon=\"6\"/></gpx>";
    const struct {
        const char* file;
        QByteArray content;
        bool err;
        QString said;
        size_t routes; // in the store afterwards, counted from 0 for each case
    } cases[] = {
        {"page.gpx", "<html><body><p>Hello</p></body></html>", true,
         "This is not a GPX file: its document is <html>.", 0},
        {"renamed.gpx", kml, true, "This is not a GPX file: its document is <kml>.", 0},
        {"renamed.kml", gpx, true, "This is not a KML file: its document is <gpx>.", 0},
        {"empty.gpx", "<gpx/>", true, "Nothing was imported: the file holds no routes, tracks or waypoints.", 0},
        {"empty.kml", "<kml><Document/></kml>", true,
         "Nothing was imported: the file holds no routes, tracks or waypoints.", 0},
        {"invalid.gpx",
         "<gpx><trk><name>Bad</name><trkseg><trkpt lat=\"200\" lon=\"0\"/><trkpt lat=\"x\" lon=\"1\"/>"
         "<trkpt lat=\"1\" lon=\"361\"/></trkseg></trk></gpx>",
         true,
         "Nothing was imported: the file holds only what was left out. Left out: 1 route or track without a valid "
         "point.",
         0},
        {"invalid.kml",
         "<kml><Document><Placemark><LineString><coordinates>0,95 370,0</coordinates></LineString></Placemark>"
         "</Document></kml>",
         true,
         "Nothing was imported: the file holds only what was left out. Left out: 1 route or track without a valid "
         "point.",
         0},
        // Within a turn past 180 a longitude is on its meridian (181 is 179 W).
        {"east-only.gpx", "<gpx><trk><name>E</name><trkseg><trkpt lat=\"1\" lon=\"181\"/></trkseg></trk></gpx>", false,
         "Imported 1 track. The track is listed under Routes.", 1},
        {"east-only.kml",
         "<kml><Document><Placemark><LineString><coordinates>190,0 191,0</coordinates></LineString></Placemark>"
         "</Document></kml>",
         false, "Imported 1 route.", 1},
        // Longer than a route can be edited with: stored whole all the same.
        {"long.gpx", "<gpx><rte><name>Long</name>" + points(10001, "rtept") + "</rte><trk><name>Longer</name><trkseg>" +
                         points(12000, "trkpt") + "</trkseg></trk></gpx>",
         false, "Imported 1 route, 1 track. The track is listed under Routes.", 2},
        {"long.kml", "<kml><Document><Placemark><LineString><coordinates>" + kmlLine(10001) +
                         "</coordinates></LineString></Placemark></Document></kml>",
         false, "Imported 1 route.", 1},
        {"good.gpx", gpx, false, "Imported 2 routes, 1 track, 3 waypoints. The track is listed under Routes.", 3},
        {"good.kml", kml, false, "Imported 1 route.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Only the routes are cleared between cases. That makes the expected route counts start at
        // 0 each time.
        for (const auto& e : store->routes()) store->deleteEntry(e);
        const QString path = dir->path() + "/" + c.file;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        Outcome outcome = runCode(2, [&](TrackStoreOperation& op) { op.setFilePath(path); });
        ASSERT_EQ(outcome.reports.size(), 1u);
        EXPECT_EQ(outcome.reports[0].err, c.err);
        // A refusal speaks through the message, a success through the summary in the result. A
        // success without a result gives an empty text, so the comparison fails instead of a null
        // pointer being followed.
        const QString said = c.err ? outcome.reports[0].message
                                   : (outcome.reports[0].result ? outcome.reports[0].result->importSummary : QString());
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(store->routes().size(), c.routes);
        // Waypoint collections are not cleared between cases, so one left by an earlier case would
        // show here. This works because the cases that expect an error all stand before good.gpx,
        // the one that brings waypoints.
        if (c.err) { EXPECT_EQ(store->wayPointCollections().size(), 1u) << "only the default collection"; }
    }

    // A KMZ whose entry does not match its CRC is refused with nothing stored.
    for (const auto& e : store->routes()) store->deleteEntry(e);
    const QString kmz = dir->path() + "/damaged.kmz";
    {
        QuaZip zip(kmz);
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        QuaZipFile out(&zip);
        // Stored, not deflated: a changed byte still reads as KML.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly, QuaZipNewInfo("doc.kml"), nullptr, 0, 0));
        out.write(kml);
        // The entry is closed before the archive, whose own close then writes the directory that
        // lists it. Without that directory the file could not be opened as a ZIP.
        out.close();
        zip.close();
    }
    QFile archive(kmz);
    ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
    QByteArray bytes = archive.readAll();
    const int at = bytes.indexOf("<name>Leg</name>");
    ASSERT_GT(at, 0);
    // "<name>" has 6 characters, so this turns "Leg" into "Peg". The length stays the same and the
    // XML stays valid, which leaves the stored checksum as the one thing that no longer fits.
    bytes[at + 6] = 'P';
    // Reading left the position at the end of the file; without going back, the changed copy would
    // be appended to the old one.
    archive.seek(0);
    archive.write(bytes);
    archive.close();
    Outcome damaged = runCode(2, [&](TrackStoreOperation& op) { op.setFilePath(kmz); });
    ASSERT_EQ(damaged.reports.size(), 1u);
    EXPECT_TRUE(damaged.reports[0].err);
    EXPECT_EQ(damaged.reports[0].message, "The archive is damaged at the entry: doc.kml");
    EXPECT_TRUE(store->routes().empty());
    // The refusal must also clear away anything that was unpacked on the way, not only keep the
    // route out of the store.
    EXPECT_TRUE(QDir(store->tempUploadFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(TrackStoreOperationTest, RoutesSaveNewOrIntoTheirEntryAndLoadForEditing) {
    auto route = makeEditableRoute(false);
    route->appendPointWithName(-4, 48, "A");
    route->appendPointWithName(-4.1, 48.1, "B");
    // With no entry given, the job creates a new route under the name passed and returns its
    // entry, which the next save needs.
    Outcome saved = runCode(4, [&](TrackStoreOperation& op) { op.setRouteEdit(route, nullptr, "Harbour"); });
    ASSERT_EQ(saved.reports.size(), 1u);
    ASSERT_FALSE(saved.reports[0].err) << saved.reports[0].message.toStdString();
    const TrackEntrySharedPtr entry = saved.reports[0].result->trackEntry;
    ASSERT_TRUE(entry);
    ASSERT_EQ(store->routes().size(), 1u);
    EXPECT_EQ(store->routes()[0]->name(), "Harbour");

    route->appendPoint(-4.2, 48.2);
    // With an entry given, the points go into that entry and the name is not used: there is still
    // one route, still called "Harbour".
    Outcome into = runCode(4, [&](TrackStoreOperation& op) { op.setRouteEdit(route, entry, "Ignored"); });
    ASSERT_FALSE(into.reports[0].err);
    EXPECT_EQ(into.reports[0].result->trackEntry, entry);
    EXPECT_EQ(store->routes().size(), 1u);
    EXPECT_EQ(store->routes()[0]->name(), "Harbour");

    Outcome loaded = runCode(3, [&](TrackStoreOperation& op) { op.setEditEntry(entry); });
    ASSERT_FALSE(loaded.reports[0].err);
    // The three points are the two saved first and the one added before the second save, so the
    // load sees the later content. The entry comes back as well, which allows an editor to save
    // into it again.
    EXPECT_EQ(loaded.reports[0].result->editableRoute->size(), 3);
    EXPECT_EQ(loaded.reports[0].result->trackEntry, entry);

    // The two segments hold 6000 + 6000 = 12000 points. Loading for editing ends in an error and
    // does not return a shortened route.
    auto huge = trackWith("huge", {6000, 6000});
    Outcome tooMany = runCode(3, [&](TrackStoreOperation& op) { op.setEditEntry(huge); });
    ASSERT_EQ(tooMany.reports.size(), 1u);
    EXPECT_EQ(tooMany.reports[0].message, "This track has way too many points to be edited on an embedded device.");
}

TEST_F(TrackStoreOperationTest, AddedWaypointsTakeTheirKindFromTheData) {
    struct Case {
        double altitude;
        const char* photo;
        int kind;
    };
    // The kind follows from what is filled in: neither altitude nor photo gives 0, an altitude
    // gives 1, a photo without altitude gives 3.
    const Case cases[] = {{NAN, "", 0}, {12.5, "", 1}, {NAN, "/pics/p.jpg", 3}};
    int n = 0;
    for (const Case& c : cases) {
        Outcome r = runCode(6, [&](TrackStoreOperation& op) {
            // The lambda sees n before it is raised below, so the first waypoint passes a null
            // string as its last value and the later ones pass "anchor".
            op.setWayPointData(-3, 47, c.altitude, "w", c.photo, n == 0 ? QString() : QString("anchor"));
        });
        ++n;
        ASSERT_EQ(r.reports.size(), 1u);
        ASSERT_FALSE(r.reports[0].err) << r.reports[0].message.toStdString();
        const auto& coll = r.reports[0].result->poiCollection;
        // The result holds the whole collection and not just the new point, so its size grows from
        // 1 to 3 over the cases.
        ASSERT_EQ(coll->size(), n);
        EXPECT_EQ(poiTypeCode(coll->last()->typeCode()), c.kind);
        // No entry was set on the operation, and the points then go to the default collection.
        EXPECT_TRUE(store->isDefaultWayPointCollection(r.reports[0].result->wayPointsEntry));
    }
    auto stored = FileTrackEntry(store->defaultWayPointCollection()->path(), "", 2).loadAlongRoute();
    ASSERT_EQ(stored->size(), 3);
    EXPECT_EQ(stored->at(1)->description(), "anchor");
}

TEST_F(TrackStoreOperationTest, WaypointUpdatesCheckTheIndexAndWriteOnlyWhenValid) {
    auto coll = collectionWith("c", 3);
    const QString file = FileTrackEntry(coll->path(), "", 2).path() + "/alongroute.txt.gz";
    const auto before = QFileInfo(file).lastModified();
    for (int code : {7, 8, 9}) {
        // The collection has the positions 0 to 2, so -1 and 3 are the nearest values outside it
        // on either side.
        for (int index : {-1, 3}) {
            Outcome r = runCode(code, [&](TrackStoreOperation& op) {
                op.setEntry(coll);
                op.setWayPointIndex(index);
            });
            ASSERT_EQ(r.reports.size(), 1u);
            EXPECT_EQ(r.reports[0].message, "Incorrect usage of updatePoiAndSave") << code << " " << index;
        }
    }
    // The time of the file is compared as well as the content, because a rewrite with the same
    // three points would otherwise go unnoticed.
    EXPECT_EQ(QFileInfo(file).lastModified(), before);
    EXPECT_EQ(FileTrackEntry(coll->path(), "", 2).loadAlongRoute()->size(), 3);

    runCode(7, [&](TrackStoreOperation& op) {
        op.setEntry(coll);
        op.setWayPointIndex(1);
        op.setWayPointName("Renamed");
    });
    runCode(9, [&](TrackStoreOperation& op) {
        op.setEntry(coll);
        op.setWayPointIndex(2);
        op.setIconName("buoy");
    });
    // Removal comes last because it moves the positions: the point renamed at 1 is then at 0, and
    // the one given an icon at 2 is then at 1.
    Outcome removed = runCode(8, [&](TrackStoreOperation& op) {
        op.setEntry(coll);
        op.setWayPointIndex(0);
    });
    ASSERT_FALSE(removed.reports[0].err);
    auto back = FileTrackEntry(coll->path(), "", 2).loadAlongRoute();
    ASSERT_EQ(back->size(), 2);
    EXPECT_EQ(back->at(0)->name(), "Renamed");
    // The icon name is kept in the point's description, so that is where it is read back.
    EXPECT_EQ(back->at(1)->description(), "buoy");
}

TEST_F(TrackStoreOperationTest, DeleteRenameAndReverse) {
    auto doomed = trackWith("doomed", {5});
    // A delete job takes its entries through setCollectionEntries, for tracks and routes as well
    // as for collections.
    Outcome del = runCode(10, [&](TrackStoreOperation& op) { op.setCollectionEntries({doomed}); });
    ASSERT_FALSE(del.reports[0].err);
    EXPECT_FALSE(QFileInfo::exists(doomed->path()));
    EXPECT_TRUE(store->tracks().empty());

    Outcome renameDefault = runCode(11, [&](TrackStoreOperation& op) {
        op.setEntryAndName(store->defaultWayPointCollection(), "x");
    });
    EXPECT_EQ(renameDefault.reports[0].message, "Default Way Points Collection cannot be renamed.");
    auto coll = collectionWith("old", 1);
    Outcome rename = runCode(11, [&](TrackStoreOperation& op) { op.setEntryAndName(coll, "new\nname"); });
    ASSERT_FALSE(rename.reports[0].err);
    // Position 0 is the default collection, so the renamed one is at 1. The line break in the new
    // name has become a space.
    EXPECT_EQ(store->wayPointCollections()[1]->name(), "new name");

    // Segments A (100 points) and B (50): B reversed, then A reversed.
    auto harbour = store->createRouteEntry("Harbour run");
    store->appendRouteSegment(harbour, line(1000, 100, 46));
    store->appendRouteSegment(harbour, line(500000, 50, 47));
    IntVector index;
    // The index counts points across the segments: 0 is the first of A and 149 the last of B, as
    // 100 + 50 points run from 0 to 149.
    index.values = {0, 149};
    auto points = std::make_shared<PoiCollection>();
    points->add(makePoi(PoiType::Generic, 46, -2, "first", NAN, QString()));
    points->add(makePoi(PoiType::Generic, 47.049, -2.049, "last", NAN, QString()));
    store->commitTempRoute(harbour, index, points, nullptr);
    Outcome rev = runCode(14, [&](TrackStoreOperation& op) { op.setEntries({harbour}); });
    ASSERT_EQ(rev.reports.size(), 1u);
    ASSERT_FALSE(rev.reports[0].err) << rev.reports[0].message.toStdString();
    // Reversing adds a new route and leaves the original in place.
    ASSERT_EQ(store->routes().size(), 2u);
    auto reversed = std::static_pointer_cast<FileTrackEntry>(store->routes()[1]);
    EXPECT_EQ(reversed->name(), "Reversed - Harbour run");
    const auto segs = reversed->segmentEntries();
    ASSERT_EQ(segs.size(), 2u);
    const auto first = segs[0]->loadTrack();
    ASSERT_EQ(first->points.size(), 50u);
    // The new route starts with the last point of B, at 47 + 49 * 0.001 = 47.049.
    EXPECT_NEAR(first->points[0].latitude, 47.049, 1e-9);
    EXPECT_EQ(segs[1]->loadTrack()->points.size(), 100u);
    // The segments change places, but their start times must still rise along the new route.
    EXPECT_GT(segs[1]->loadTrack()->startTime, first->startTime);
    IntVector back;
    reversed->loadRouteIndex(back);
    // Point i moves to 149 - i, so {0, 149} turns into {149, 0} and, put in rising order, reads
    // the same as before. The names of the points, checked next, are what show the swap.
    EXPECT_EQ(back.values, (std::vector<int32_t>{0, 149}));
    EXPECT_EQ(reversed->loadRoutePoints()->at(0)->name(), "last");
}

// Deleting, editing or reversing the entry being recorded is refused and
// leaves its files in place.
TEST_F(TrackStoreOperationTest, TheEntryBeingRecordedIsNeitherDeletedEditedNorReversed) {
    auto live = trackWith("live", {5, 5});
    recordInto(live);
    auto route = makeEditableRoute(false);
    route->appendPoint(1, 2);
    route->appendPoint(2, 3);
    const std::pair<int, std::function<void(TrackStoreOperation&)>> cases[] = {
        {10, [&](TrackStoreOperation& op) { op.setCollectionEntries({live}); }},
        {4, [&](TrackStoreOperation& op) { op.setRouteEdit(route, live, ""); }},
        {14, [&](TrackStoreOperation& op) { op.setEntries({live}); }},
    };
    for (const auto& c : cases) {
        Outcome r = runCode(c.first, c.second);
        ASSERT_EQ(r.reports.size(), 1u) << c.first;
        EXPECT_TRUE(r.reports[0].err) << c.first;
        // A new entry object reads the folder again, so the two segments are counted on disk after
        // each refusal.
        EXPECT_EQ(FileTrackEntry(live->path(), "", 1).segments().size(), 2u) << c.first;
    }
    EXPECT_EQ(store->tracks().size(), 1u);
    // The refused reversal must not leave a half-made route in the list.
    EXPECT_TRUE(store->routes().empty());
}

TEST_F(TrackStoreOperationTest, AnalysisOfStoredAndLiveEntries) {
    auto done = trackWith("done", {10, 10});
    auto running = store->createTrackEntry("running");
    store->appendTrackSegment(running, line(1000, 10), false);
    const QString runningFolder = running->path();
    recordInto(running);
    // Points that exist only in memory, as those of a segment still being recorded do; nothing
    // here stores them.
    auto snapshot = std::make_shared<Track>(line(200000, 10, 48));
    FileTrackEntry(done->path(), "", 1).deleteAnalysis(); // rebuilt from the segments

    Outcome r = runCode(13, [&](TrackStoreOperation& op) {
        op.setEntriesForAnalysis({done}, false);
    });
    ASSERT_FALSE(r.reports[0].err) << r.reports[0].message.toStdString();
    const double stored = r.reports[0].result->trackAnalysis->distance;
    EXPECT_GT(stored, 0);
    // The analysis deleted above is back: the job stores what it computed, so a finished entry
    // need not be computed again.
    EXPECT_TRUE(FileTrackEntry(done->path(), "", 1).hasCompleteAnalysis());

    // The state of the folder before the analysis of the running entry. Unlike a finished entry,
    // one being recorded must not be written to by the job, so both the file names and the bytes
    // of trk.run are compared afterwards.
    const auto filesBefore = QDir(runningFolder).entryList(QDir::Files);
    const QByteArray runBefore = [&] {
        QFile f(runningFolder + "/trk.run");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    Outcome live = runCode(13, [&](TrackStoreOperation& op) {
        op.setEntriesForAnalysis({running}, true);
        op.setLiveSegment([snapshot] { return snapshot; });
    });
    ASSERT_FALSE(live.reports[0].err);
    Outcome savedOnly = runCode(13, [&](TrackStoreOperation& op) { op.setEntriesForAnalysis({running}, true); });
    // The two runs differ only in the live segment, so the greater distance shows that its points
    // were added to the stored ones.
    EXPECT_GT(live.reports[0].result->trackAnalysis->distance, savedOnly.reports[0].result->trackAnalysis->distance);
    EXPECT_EQ(QDir(runningFolder).entryList(QDir::Files), filesBefore);
    QFile after(runningFolder + "/trk.run");
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), runBefore);

    // Two unreadable entries: both messages, in order; the others still count.
    setRecordingCheck(nullptr);
    auto bad1 = trackWith("bad1", {3});
    auto bad2 = trackWith("bad2", {3});
    for (const auto& e : {bad1, bad2}) {
        // A single byte replaces the file's content, which makes the entry unreadable while it
        // stays listed.
        QFile f(e->path() + "/trk.comp");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("x");
    }
    // Run outside a job to learn the message for one unreadable entry. Both entries are damaged in
    // the same way, so the same text is expected twice, joined without a separator.
    MultiTrackEntryAnalysis one({bad1}, false);
    one.execute();
    ASSERT_TRUE(one.hasError());
    const QString oneMessage = one.errorText();
    ASSERT_FALSE(oneMessage.isEmpty());
    Outcome mixed = runCode(13, [&](TrackStoreOperation& op) { op.setEntriesForAnalysis({bad1, done, bad2}, false); });
    ASSERT_EQ(mixed.reports.size(), 1u);
    EXPECT_TRUE(mixed.reports[0].err);
    EXPECT_EQ(mixed.reports[0].message, oneMessage + oneMessage);
    MultiTrackEntryAnalysis direct({bad1, done, bad2}, false);
    direct.execute();
    ASSERT_TRUE(direct.result());
    // The distance equals that of "done" alone: the unreadable entries on either side neither stop
    // the analysis nor add to it.
    EXPECT_DOUBLE_EQ(direct.result()->distance, stored);

    // An entry without segments is no error: it yields a result with distance and duration 0.
    MultiTrackEntryAnalysis nothing({store->createTrackEntry("empty")}, false);
    nothing.execute();
    EXPECT_FALSE(nothing.hasError());
    ASSERT_TRUE(nothing.result());
    EXPECT_EQ(nothing.result()->distance, 0);
    EXPECT_EQ(nothing.result()->duration, 0);
}

TEST_F(TrackStoreOperationTest, GotoWaypointBuildsATemporaryAssistedRoute) {
    auto target = makePoi(PoiType::Generic, 48.5, -4.25, QString(), NAN, QString());
    Outcome first = runCode(15, [&](TrackStoreOperation& op) { op.setGotoTarget(-4.0, 48.0, target); });
    ASSERT_EQ(first.reports.size(), 1u);
    ASSERT_FALSE(first.reports[0].err) << first.reports[0].message.toStdString();
    EXPECT_EQ(first.reports[0].oper, 15);
    ASSERT_TRUE(first.reports[0].result->assistedRoute);
    auto& route = first.reports[0].result->assistedRoute->editableRoute();
    ASSERT_EQ(route.size(), 2);
    // The target has no name, so the route names it by its position, latitude first and with six
    // decimals. It is point 1 because point 0 is the start.
    EXPECT_EQ(route.waypointOfPoint(1)->name(), "48.500000,-4.250000");
    // This folder lies under the common test root and not in the directory of this test, so the
    // count of 1 also depends on each job clearing away earlier temporary routes.
    const QString temp = testRoot() + "/tmproute_dir";
    ASSERT_EQ(QDir(temp).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    // The temporary folder is named after the millisecond: the next one comes in a later one.
    const qint64 then = QDateTime::currentMSecsSinceEpoch();
    qovtest::waitFor([then] { return QDateTime::currentMSecsSinceEpoch() > then + 1; });
    runCode(15, [&](TrackStoreOperation& op) { op.setGotoTarget(-4.0, 48.0, target); });
    EXPECT_EQ(QDir(temp).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1); // the earlier one is gone
}

TEST_F(TrackStoreOperationTest, WaypointsGoToTheAutopilotWithNumberedIdentifiers) {
    auto coll = collectionWith("wp", 2);
    auto pilot = std::make_shared<FakeAutoPilot>();
    Outcome r = runCode(16, [&](TrackStoreOperation& op) {
        op.setCollectionEntries({coll});
        op.setAutoPilot(pilot);
    });
    ASSERT_EQ(r.reports.size(), 1u);
    EXPECT_FALSE(r.reports[0].err);
    ASSERT_EQ(pilot->sent.size(), 2u);
    // The expected identifiers come from the same function that builds them, called with the
    // position in the batch, so this checks the numbering, order and coordinates. Exact texts are
    // checked in the next test.
    EXPECT_EQ(pilot->sent[0], makeWaypointIdentifier("wp0", 0, 32) + ":40,5");
    EXPECT_EQ(pilot->sent[1], makeWaypointIdentifier("wp1", 1, 32) + ":41,6");
}

// Names without ASCII letters keep their plain Latin form or take the
// fallback, and no two waypoints of the batch go out under one identifier.
TEST_F(TrackStoreOperationTest, WaypointIdentifiersAreTransliteratedAndUniqueInTheBatch) {
    auto entry = store->createWayPointCollectionEntry("names");
    auto pois = std::make_shared<PoiCollection>();
    const QStringList names = {QString::fromUtf8("\xc3\x86r\xc3\xb8"), QString::fromUtf8("\xc3\x86r\xc3\xb8"),
                               QString::fromUtf8("\xd0\x91\xd0\xb0\xd0\xb9\xd0\xba\xd0\xb0\xd0\xbb"),
                               QString::fromUtf8("\xc3\x98")};
    for (int i = 0; i < names.size(); ++i) pois->add(makePoi(PoiType::Generic, 40 + i, 5, names[i], NAN, QString()));
    store->saveWayPointCollection(entry, pois);
    auto pilot = std::make_shared<FakeAutoPilot>();
    Outcome r = runCode(16, [&](TrackStoreOperation& op) {
        op.setCollectionEntries({entry});
        op.setAutoPilot(pilot);
    });
    ASSERT_EQ(r.reports.size(), 1u);
    EXPECT_FALSE(r.reports[0].err);
    // The first two names are equal, so the second gets a 2 at its end. The third, at position 2
    // counted from 0, has no Latin form and goes out as "WP2".
    EXPECT_EQ(pilot->sent, (std::vector<QString>{"AEro:40,5", "AEro2:41,5", "WP2:42,5", "O:43,5"}));
}

TEST_F(TrackStoreOperationTest, TileDatabasesAreDeletedOneReportEach) {
    FakeTiles tiles;
    Outcome all = runCode(20, [&](TrackStoreOperation& op) { op.setTileDatabaseDeleter(&tiles); });
    // Code 20 deletes five databases and emits a report and a finished signal for each, so
    // finished does not mark the end of the whole job here.
    EXPECT_EQ(all.reports.size(), 5u);
    EXPECT_EQ(all.finished, 5);
    ASSERT_EQ(tiles.syncLists.size(), 5u);
    EXPECT_EQ(tiles.syncLists[0][0].second, "wind_source_grib");
    EXPECT_EQ(tiles.syncLists[4][0].second, "qov_lake_temp_vector");
    for (const Report& rep : all.reports) EXPECT_EQ(rep.oper, 20);

    tiles.ok = false;
    tiles.error = "locked \xc3\xa9";
    Outcome failed = runCode(18, [&](TrackStoreOperation& op) { op.setTileDatabaseDeleter(&tiles); });
    ASSERT_EQ(failed.reports.size(), 1u);
    EXPECT_TRUE(failed.reports[0].err);
    // The deleter's error is a std::string; its bytes are read as UTF-8, so letters outside ASCII
    // survive.
    EXPECT_EQ(failed.reports[0].message, QString::fromUtf8("locked \xc3\xa9"));

    // Code 5 reports later, from the deletion's own thread.
    tiles.ok = true;
    auto op = make(5);
    op->setTileDatabaseDeleter(&tiles);
    // Atomic because the slot raises it on the deletion's thread while the test reads it on its
    // own.
    std::atomic<int> results{0};
    // The direct connection is needed because the signal comes from the deletion's thread. By
    // default Qt would queue the call for the operation's thread, where no event loop runs in this
    // test, and the slot would never be called.
    QObject::connect(op.get(), &TrackStoreOperation::trackStoreOperationResults, op.get(), [&](int, bool e, QString,
                                                                                     TrackStoreOperationResultSharedPtr) {
        if (!e) ++results;
    }, Qt::DirectConnection);
    op->doWork();
    // Waiting for the thread makes sure that the callback has run before the count is read, and
    // that it no longer needs the operation or the tiles when they are destroyed.
    tiles.worker.join();
    EXPECT_EQ(results.load(), 1);
    ASSERT_EQ(tiles.asyncLists.size(), 1u);
    EXPECT_EQ(tiles.asyncLists[0][0].first, "/charts/a.mbtiles");
}

// A failure that is no QovException is reported, not thrown.
TEST_F(TrackStoreOperationTest, NoExceptionLeavesTheJob) {
    auto t = trackWith("t", {5});
    // The exception is thrown when the job reads the entry's path, so it arises inside the work
    // itself and not in a setter.
    auto throwing = std::make_shared<HookedEntry>(t, [] { throw std::runtime_error("boom"); });
    Outcome r = runCode(0, [&](TrackStoreOperation& op) { op.setEntries({throwing}); });
    ASSERT_EQ(r.reports.size(), 1u);
    EXPECT_TRUE(r.reports[0].err);
    // The user gets a general text; "boom" is not passed on. The job still finishes once, so a
    // waiting caller is released.
    EXPECT_EQ(r.reports[0].message, "An error occured performing operation.");
    EXPECT_EQ(r.finished, 1);
}

// Two jobs on one entry run one after the other.
TEST_F(TrackStoreOperationTest, JobsOnTheSameEntryWaitForEachOther) {
    auto coll = collectionWith("c", 1);
    std::atomic<bool> done{false};
    std::thread worker;
    {
        // The locks last until the end of this block. The thread object is declared outside the
        // block, so it can be joined after they are released.
        EntryLocks held({coll});
        worker = std::thread([&] {
            auto op = make(6);
            op->setEntry(coll);
            op->setWayPointData(1, 2, NAN, "x", "", "");
            op->doWork();
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(150)); // nothing may finish within the period
        EXPECT_FALSE(done.load());
    }
    // Joining has to wait until the block has ended: while the locks are held the worker cannot
    // finish, and both threads would wait for each other.
    worker.join();
    EXPECT_TRUE(done.load());
    // One point was there and one was added, so the delayed job did its work in full once it could
    // go on.
    EXPECT_EQ(FileTrackEntry(coll->path(), "", 2).loadAlongRoute()->size(), 2);
}

// A delete that cannot be done (its folder cannot be changed) is told,
// names the entry and leaves it whole and listed; the other entries of the
// selection still go. Once the folder can be changed again the same delete
// goes through.
TEST_F(TrackStoreOperationTest, ADeleteThatFailsIsToldAndLeavesTheEntryWhole) {
    auto route = store->createRouteEntry("Harbour run");
    store->appendRouteSegment(route, line(1000, 10));
    store->commitTempRoute(route, IntVector(10), nullptr, nullptr);
    auto track = trackWith("Morning", {5});
    ASSERT_EQ(store->routes().size(), 1u);
    // The parent folder of the route. The path is cleaned first because, with a trailing slash,
    // QFileInfo::path() would return the route's own folder.
    const QString routes = QFileInfo(QDir::cleanPath(route->path())).path();
    qovtest::LockedFolder lock(routes);
    if (!lock.locked()) GTEST_SKIP() << "the routes folder cannot be made unchangeable here";
    // The route that cannot be deleted comes first, so the removal of the track shows that the job
    // goes on after a failure.
    Outcome del = runCode(10, [&](TrackStoreOperation& op) { op.setCollectionEntries({route, track}); });
    // Released before the assertions, so that a failed one does not leave the folder locked and
    // the later delete can succeed.
    lock.unlock();
    ASSERT_EQ(del.reports.size(), 1u);
    EXPECT_TRUE(del.reports[0].err);
    // Only the beginning is compared, since the reason that follows can differ from system to
    // system.
    EXPECT_TRUE(del.reports[0].message.startsWith("\"Harbour run\" could not be deleted: "))
        << del.reports[0].message.toStdString();
    // Still listed and whole: it loads as before.
    FileTrackStore reopened(dir->path() + "/importdb");
    ASSERT_EQ(reopened.routes().size(), 1u);
    EXPECT_EQ(FileTrackEntry(route->path(), route->name(), route->type()).segmentEntries().size(), 1u);
    EXPECT_TRUE(reopened.tracks().empty()) << "the rest of the selection went";
    EXPECT_FALSE(QFileInfo::exists(track->path()));

    Outcome again = runCode(10, [&](TrackStoreOperation& op) { op.setCollectionEntries({route}); });
    ASSERT_FALSE(again.reports[0].err) << again.reports[0].message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(route->path()));
    EXPECT_TRUE(store->routes().empty());
    // Hidden folders are listed too, so a remainder moved aside under a name that starts with a
    // dot would also be found.
    EXPECT_TRUE(QDir(routes).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// A reversed recording is one route of one part: its chunks are joined.
TEST_F(TrackStoreOperationTest, AReversedRecordingIsOneSegment) {
    auto recording = trackWith("Run", {500, 500, 20});
    Outcome rev = runCode(14, [&](TrackStoreOperation& op) { op.setEntries({recording}); });
    ASSERT_FALSE(rev.reports[0].err) << rev.reports[0].message.toStdString();
    ASSERT_EQ(store->routes().size(), 1u);
    auto reversed = std::static_pointer_cast<FileTrackEntry>(store->routes()[0]);
    const auto segs = reversed->segmentEntries();
    ASSERT_EQ(segs.size(), 1u);
    // The points are copied, because the loaded track may be released at the end of this
    // statement.
    const auto points = segs[0]->loadTrack()->points;
    ASSERT_EQ(points.size(), 1020u);
    // The third segment starts at latitude 48 and has 20 points, so the recording ended at 48 + 19
    // * 0.001 = 48.019, and the reversed route begins there.
    EXPECT_NEAR(points.front().latitude, 48 + 19 * 0.001, 1e-9) << "the last fix first";
    EXPECT_NEAR(points.back().latitude, 46, 1e-9);
    // The three chunks now share one time line, so the offsets must not step back where two of
    // them meet.
    for (size_t i = 1; i < points.size(); ++i) ASSERT_GE(points[i].timeOffset, points[i - 1].timeOffset) << i;
}
