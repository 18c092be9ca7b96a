#include "app/core/qov_exception.hpp"
#include "app/core/streams.hpp"
#include "app/core/storage_root.hpp"
#include "app/tracks/editable_route.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/tracks/gpx_parser.hpp"
#include "app/tracks/multi_track_entry_analysis.hpp"
#include "app/tracks/track_analysis.hpp"
#include "tests/support/damaged_files.hpp"
#include "tests/support/small_disk.hpp"

#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qov;

namespace {

struct FileTrackStoreTest : ::testing::Test {
    QTemporaryDir dir;
    QString base;
    void SetUp() override {
        resetDeviceContextForTesting();
        ASSERT_TRUE(setUpStorageRoot(dir.path()));
        base = storageRoot() + "/importdb";
    }
    void TearDown() override { resetDeviceContextForTesting(); }
};

Track segment(int64_t start, int points) {
    Track t;
    t.startTime = start;
    for (int i = 0; i < points; ++i) t.append(TrackPoint(46 + i * 0.001, -2 - i * 0.001, 1.0f, i * 1000, 0, 3));
    return t;
}

} // namespace

TEST_F(FileTrackStoreTest, FirstStartListsOnlyTheDefaultCollection) {
    FileTrackStore store(base);
    EXPECT_TRUE(QFileInfo(base + "/routedb").isDir());
    EXPECT_TRUE(QFileInfo(base + "/wayptdb").isDir());
    EXPECT_FALSE(QFileInfo::exists(base + "/trackdb"));
    EXPECT_FALSE(QFileInfo::exists(base + "/mytracks.txt"));
    EXPECT_TRUE(store.routes().empty());
    ASSERT_EQ(store.wayPointCollections().size(), 1u);
    EXPECT_EQ(store.wayPointCollections()[0]->name(), "Default Way Points");
}

// Safe folder names, the next free one when taken, and the index kept on disk.
TEST_F(FileTrackStoreTest, TrackEntriesGetSafeUniqueFoldersAndSurviveARestart) {
    QString first;
    QString second;
    {
        FileTrackStore store(base);
        auto a = store.createTrackEntry("Sunday sail!");
        auto b = store.createTrackEntry("Sunday sail!");
        auto c = store.createTrackEntry(QString(40, 'x') + "\nend");
        first = a->path();
        second = b->path();
        EXPECT_EQ(QFileInfo(first).fileName(), "Sunday_sail_.tdir");
        EXPECT_TRUE(QFileInfo(second).fileName().endsWith(".tdir"));
        EXPECT_NE(first, second);
        EXPECT_EQ(QFileInfo(c->path()).fileName(), QString(32, 'x') + ".tdir");
        EXPECT_TRUE(QFileInfo(second).isDir());
    }
    FileTrackStore again(base);
    const auto tracks = again.tracks();
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0]->path(), first);
    EXPECT_EQ(tracks[1]->path(), second);
    EXPECT_EQ(tracks[2]->name(), QString(40, 'x') + " end");
    EXPECT_EQ(again.findTrackEntry("Sunday_sail_.tdir")->name(), "Sunday sail!");
}

// Segments with the same start time never overwrite each other.
TEST_F(FileTrackStoreTest, SegmentsWithTheSameStartTimeGetTheirOwnFiles) {
    FileTrackStore store(base);
    auto entry = store.createTrackEntry("t");
    FileTrackEntry files(entry->path(), entry->name(), 1);
    files.appendSegment(segment(1000, 3));
    files.appendSegment(segment(1000, 5));
    const auto segments = files.segments();
    ASSERT_EQ(segments.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        FileInputStream in(segments[i], true);
        in.open("r");
        Track t;
        EXPECT_TRUE(t.read(in));
        EXPECT_EQ(t.points.size(), i == 0 ? 3u : 5u);
    }
    // Loading the entry as a route says which points each file gave: the
    // separate parts of a route, read in the one pass.
    EditableRouteSharedPtr route = makeEditableRoute(false);
    EXPECT_EQ(files.loadRouteInto(*route), (std::vector<int>{3, 5}));
    EXPECT_EQ(route->size(), 8);
}

// Keys from outside never name a folder outside the kind's folder.
TEST_F(FileTrackStoreTest, KeysAndFoldersOutsideTheStoreAreRefused) {
    FileTrackStore store(base);
    QString folder;
    EXPECT_TRUE(store.entryExistsForKey("1234.ten", 1, &folder));
    EXPECT_EQ(QFileInfo(folder).fileName(), "1234.tdir");
    EXPECT_TRUE(store.entryExistsForKey("default.poi.gz", 2, &folder));
    EXPECT_EQ(QFileInfo(folder).fileName(), "__qov_key_def__");
    for (const char* key : {"../../evil", "..", "a/b", "a\\b", "x y", ""}) {
        EXPECT_FALSE(store.entryExistsForKey(key, 0, &folder)) << key;
        EXPECT_TRUE(folder.isEmpty()) << key;
    }
    EXPECT_FALSE(store.entryExistsForKey("abc.ten", 1, &folder));
    EXPECT_THROW(store.createEntry(dir.path() + "/elsewhere", "x", 0, true), QovException);
    EXPECT_THROW(store.createEntry(base + "/routedb/../../evil", "x", 0, true), QovException);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/elsewhere"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/evil"));
}

// The entry type codes (0 route, 1 track, 2 collection) and the storage
// kinds (0 routes, 1 collections, 2 tracks) are two numberings: each entry
// type has its folder and index, each listing gives entries of its type, and
// a number that is neither names nothing.
TEST_F(FileTrackStoreTest, EntryTypesMapToTheirOwnFolderIndexAndList) {
    FileTrackStore store(base);
    const struct {
        int type, kind;
        const char* folder;
        const char* index;
    } cases[] = {{0, 0, "routedb", "myroutes.txt"}, {1, 2, "trackdb", "mytracks.txt"}, {2, 1, "wayptdb", "mywaypts.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(FileTrackStore::storageKind(c.type), c.kind);
        EXPECT_EQ(QFileInfo(store.entryFolder(c.type, "k.tdir")).dir().dirName(), c.folder);
        store.recordAll(c.kind, {{QStringLiteral("listed.tdir"), QStringLiteral("Listed %1").arg(c.type)}});
    }
    store.compactIndexes();
    for (const auto& c : cases) EXPECT_TRUE(QFileInfo::exists(base + "/" + c.index)) << c.index;
    const auto only = [](const std::vector<TrackEntrySharedPtr>& list, const QString& name) -> TrackEntrySharedPtr {
        for (const TrackEntrySharedPtr& e : list)
            if (e->name() == name) return e;
        return nullptr;
    };
    // Read back from the files by a store opened afresh.
    FileTrackStore reopened(base);
    const TrackEntrySharedPtr route = only(reopened.routes(), "Listed 0");
    const TrackEntrySharedPtr track = only(reopened.tracks(), "Listed 1");
    const TrackEntrySharedPtr collection = only(reopened.wayPointCollections(), "Listed 2");
    ASSERT_TRUE(route && track && collection);
    EXPECT_EQ(route->type(), 0);
    EXPECT_EQ(track->type(), 1);
    EXPECT_EQ(collection->type(), 2);
    EXPECT_EQ(QFileInfo(route->path()).dir().dirName(), "routedb");
    EXPECT_EQ(QFileInfo(track->path()).dir().dirName(), "trackdb");
    EXPECT_EQ(QFileInfo(collection->path()).dir().dirName(), "wayptdb");
    EXPECT_EQ(reopened.routes().size(), 1u);
    EXPECT_EQ(reopened.tracks().size(), 1u);
    for (int neither : {-1, 3}) {
        EXPECT_EQ(FileTrackStore::storageKind(neither), -1);
        EXPECT_TRUE(store.entryFolder(neither, "k.tdir").isEmpty());
        EXPECT_THROW(store.recordAll(neither, {{QStringLiteral("x.tdir"), QStringLiteral("x")}}), QovException);
    }
}

// An imported file lands in the store; deleting leaves the index.
TEST_F(FileTrackStoreTest, GpxImportIntoTheFileStoreAndDelete) {
    FileTrackStore store(base);
    const QString gpx = dir.path() + "/two.gpx";
    {
        QFile f(gpx);
        f.open(QIODevice::WriteOnly);
        f.write("<gpx><trk><name>A</name><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>"
                "<trk><name>A</name><trkseg><trkpt lat=\"3\" lon=\"4\"/></trkseg></trk>"
                "<wpt lat=\"5\" lon=\"6\"><name>W</name></wpt></gpx>");
    }
    GpxParser parser(gpx, &store);
    parser.parse();
    ASSERT_FALSE(parser.hasError()) << parser.errorMessage().toStdString();
    const auto routes = store.routes();
    ASSERT_EQ(routes.size(), 2u); // two files of one default name do not share a folder
    EXPECT_NE(routes[0]->path(), routes[1]->path());
    EXPECT_EQ(routes[0]->name(), "A");
    ASSERT_EQ(store.wayPointCollections().size(), 2u);
    EXPECT_EQ(store.wayPointCollections()[1]->name(), "two_gpx");
    store.deleteEntry(routes[0]);
    EXPECT_FALSE(QFileInfo::exists(routes[0]->path()));
    EXPECT_EQ(store.routes().size(), 1u);
    EXPECT_EQ(FileTrackStore(base).routes().size(), 1u);
}

namespace {

// A route of n points, every tenth named.
EditableRouteSharedPtr namedRoute(int n) {
    EditableRouteSharedPtr route = makeEditableRoute(false);
    for (int i = 0; i < n; ++i) {
        if (i % 10 == 0) {
            route->appendPointWithName(-2 - i * 0.001, 46 + i * 0.001, QString("P%1").arg(i));
        } else {
            route->appendPoint(-2 - i * 0.001, 46 + i * 0.001);
        }
    }
    return route;
}

} // namespace

// A process killed at any moment of saving an existing route leaves either
// the old or the new route whole, listed in the index.
TEST_F(FileTrackStoreTest, AKilledRouteSaveLeavesTheOldOrTheNewRouteWhole) {
    const std::vector<int> sizes{300, 120};
    QString folder;
    {
        FileTrackStore store(base);
        folder = store.saveNewRoute(*namedRoute(sizes[0]), "Harbour run")->path();
    }
    std::mt19937 random(7);
    int replaced = 0, saves = 0, shortSaves = 0;
    for (int round = 0; round < 40; ++round) {
        // The child tells each save it finished through a pipe, so that the
        // test knows it did kill saves in progress and not only a start-up.
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(done[0]);
            FileTrackEntry entry(folder, "Harbour run", 0);
            // Odd rounds start with the shorter route.
            for (int i = round % 2;; ++i) {
                entry.saveRoute(*namedRoute(sizes[size_t(i % 2)]));
                if (::write(done[1], "s", 1) != 1) ::_exit(1);
            }
        }
        ::close(done[1]);
        // On a loaded machine a save can take longer than the usual pause:
        // wait longer until some save has been seen to finish.
        const int longest = saves == 0 && round >= 20 ? 200000 : 20000;
        // Paced: the kill lands at a random moment.
        ::usleep(useconds_t(std::uniform_int_distribution<int>(500, longest)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        char buffer[256];
        int finished = 0;
        for (ssize_t n; (n = ::read(done[0], buffer, sizeof buffer)) > 0;) finished += int(n);
        ::close(done[0]);
        saves += finished;
        if (round % 2 == 1 && finished > 0) ++shortSaves;

        FileTrackStore store(base);
        const auto routes = store.routes();
        ASSERT_EQ(routes.size(), 1u) << "round " << round;
        ASSERT_EQ(routes[0]->path(), folder);
        EditableRouteSharedPtr loaded = FileTrackEntry(folder, "", 0).loadRoute();
        const int n = loaded->size();
        ASSERT_TRUE(n == sizes[0] || n == sizes[1]) << "round " << round << ": " << n << " points";
        ASSERT_EQ(loaded->routeWaypoints() ? loaded->routeWaypoints()->size() : 0, n / 10) << "round " << round;
        EXPECT_EQ(loaded->waypointOfPoint(n - 1 - (n - 1) % 10)->name(), QString("P%1").arg(n - 1 - (n - 1) % 10));
        replaced += n == sizes[1] ? 1 : 0;
        // Nothing of the interrupted save is left beside the route.
        EXPECT_EQ(QDir(base + "/routedb").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1) << "round " << round;
    }
    EXPECT_GT(saves, 0) << "the child finished no save in any round";
    if (shortSaves > 0) { EXPECT_GT(replaced, 0) << "a finished save of the shorter route never showed"; }
}

// A full or read-only disk: each save says so in words, leaves no folder
// and no index line behind, and the route saved before stays whole; once the
// disk takes writes again the same saves work.
TEST(FileTrackStoreDisk, AFullOrReadOnlyDiskIsSaidAndLeavesNoEmptyEntry) {
    qovtest::SmallDisk disk(512);
    if (!disk.ok()) GTEST_SKIP() << disk.skipReason;
    resetDeviceContextForTesting();
    ASSERT_TRUE(setUpStorageRoot(disk.path()));
    const QString base = disk.path() + "/importdb";
    QString kept;
    {
        FileTrackStore store(base);
        kept = store.saveNewRoute(*namedRoute(40), "Kept")->path();
    }
    struct Case {
        const char* name;
        bool readOnly;
        const char* words;
    };
    for (const Case& c : {Case{"full", false, "The disk is full: "}, Case{"read-only", true, "The storage is read-only: "}}) {
        SCOPED_TRACE(c.name);
        if (c.readOnly) {
            ASSERT_TRUE(disk.setReadOnly(true));
        } else {
            disk.fill();
        }
        {
            FileTrackStore store(base);
            auto saying = [&](const std::function<void()>& save) {
                try {
                    save();
                } catch (const QovException& e) {
                    return e.message();
                }
                return QString("saved");
            };
            const QString newRoute = saying([&] { store.saveNewRoute(*namedRoute(300), "New"); });
            EXPECT_TRUE(newRoute.startsWith(c.words)) << newRoute.toStdString();
            EXPECT_TRUE(newRoute.endsWith(" could not be saved.")) << newRoute.toStdString();
            const QString over = saying([&] { FileTrackEntry(kept, "Kept", 0).saveRoute(*namedRoute(300)); });
            EXPECT_TRUE(over.startsWith(c.words)) << over.toStdString();
            const QString track = saying([&] { store.createTrackEntry("Rec"); });
            EXPECT_NE(track, "saved");
            EXPECT_EQ(store.routes().size(), 1u);
            EXPECT_TRUE(store.tracks().empty());
        }
        EXPECT_EQ(QDir(base + "/routedb").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Kept.tdir"});
        EXPECT_TRUE(QDir(base + "/trackdb").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_EQ(FileTrackEntry(kept, "", 0).loadRoute()->size(), 40) << "the route saved before is whole";
        EXPECT_EQ(FileTrackStore(base).routes().size(), 1u);
        if (c.readOnly) {
            ASSERT_TRUE(disk.setReadOnly(false));
        } else {
            disk.free();
        }
    }
    FileTrackStore store(base);
    EXPECT_NO_THROW(store.saveNewRoute(*namedRoute(300), "New"));
    EXPECT_NO_THROW(store.createTrackEntry("Rec"));
    EXPECT_EQ(FileTrackStore(base).routes().size(), 2u);
    resetDeviceContextForTesting();
}

// Names with characters XML forbids export to a file our importer reads: the
// forbidden ones are dropped, every other character comes back as it was.
TEST_F(FileTrackStoreTest, HostileNamesSurviveAnExportAndImportRoundTrip) {
    const struct {
        const char* what;
        QString name;
        QString readBack;
    } cases[] = {
        {"controls", QString("a") + QChar(0x01) + "b" + QChar(0x08) + "c" + QChar(0x0B) + QChar(0x0C) + "d" +
                         QChar(0x0E) + QChar(0x1F) + "e",
         "abcde"},
        {"nul", QString("x") + QChar(0x00) + "y", "xy"},
        {"non-characters", QString("p") + QChar(0xFFFE) + "q" + QChar(0xFFFF), "pq"},
        {"tab", "tab\there", "tab\there"},
        {"markup", "<b>&amp;</b> \"q\" 'a' ]]> ]]]]> <![CDATA[", "<b>&amp;</b> \"q\" 'a' ]]> ]]]]> <![CDATA["},
        {"beyond the basic plane", QString::fromUtf8("\xf0\x9f\x8c\x8a wave \xc3\x8ele"),
         QString::fromUtf8("\xf0\x9f\x8c\x8a wave \xc3\x8ele")},
    };
    FileTrackStore store(base);
    EditableRouteSharedPtr route = makeEditableRoute(false);
    for (size_t i = 0; i < std::size(cases); ++i) {
        route->appendPointWithName(-2 - i * 0.01, 46 + i * 0.01, cases[i].name);
        route->addAlongRouteWaypoint(-2.5 - i * 0.01, 46 + i * 0.01, cases[i].name);
    }
    const TrackEntrySharedPtr saved = store.saveNewRoute(*route, cases[0].name);
    const QString gpx = dir.path() + "/hostile.gpx";
    {
        FileOutputStream out(gpx, false);
        out.open("w");
        FileTrackEntry(saved->path(), saved->name(), 0).writeGpx(out);
        out.close();
    }
    QTemporaryDir other;
    FileTrackStore imported(other.path() + "/importdb");
    GpxParser parser(gpx, &imported);
    parser.parse();
    ASSERT_FALSE(parser.hasError()) << parser.errorMessage().toStdString();
    ASSERT_EQ(imported.routes().size(), 1u);
    EXPECT_EQ(imported.routes()[0]->name(), cases[0].readBack);
    EditableRouteSharedPtr back = FileTrackEntry(imported.routes()[0]->path(), "", 0).loadRoute();
    ASSERT_EQ(back->size(), int(std::size(cases)));
    ASSERT_EQ(back->alongRouteCount(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        ASSERT_TRUE(back->waypointOfPoint(int(i)));
        EXPECT_EQ(back->waypointOfPoint(int(i))->name(), cases[i].readBack);
        EXPECT_EQ(back->alongRouteWaypoint(int(i))->name(), cases[i].readBack);
    }
}

// A recorded track far longer than a route can be edited with goes out
// through our own export and comes back whole, point for point with its
// times; the route it became exports and imports whole again. Only editing
// it is refused.
TEST_F(FileTrackStoreTest, ALongTrackRoundTripsThroughExportAndImportWhole) {
    constexpr int kSegments = 3;
    constexpr int kPerSegment = 9000; // 27,000 points in all
    FileTrackStore store(base);
    const TrackEntrySharedPtr recorded = store.createTrackEntry("Long day");
    for (int s = 0; s < kSegments; ++s) {
        Track t;
        t.startTime = 1700000000000LL + int64_t(s) * kPerSegment * 1000;
        for (int i = 0; i < kPerSegment; ++i) {
            const int k = s * kPerSegment + i;
            t.append(TrackPoint(46 + (k % 1000) * 1e-4, -2 - (k / 1000) * 1e-4, 2.5f, i * 1000, 0, float(k % 30)));
        }
        store.appendTrackSegment(recorded, t, true);
    }
    auto exportTo = [&](const TrackEntrySharedPtr& entry, int type, const QString& name) {
        const QString path = dir.path() + "/" + name;
        FileOutputStream out(path, false);
        out.open("w");
        FileTrackEntry(entry->path(), entry->name(), type).writeGpx(out);
        out.close();
        return path;
    };
    // Every point of the entry, in order.
    auto pointsOf = [](const TrackEntrySharedPtr& entry) {
        std::vector<std::pair<TrackPoint, int64_t>> out; // the point and its time
        for (const auto& segment : FileTrackEntry(entry->path(), entry->name(), 0).segmentEntries()) {
            const TrackSharedPtr t = segment->loadTrack();
            for (const TrackPoint& p : t->points) out.emplace_back(p, t->startTime + p.timeOffset);
        }
        return out;
    };
    const auto original = pointsOf(recorded);
    ASSERT_EQ(original.size(), size_t(kSegments * kPerSegment));

    struct Step {
        const char* file;
        const char* said;
        bool times; // a track keeps its times; a route is written without them
    };
    TrackEntrySharedPtr from = recorded;
    int fromType = 1;
    std::vector<std::unique_ptr<FileTrackStore>> stores;
    for (const Step& step : {Step{"long-track.gpx", "Imported 1 track. The track is listed under Routes.", true},
                             Step{"long-route.gpx", "Imported 1 route.", false}}) {
        SCOPED_TRACE(step.file);
        const QString gpx = exportTo(from, fromType, step.file);
        stores.push_back(std::make_unique<FileTrackStore>(dir.path() + "/" + step.file + ".store/importdb"));
        FileTrackStore& imported = *stores.back();
        GpxParser parser(gpx, &imported);
        parser.parse();
        ASSERT_FALSE(parser.hasError()) << parser.errorMessage().toStdString();
        EXPECT_EQ(parser.importCounts().text(), step.said);
        ASSERT_EQ(imported.routes().size(), 1u);
        const auto back = pointsOf(imported.routes()[0]);
        ASSERT_EQ(back.size(), original.size());
        int differing = 0;
        for (size_t i = 0; i < back.size(); ++i) {
            const TrackPoint& a = original[i].first;
            const TrackPoint& b = back[i].first;
            const bool same = std::fabs(a.latitude - b.latitude) < 1e-9 && std::fabs(a.longitude - b.longitude) < 1e-9 &&
                              (!step.times || back[i].second == original[i].second);
            differing += same ? 0 : 1;
        }
        EXPECT_EQ(differing, 0);
        EXPECT_THROW(FileTrackEntry(imported.routes()[0]->path(), "", 0).loadRoute(), MaxCapacityExceededException)
            << "editing stays bounded";
        // The next step exports the route this one stored.
        from = imported.routes()[0];
        fromType = 0;
    }
}

// An entry folder that its kind's index does not list is what an interrupted
// import left: the next open removes it, but only when the index was read
// whole. A damaged index (cut short) or none at all leaves every folder
// where it is.
TEST_F(FileTrackStoreTest, OpeningRemovesUnlistedFoldersOnlyWhenTheIndexIsWhole) {
    const QString routes = base + "/routedb";
    const QString index = base + "/myroutes.txt";
    const struct {
        const char* name;
        std::function<void()> damage;
        bool removed;
    } cases[] = {
        {"WholeIndex", [] {}, true},
        {"IndexCutShort",
         [&index] {
             QFile f(index);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.resize(f.size() / 2));
         },
         false},
        {"NoIndexAtAll", [&index] { ASSERT_TRUE(QFile::remove(index)); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(base).removeRecursively();
        QString listed;
        {
            FileTrackStore store(base);
            listed = store.saveNewRoute(*namedRoute(20), "Listed")->path();
        }
        ASSERT_TRUE(QFileInfo::exists(index)) << "the index is written as the store closes";
        const QString unlisted = routes + "/1700000000000.tdir";
        ASSERT_TRUE(QDir().mkpath(unlisted));
        c.damage();
        FileTrackStore store(base);
        EXPECT_EQ(QFileInfo::exists(unlisted), !c.removed);
        EXPECT_TRUE(QFileInfo::exists(listed));
        EXPECT_TRUE(QFileInfo::exists(base + "/wayptdb")) << "the store's own folders stay";
    }
}

namespace {

// The folders of a kind's folder, by name.
QStringList foldersIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// A process that imports a route through a batch and is killed before the
// batch lists it, as a crash during an import leaves the store.
void importKilledBeforeListing(const QString& base) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* store = new FileTrackStore(base);
        auto* batch = new TrackImportBatch(*store);
        const TrackEntrySharedPtr entry = batch->createRouteEntry("Cut short");
        batch->appendRouteSegment(entry, segment(1000, 5));
        batch->saveRouteFiles(entry, IntVector(10), nullptr, nullptr, 0);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
}

} // namespace

// What an interrupted import wrote is marked as unfinished in its folder,
// so the next open removes it whatever the index says: also after the very
// first import into an empty store, which has no index yet. A folder with
// a route in it that no index lists (the index lost, or begun anew since)
// is never taken for such a leftover; and a listed folder that still has
// the mark (killed just after the listing) keeps its route and loses the mark.
TEST_F(FileTrackStoreTest, AnInterruptedImportIsRemovedAtTheNextOpenAndNothingElse) {
    const QString routes = base + "/routedb";
    const QString index = base + "/myroutes.txt";
    const struct {
        const char* name;
        // Makes the store as it was before the import; gives the folders
        // that must stay.
        std::function<QStringList()> before;
    } cases[] = {
        {"FirstImportIntoAnEmptyStore", [] { return QStringList(); }},
        {"AfterAListedRoute",
         [&] {
             FileTrackStore store(base);
             return QStringList{QFileInfo(store.saveNewRoute(*namedRoute(20), "Listed")->path()).fileName()};
         }},
        {"IndexLostAndBegunAnew",
         [&] {
             QString owned;
             {
                 FileTrackStore store(base);
                 owned = QFileInfo(store.saveNewRoute(*namedRoute(20), "Owned")->path()).fileName();
             }
             EXPECT_TRUE(QFile::remove(index));
             // An import after the loss begins a new list, read whole from then on.
             FileTrackStore store(base);
             TrackImportBatch batch(store);
             const TrackEntrySharedPtr entry = batch.createRouteEntry("After the loss");
             batch.appendRouteSegment(entry, segment(5000, 3));
             batch.saveRouteFiles(entry, IntVector(10), nullptr, nullptr, 0);
             batch.commit();
             return QStringList{owned, QFileInfo(entry->path()).fileName()};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(base).removeRecursively();
        QStringList kept = c.before();
        kept.sort();
        { FileTrackStore reopened(base); }
        ASSERT_EQ(foldersIn(routes), kept);
        importKilledBeforeListing(base);
        const QStringList left = foldersIn(routes);
        ASSERT_EQ(left.size(), kept.size() + 1) << "the import wrote its folder";
        for (const QString& name : left)
            if (!kept.contains(name)) {
                EXPECT_TRUE(FileTrackStore::isUnfinishedImport(routes + "/" + name));
                EXPECT_EQ(FileTrackEntry(routes + "/" + name, "", 0).segments().size(), 1u);
            }

        FileTrackStore store(base);
        EXPECT_EQ(foldersIn(routes), kept);
        for (const QString& name : kept) {
            EXPECT_FALSE(FileTrackStore::isUnfinishedImport(routes + "/" + name));
            EXPECT_EQ(FileTrackEntry(routes + "/" + name, "", 0).segments().size(), 1u) << name.toStdString();
        }
    }

    // Killed between the listing and the mark's removal: listed, kept, unmarked.
    const TrackEntrySharedPtr listed = FileTrackStore(base).routes().back();
    FileTrackStore::markUnfinishedImport(listed->path());
    FileTrackStore store(base);
    ASSERT_EQ(store.routes().size(), 1u);
    EXPECT_EQ(store.routes()[0]->name(), "After the loss");
    EXPECT_FALSE(FileTrackStore::isUnfinishedImport(listed->path()));
}

// A segment whose compressed data ends early or fails its check is damaged:
// loading gives the points before the damage and says why, the entry says
// which file, and the file stays as it was. A whole segment says nothing.
TEST_F(FileTrackStoreTest, ADamagedSegmentGivesThePointsBeforeTheDamageAndSaysSo) {
    Track original;
    original.startTime = 5000;
    for (int i = 0; i < 400; ++i)
        original.append(TrackPoint(46 + std::sin(i * 0.37), -2 + std::cos(i * 0.91), float(i % 7), i * 1000, 0, float(i)));
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
    };
    const std::vector<Case> cases = {
        {"cut in half", [](QByteArray& b) { b.truncate(b.size() / 2); }},
        {"check fails", [](QByteArray& b) { b[b.size() - 6] = char(b[b.size() - 6] ^ 0x5a); }},
    };
    FileTrackStore store(base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto entry = store.createTrackEntry(c.what);
        FileTrackEntry files(entry->path(), entry->name(), entry->type());
        store.appendTrackSegment(entry, original, true);
        const QString file = files.segments().at(0);
        const QByteArray bytes = qovtest::damageFile(file, c.damage);
        ASSERT_FALSE(bytes.isNull());

        QString damage;
        const TrackSharedPtr read = FileTrackStoreEntry(file).loadTrack(&damage);
        EXPECT_FALSE(damage.isEmpty());
        ASSERT_LT(read->points.size(), original.points.size() + 1);
        if (std::string(c.what) == "cut in half") {
            EXPECT_GT(read->points.size(), 0u);
            EXPECT_LT(read->points.size(), original.points.size());
        }
        for (size_t i = 0; i < read->points.size(); ++i)
            ASSERT_TRUE(read->points[i].sameCoordinates(original.points[i])) << i;
        EXPECT_TRUE(files.damage().startsWith(QFileInfo(file).fileName() + ": ")) << files.damage().toStdString();
        // Listed still, with what could be read; the file untouched.
        try {
            EXPECT_EQ(files.simplifiedTrack(false, true)->pointCount() > 0, !read->points.empty());
        } catch (const QovException& e) {
            ADD_FAILURE() << e.message().toStdString();
        }
        QFile again(file);
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(again.readAll(), bytes);
    }
    auto whole = store.createTrackEntry("whole");
    store.appendTrackSegment(whole, original, true);
    const FileTrackEntry wholeFiles(whole->path(), whole->name(), whole->type());
    QString damage = "unset";
    EXPECT_EQ(FileTrackStoreEntry(wholeFiles.segments().at(0)).loadTrack(&damage)->points.size(), original.points.size());
    EXPECT_TRUE(damage.isEmpty());
    EXPECT_TRUE(wholeFiles.damage().isEmpty());
    EXPECT_EQ(store.tracks().size(), 3u);
}

// A planned route's Stats are the sum of its legs' geodesic lengths, however
// long a leg is: ocean crossings, Arctic legs of ten and more degrees of
// longitude, a leg to 88 degrees north and a route across 180 degrees.
TEST_F(FileTrackStoreTest, RouteStatsAreTheSumOfTheGeodesicLegs) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> points; // latitude, longitude
    };
    const std::vector<Case> cases{
        {"Sydney to San Francisco", {{-33.85, 151.27}, {37.80, -122.47}}},
        {"Tokyo to San Francisco", {{35.45, 139.70}, {37.80, -122.47}}},
        {"Bering leg at 65 N", {{65.0, -179.0}, {65.0, 171.5}}},
        {"Arctic at 80 N", {{80.0, 10.0}, {80.0, 12.0}, {80.0, 22.5}, {80.2, 23.0}}},
        {"Towards the pole", {{83.5, -40.0}, {84.0, -40.0}, {88.0, -40.0}}},
        {"Lau across 180", {{-17.8, 178.6}, {-18.2, -178.9}, {-18.9, 179.4}, {-19.0, 178.0}}},
    };
    FileTrackStore store(base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditableRouteSharedPtr route = makeEditableRoute(false);
        double expected = 0;
        for (size_t i = 0; i < c.points.size(); ++i) {
            route->appendPointWithName(c.points[i].second, c.points[i].first, QString("W%1").arg(i));
            if (i == 0) continue;
            double metres = 0;
            GeographicLib::Geodesic::WGS84().Inverse(c.points[i - 1].first, c.points[i - 1].second,
                                                      c.points[i].first, c.points[i].second, metres);
            expected += metres;
        }
        const TrackEntrySharedPtr saved = store.saveNewRoute(*route, QString::fromLatin1(c.name));
        ASSERT_TRUE(saved);
        // As the Stats of the route manager ask for them.
        MultiTrackEntryAnalysis analysis({saved}, true);
        analysis.execute();
        ASSERT_TRUE(analysis.result());
        EXPECT_NEAR(analysis.result()->distance, expected, 1e-3);
    }
}

// The complete analysis of a track is a file of seven fields: one holding
// what no track can is damaged like a short one. The selection's statistics
// then say so and count the other entries as they are, and nothing
// overflows when the records are merged or a recording adds to its own.
TEST_F(FileTrackStoreTest, AnAnalysisFileOfImpossibleValuesCountsAsDamaged) {
    struct Fields {
        const char* name;
        double distance;
        int64_t samples, durationMs;
        double averageSpeed, maxSpeed;
    };
    const double nan = std::nan("");
    const int64_t most = TrackAnalysisEntry::kMaxAnalysisCount;
    const std::vector<Fields> damaged{
        {"no distance", nan, 5, 5000, 2.5, 2.5},
        {"infinite distance", HUGE_VAL, 5, 5000, 2.5, 2.5},
        {"distance below 0", -1, 5, 5000, 2.5, 2.5},
        {"no average speed", 10, 5, 5000, nan, 2.5},
        {"no top speed", 10, 5, 5000, 2.5, nan},
        {"top speed below 0", 10, 5, 5000, 2.5, -1},
        {"distance past the most", 1.000001e16, 5, 5000, 2.5, 2.5},
        {"average speed beyond a float", 10, 5, 5000, -1e39, 2.5},
        {"top speed beyond a float", 10, 5, 5000, 2.5, 1e39},
        {"samples below 0", 10, -1, 5000, 2.5, 2.5},
        {"samples at the counter's end", 10, INT64_MAX, 5000, 2.5, 2.5},
        {"samples past the most", 10, most + 1, 5000, 2.5, 2.5},
        {"duration at the counter's end", 10, 5, INT64_MAX, 2.5, 2.5},
        {"duration at the counter's start", 10, 5, INT64_MIN, 2.5, 2.5},
    };
    FileTrackStore store(base);
    const TrackEntrySharedPtr sound = store.createTrackEntry("sound");
    store.appendTrackSegment(sound, segment(1709640000000LL, 6), true);
    MultiTrackEntryAnalysis alone({sound}, false);
    alone.execute();
    ASSERT_TRUE(alone.result());
    const TrackAnalysisEntry expected = *alone.result();

    const TrackEntrySharedPtr entry = store.createTrackEntry("damaged");
    store.appendTrackSegment(entry, segment(1709650000000LL, 4), true);
    const QString complete = entry->path() + "/trk.comp";
    const auto writeFields = [&](const Fields& f, const QString& path) {
        FileOutputStream out(path, true);
        out.open("w");
        out.writeDouble(f.distance);
        out.writeLongLong(f.samples);
        out.writeLongLong(f.durationMs);
        out.writeDouble(f.averageSpeed);
        out.writeDouble(f.maxSpeed);
        out.writeDouble(0);
        out.writeDouble(15);
        out.close();
    };
    for (const Fields& f : damaged) {
        SCOPED_TRACE(f.name);
        writeFields(f, complete);
        TrackAnalysisEntry kept;
        kept.distance = 7;
        FileInputStream in(complete, true);
        in.open("r");
        EXPECT_THROW(kept.read(in), QovException);
        EXPECT_EQ(kept.distance, 7); // left as it was
        MultiTrackEntryAnalysis both({entry, sound}, false);
        both.execute();
        EXPECT_TRUE(both.hasError());
        EXPECT_FALSE(both.errorText().isEmpty());
        ASSERT_TRUE(both.result());
        EXPECT_EQ(both.result()->toString(), expected.toString());
        EXPECT_EQ(both.result()->duration, expected.duration);
    }

    // A recording's running analysis of the same kind: the segment is kept
    // and the file is not taken for a count.
    const QString running = entry->path() + "/trk.run";
    writeFields(damaged[10], running); // samples at the counter's end
    const size_t segmentsBefore = FileTrackEntry(entry->path(), "", 1).segments().size();
    store.appendTrackSegment(entry, segment(1709660000000LL, 4), false);
    EXPECT_EQ(FileTrackEntry(entry->path(), "", 1).segments().size(), segmentsBefore + 1);

    // The far ends of what a record may hold still read, and merge.
    const double fastest = std::numeric_limits<float>::max();
    writeFields({"the most", 1e16, most, most, -fastest, fastest}, complete);
    MultiTrackEntryAnalysis farthest({entry, sound}, false);
    farthest.execute();
    EXPECT_FALSE(farthest.hasError()) << farthest.errorText().toStdString();
    ASSERT_TRUE(farthest.result());
    EXPECT_EQ(farthest.result()->speedSampleCount, most + expected.speedSampleCount);
    EXPECT_EQ(farthest.result()->duration, most + expected.duration);
    EXPECT_TRUE(std::isfinite(farthest.result()->averageSpeed));
    EXPECT_EQ(farthest.result()->maxSpeed, fastest);
    writeFields({"the least", 0, 0, -most, 0, 0}, complete);
    MultiTrackEntryAnalysis least({entry}, false);
    least.execute();
    EXPECT_FALSE(least.hasError());
    ASSERT_TRUE(least.result());
    EXPECT_EQ(least.result()->duration, -most);
}

// A recording is saved in segment files of 500 fixes, chunks of one run:
// its Stats count the leg and the time from the last fix of one file to the
// first of the next, as between any two fixes, when the segments are saved
// (the running and then the complete analysis) and when Re-Analyze makes
// them again. An empty file between passes over. A route's segments (an
// imported track with gaps) are parts of their own: the gaps add nothing.
TEST_F(FileTrackStoreTest, ARecordingsStatsCountTheLegsAndTimeBetweenItsSegmentFiles) {
    struct Case {
        const char* name;
        bool recording;
        std::vector<int> segments; // fixes in each file, of one run 1 s apart
    };
    const std::vector<Case> cases{
        {"a recording in three files", true, {500, 500, 200}},
        {"an empty file between", true, {500, 0, 200}},
        {"one file", true, {300}},
        {"a route of two parts", false, {500, 200}},
    };
    const int64_t runStart = QDateTime(QDate(2027, 3, 28), QTime(0, 20), Qt::UTC).toMSecsSinceEpoch();
    // Fix k of the run: 20 m north of the one before, a second later.
    auto latitudeOf = [](int k) { return 54.0 + k * 0.00018; };
    FileTrackStore store(base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrackEntrySharedPtr entry =
            c.recording ? store.createTrackEntry(QString::fromLatin1(c.name)) : store.createRouteEntry(c.name);
        ASSERT_TRUE(entry);
        double metres = 0;
        int64_t ms = 0;
        int fix = 0;
        for (size_t s = 0; s < c.segments.size(); ++s) {
            Track t;
            t.startTime = runStart + fix * 1000LL;
            for (int i = 0; i < c.segments[s]; ++i, ++fix) {
                t.append(TrackPoint(latitudeOf(fix), 10.0, 5.0f, i * 1000, std::nanf(""), std::nanf("")));
                // The first fix of a route's part starts afresh.
                if (fix == 0 || (!c.recording && i == 0)) continue;
                double leg = 0;
                GeographicLib::Geodesic::WGS84().Inverse(latitudeOf(fix - 1), 10.0, latitudeOf(fix), 10.0, leg);
                metres += leg;
                ms += 1000;
            }
            if (c.recording) store.appendTrackSegment(entry, t, s + 1 == c.segments.size());
            else store.appendRouteSegment(entry, t);
        }
        const FileTrackEntry files(entry->path(), entry->name(), entry->type());
        if (c.recording) {
            ASSERT_TRUE(files.hasCompleteAnalysis());
            EXPECT_EQ(files.completeAnalysis()->duration, ms);
            EXPECT_NEAR(files.completeAnalysis()->distance, metres, 1e-6);
            EXPECT_EQ(files.completeAnalysis()->speedSampleCount, fix);
        }
        MultiTrackEntryAnalysis again({entry}, true);
        again.execute();
        ASSERT_TRUE(again.result());
        EXPECT_EQ(again.result()->duration, ms);
        EXPECT_NEAR(again.result()->distance, metres, 1e-6);
        EXPECT_EQ(again.result()->speedSampleCount, fix);
    }
}

// A recording's receiver jump (a fix far from the last in a few seconds) is
// still left out; the same distance sailed in a plausible time is counted,
// and a plan's legs always.
TEST(TrackAnalyzer, ARecordedJumpIsJudgedByTimeAndSpeed) {
    struct Case {
        const char* name;
        int32_t secondsBetween;
        TrackPoints points;
        bool counted;
    };
    // About 1.2 km apart; a route's points are stored a second apart.
    const std::vector<Case> cases{{"a jump in one second", 1, TrackPoints::Recording, false},
                                  {"ten minutes apart", 600, TrackPoints::Recording, true},
                                  {"no times", 0, TrackPoints::Recording, true},
                                  {"a plan's points a second apart", 1, TrackPoints::Plan, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track t;
        t.append(TrackPoint(52.0, 4.0, 2.0f, 0, 0, 0));
        t.append(TrackPoint(52.0, 4.0 + 0.0175, 2.0f, c.secondsBetween * 1000, 0, 0));
        t.append(TrackPoint(52.001, 4.0 + 0.0175, 2.0f, c.secondsBetween * 1000 + 60000, 0, 0));
        TrackAnalysisEntry r;
        TrackAnalyzer::instance().analyzePoints(t, r, c.points);
        double leg = 0, last = 0;
        GeographicLib::Geodesic::WGS84().Inverse(52.0, 4.0, 52.0, 4.0175, leg);
        GeographicLib::Geodesic::WGS84().Inverse(52.0, 4.0175, 52.001, 4.0175, last);
        EXPECT_NEAR(r.distance, c.counted ? leg + last : last, 1e-6);
    }
}
