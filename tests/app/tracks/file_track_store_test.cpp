#include "app/core/streams.hpp"
#include "app/shell/storage_root.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/tracks/gpx_parser.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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
