#include "app/core/streams.hpp"
#include "app/core/storage_root.hpp"
#include "app/tracks/editable_route.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/tracks/gpx_parser.hpp"
#include "app/tracks/kml_parser.hpp"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

using namespace qov;

namespace {

struct TrackEntryTest : ::testing::Test {
    QTemporaryDir dir;
    QString base;
    std::unique_ptr<FileTrackStore> store;
    void SetUp() override {
        resetDeviceContextForTesting();
        ASSERT_TRUE(setUpStorageRoot(dir.path()));
        base = storageRoot() + "/importdb";
        store = std::make_unique<FileTrackStore>(base);
    }
    void TearDown() override {
        setRecordingCheck(nullptr);
        store.reset();
        resetDeviceContextForTesting();
    }
    std::shared_ptr<FileTrackEntry> files(const TrackEntrySharedPtr& e) {
        return std::make_shared<FileTrackEntry>(e->path(), e->name(), e->type());
    }
    QByteArray readAll(const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

Track segment(int64_t start, int points, double lat0 = 46) {
    Track t;
    t.startTime = start;
    for (int i = 0; i < points; ++i) t.append(TrackPoint(lat0 + i * 0.01, -2 - i * 0.01, 1.0f, i * 1000, 0, 3));
    return t;
}

void writeSegmentFile(const QString& path, const Track& t) {
    FileOutputStream out(path, true);
    out.open("w");
    t.write(out);
    out.close();
}

} // namespace

// Segment files are listed by their numeric start time and load as tracks;
// other files in the folder are not segments.
TEST_F(TrackEntryTest, SegmentEntriesAreNumericallyOrderedAndLoad) {
    auto entry = files(store->createTrackEntry("t"));
    writeSegmentFile(entry->path() + "/10.trk", segment(10, 4));
    writeSegmentFile(entry->path() + "/9.trk", segment(9, 2));
    QFile notes(entry->path() + "/notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    const auto segs = entry->segmentEntries();
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(QFileInfo(segs[0]->path()).fileName(), "9.trk");
    EXPECT_EQ(QFileInfo(segs[1]->path()).fileName(), "10.trk");
    EXPECT_FALSE(segs[0]->isEmpty());
    EXPECT_EQ(segs[0]->loadTrack()->points.size(), 2u);
    EXPECT_EQ(segs[1]->loadTrack()->startTime, 10);
    segs[0]->deleteFile();
    EXPECT_EQ(entry->segmentEntries().size(), 1u);
    EXPECT_TRUE(FileTrackStoreEntry(QString()).isEmpty());
    EXPECT_THROW(FileTrackStoreEntry(entry->path() + "/none.trk").loadTrack(), QovException);
}

// Each entry kind as GPX, and the two empty cases: an empty track still
// completes its document, an empty collection writes nothing.
TEST_F(TrackEntryTest, WriteGpxOfEachKindAndTheEmptyCases) {
    auto track = files(store->createTrackEntry("Run & back"));
    track->appendSegment(segment(1000, 3), false);
    track->appendSegment(segment(5000, 2), true);
    auto emptyTrack = files(store->createTrackEntry("nothing"));
    auto collection = files(store->createWayPointCollectionEntry("marks"));
    auto pois = std::make_shared<PoiCollection>();
    pois->add(makePoi(PoiType::Generic, 47.5, -3.25, "Buoy", std::numeric_limits<double>::quiet_NaN(), QString()));
    collection->saveAlongRoute(pois);
    auto emptyCollection = files(store->createWayPointCollectionEntry("none"));

    struct Case {
        std::shared_ptr<FileTrackEntry> entry;
        const char* error;      // null: no error
        const char* mustHold;   // text in the document
        int points;             // "<trkpt" count
    };
    const Case cases[] = {
        {track, nullptr, "Run & back", 5},
        {emptyTrack, "Empty track", "</gpx>", 0},
        {collection, nullptr, "Buoy", 0},
        {emptyCollection, "WayptCollectionEntry has no points", nullptr, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString path = dir.path() + QString("/out%1.gpx").arg(n++);
        QString error;
        {
            FileOutputStream out(path, false);
            out.open("w");
            try {
                c.entry->writeGpx(out);
            } catch (const TrackEmptyException& e) {
                error = e.message();
            }
            out.close();
        }
        EXPECT_EQ(error, c.error ? QString(c.error) : QString()) << c.entry->name().toStdString();
        const QByteArray text = readAll(path);
        if (c.mustHold) {
            EXPECT_TRUE(text.contains(c.mustHold)) << text.toStdString();
        } else {
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
        }
        EXPECT_EQ(text.count("<trkpt"), c.points) << c.entry->name().toStdString();
    }
}

TEST_F(TrackEntryTest, ExportedMarkIsSetReplacedAndCleared) {
    auto entry = files(store->createTrackEntry("t"));
    EXPECT_FALSE(entry->isExported());
    entry->setExported(true);
    entry->setExported(true);
    EXPECT_TRUE(entry->isExported());
    EXPECT_EQ(readAll(entry->path() + "/exp.done"), QByteArray("exported"));
    entry->setExported(false);
    EXPECT_FALSE(entry->isExported());
    // A folder that has gone: nothing thrown.
    FileTrackEntry gone(base + "/trackdb/gone.tdir", "g", 1);
    EXPECT_NO_THROW(gone.setExported(true));
    EXPECT_FALSE(gone.isExported());
}

// The cache is written on first use under the dir key, reused until a
// rebuild is asked for, and rebuilt when it cannot be read.
TEST_F(TrackEntryTest, SimplifiedTrackCacheIsWrittenReusedAndRebuilt) {
    auto entry = files(store->createTrackEntry("a.b"));
    entry->appendSegment(segment(1000, 20), false);
    const QString cache = entry->simplifiedCachePath(true);
    EXPECT_EQ(QFileInfo(cache).fileName(), "a_b_tdir.eun");
    EXPECT_EQ(QFileInfo(entry->simplifiedCachePath(false)).fileName(), "a_b_tdir.deun");
    const int first = entry->simplifiedTrack(true, false)->pointCount();
    EXPECT_GT(first, 2);
    EXPECT_TRUE(QFileInfo::exists(cache));
    EXPECT_FALSE(QFileInfo::exists(entry->simplifiedCachePath(false)));

    entry->appendSegment(segment(90000, 20, 47), false);
    EXPECT_EQ(entry->simplifiedTrack(true, false)->pointCount(), first); // from the cache
    const int rebuilt = entry->simplifiedTrack(true, true)->pointCount();
    EXPECT_GT(rebuilt, first);

    QFile damaged(cache);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not gzip at all");
    damaged.close();
    EXPECT_EQ(entry->simplifiedTrack(true, false)->pointCount(), rebuilt);
    EXPECT_EQ(entry->simplifiedTrack(true, false)->pointCount(), rebuilt);
}

// A route of several segments (an imported track) is simplified segment by
// segment: each segment's points, its first included, and a piece start
// where each later segment begins; the gaps join nothing.
TEST_F(TrackEntryTest, ARouteOfSeveralSegmentsIsSimplifiedPieceByPiece) {
    struct Case {
        const char* what;
        std::vector<int> points; // per segment, each point 0.01 degrees on
        std::vector<int> starts; // expected piece starts
    };
    const Case cases[] = {
        {"two segments of two points", {2, 2}, {2}},
        {"three segments", {2, 4, 3}, {2, 6}},
    };
    for (const Case& c : cases) {
        auto entry = files(store->createRouteEntry(c.what));
        std::vector<double> expected; // longitude, latitude
        for (std::size_t k = 0; k < c.points.size(); ++k) {
            const Track t = segment(1000 + 100000 * static_cast<int64_t>(k), c.points[k], 54.0 + k);
            entry->appendSegment(t, true);
            for (const TrackPoint& p : t.points) expected.insert(expected.end(), {p.longitude, p.latitude});
        }
        for (bool undirected : {true, false}) {
            const SimplifiedTrackSharedPtr simplified = entry->simplifiedTrack(undirected, false);
            ASSERT_TRUE(simplified) << c.what;
            EXPECT_EQ(simplified->coordinates, expected) << c.what;
            EXPECT_EQ(simplified->pieceStarts, c.starts) << c.what;
        }
    }
}

// A recording's line breaks where the receiver jumped, within a segment
// file and from one to the next (the files are chunks of one run), also
// when read from the cache; its stored fixes stay whole. The same fixes in
// a route entry (an imported track keeps its times) break the same way;
// the same positions as a planned route's geometry make one line.
TEST_F(TrackEntryTest, ARecordingsLineBreaksWhereTheReceiverJumped) {
    const float nan = std::nanf("");
    Track first;
    first.startTime = 1767000000000LL;
    first.append(TrackPoint(54.0, 10.0, 5.0f, 0, nan, nan));
    first.append(TrackPoint(54.001, 10.0, 5.0f, 20000, nan, nan)); // 111 m in 20 s
    first.append(TrackPoint(-18.1, 178.4, 5.0f, 21000, nan, nan)); // to Fiji in a second
    Track second;
    second.startTime = first.startTime + 22000;
    second.append(TrackPoint(-18.101, 178.4, 5.0f, 0, nan, nan));   // on from there
    second.append(TrackPoint(54.002, 10.0, 5.0f, 1000, nan, nan));  // and back
    auto recording = files(store->createTrackEntry("jumps"));
    recording->appendSegment(first, false);
    recording->appendSegment(second, true);
    for (bool rebuild : {true, false}) {
        SCOPED_TRACE(rebuild ? "built" : "from the cache");
        const SimplifiedTrackSharedPtr line = recording->simplifiedTrack(true, rebuild);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->pointCount(), 5);
        EXPECT_EQ(line->pieceStarts, (std::vector<int>{2, 4}));
        EXPECT_TRUE(QFileInfo::exists(recording->simplifiedCachePath(true)));
    }
    std::size_t stored = 0;
    for (const auto& segmentEntry : recording->segmentEntries()) stored += segmentEntry->loadTrack()->points.size();
    EXPECT_EQ(stored, 5u);

    auto route = files(store->createRouteEntry("route"));
    Track whole = first;
    for (const TrackPoint& p : second.points) whole.append(TrackPoint(p.latitude, p.longitude, p.speed, 22000 + p.timeOffset, nan, nan));
    route->appendSegment(whole, true);
    const SimplifiedTrackSharedPtr importedLine = route->simplifiedTrack(true, true);
    ASSERT_TRUE(importedLine);
    EXPECT_EQ(importedLine->pointCount(), 5);
    EXPECT_EQ(importedLine->pieceStarts, (std::vector<int>{2, 4}));

    auto planned = files(store->createRouteEntry("planned"));
    DoubleVector longitudes, latitudes;
    for (const TrackPoint& p : whole.points) {
        longitudes.append(p.longitude);
        latitudes.append(p.latitude);
    }
    {
        FileOutputStream out(planned->path() + "/1.trk", true);
        out.open("w");
        writeTrackFileFromCoordinates(out, longitudes, latitudes, 0, 4);
        out.close();
    }
    const SimplifiedTrackSharedPtr routeLine = planned->simplifiedTrack(true, true);
    ASSERT_TRUE(routeLine);
    EXPECT_EQ(routeLine->pointCount(), 5);
    EXPECT_TRUE(routeLine->pieceStarts.empty());
}

namespace {

// A GPX document of the given body.
QByteArray gpxDocument(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
           body + "\n</gpx>\n";
}

struct Fix {
    double latitude, longitude;
    int seconds; // after 2026-06-01T10:00:00Z; -1: no time
};

// The <trkpt> (or <rtept>) elements of the fixes.
QByteArray gpxPoints(const std::vector<Fix>& fixes, const char* element = "trkpt") {
    QByteArray out;
    for (const Fix& f : fixes) {
        out += QByteArray("<") + element + " lat=\"" + QByteArray::number(f.latitude, 'f', 6) + "\" lon=\"" +
               QByteArray::number(f.longitude, 'f', 6) + "\">";
        if (f.seconds >= 0)
            out += "<time>" +
                   QDateTime::fromMSecsSinceEpoch(1780308000000LL + 1000LL * f.seconds, Qt::UTC)
                       .toString(Qt::ISODate)
                       .toUtf8() +
                   "</time>";
        out += QByteArray("</") + element + ">";
    }
    return out;
}

// From Kiel to Fiji in a second and on from there: a jump of the receiver.
const std::vector<Fix> kJumpToFiji{{54.0, 10.0, 0}, {54.001, 10.0, 20}, {-18.1, 178.4, 21}, {-18.101, 178.4, 22}};

} // namespace

// An imported track is drawn by the rule of a recording where it carries
// times: its line breaks where the receiver jumped (a jump across the
// 180th meridian too, while a passage across it at sea is one line). A
// track without times and a route keep every leg; a track of one point is
// that point. Each line is the same built and read from the cache, and the
// stored points stay as the file gave them.
TEST_F(TrackEntryTest, AnImportedTracksLineBreaksWhereItsTimesShowAJump) {
    std::vector<Fix> untimed = kJumpToFiji;
    for (Fix& f : untimed) f.seconds = -1;
    std::vector<Fix> oneUntimed = kJumpToFiji;
    oneUntimed[2].seconds = -1;
    QByteArray gxTrack = "<Placemark><name>t</name><gx:Track>";
    for (const Fix& f : kJumpToFiji)
        gxTrack += "<when>" + QDateTime::fromMSecsSinceEpoch(1780308000000LL + 1000LL * f.seconds, Qt::UTC)
                                  .toString(Qt::ISODate)
                                  .toUtf8() +
                   "</when>";
    for (const Fix& f : kJumpToFiji)
        gxTrack += "<gx:coord>" + QByteArray::number(f.longitude) + " " + QByteArray::number(f.latitude) + " 0</gx:coord>";
    gxTrack += "</gx:Track></Placemark>";
    QByteArray lineString = "<Placemark><name>l</name><LineString><coordinates>";
    for (const Fix& f : kJumpToFiji)
        lineString += QByteArray::number(f.longitude) + "," + QByteArray::number(f.latitude) + " ";
    lineString += "</coordinates></LineString></Placemark>";
    const auto kml = [](const QByteArray& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\" "
               "xmlns:gx=\"http://www.google.com/kml/ext/2.2\"><Document>" +
               body + "</Document></kml>\n";
    };
    const auto trk = [](const QByteArray& segments) { return gpxDocument("<trk><name>t</name>" + segments + "</trk>"); };
    const auto seg = [](const std::vector<Fix>& fixes) { return "<trkseg>" + gpxPoints(fixes) + "</trkseg>"; };
    struct Case {
        const char* what;
        const char* file;
        QByteArray content;
        int points;
        std::vector<int> pieceStarts;
        std::size_t stored;
    };
    const std::vector<Case> cases{
        {"a timed track with a jump", "jump.gpx", trk(seg(kJumpToFiji)), 4, {2}, 4},
        {"the same without times", "untimed.gpx", trk(seg(untimed)), 4, {}, 4},
        {"the jumped-to fix without a time", "one-untimed.gpx", trk(seg(oneUntimed)), 4, {}, 4},
        {"across the 180th meridian at sea", "passage.gpx",
         trk(seg({{0.0, 179.999, 0}, {0.0, -179.999, 60}, {0.001, -179.999, 90}})), 3, {}, 3},
        {"a jump across the 180th meridian", "date-line.gpx",
         trk(seg({{0.0, 170.0, 0}, {0.001, 170.0, 20}, {0.0, -170.0, 21}, {0.001, -170.0, 41}})), 4, {2}, 4},
        {"a track of one point", "one.gpx", trk(seg({{54.0, 10.0, 0}})), 1, {}, 1},
        {"a route's long leg", "route.gpx",
         gpxDocument("<rte><name>r</name>" + gpxPoints({{54.0, 10.0, -1}, {-18.1, 178.4, -1}}, "rtept") + "</rte>"), 2, {}, 2},
        {"two segments, a jump in the second", "two.gpx",
         trk(seg({{55.0, 11.0, 0}, {55.001, 11.0, 20}}) + seg(kJumpToFiji)), 6, {2, 4}, 6},
        {"a KML gx:Track with a jump", "phone.kml", kml(gxTrack), 4, {2}, 4},
        {"a KML line", "line.kml", kml(lineString), 4, {}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.path() + "/" + c.file;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        std::unique_ptr<TrackImportReader> reader;
        if (path.endsWith(".kml"))
            reader = std::make_unique<KmlParser>(path, store.get());
        else
            reader = std::make_unique<GpxParser>(path, store.get());
        reader->read();
        ASSERT_FALSE(reader->hasError()) << reader->errorMessage().toStdString();
        const auto routes = store->routes();
        ASSERT_FALSE(routes.empty());
        auto entry = files(routes.back());
        for (const char* pass : {"built", "again"}) {
            SCOPED_TRACE(pass);
            const SimplifiedTrackSharedPtr line = entry->simplifiedTrack(true, false);
            ASSERT_TRUE(line);
            EXPECT_EQ(line->pointCount(), c.points);
            EXPECT_EQ(line->pieceStarts, c.pieceStarts);
        }
        std::size_t stored = 0;
        for (const auto& part : entry->segmentEntries()) stored += part->loadTrack()->points.size();
        EXPECT_EQ(stored, c.stored);
        store->deleteEntry(routes.back());
    }
}

// A cache made before the line broke at jumps (its pairs alone, or with
// breaks but without the mark of its form) is made again from the stored
// fixes the first time the entry is drawn, and the cache made then is used
// from there on. The fixes' files are never written.
TEST_F(TrackEntryTest, ACacheOfAnEarlierFormIsMadeAgainOnce) {
    const double nan = std::nan("");
    const float nanf = std::nanf("");
    // The chord an earlier rule drew: Kiel, Fiji and back in one line.
    const std::vector<double> chord{10.0, 54.0, 10.0, 54.001, 178.4, -18.1, 178.4, -18.101, 10.0, 54.002};
    std::vector<double> withBreak = chord;
    withBreak.insert(withBreak.begin() + 8, {nan, nan});
    struct Case {
        const char* what;
        std::vector<double> stored;
    };
    const std::vector<Case> cases{
        {"pairs only", chord},
        {"pairs and a break, no mark", withBreak},
        {"nothing", {}},
    };
    const auto writeValues = [](const QString& path, const std::function<void(OutputStream&)>& write) {
        FileOutputStream out(path, true);
        out.open("w");
        write(out);
        out.close();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Track first;
        first.startTime = 1767000000000LL;
        first.append(TrackPoint(54.0, 10.0, 5.0f, 0, nanf, nanf));
        first.append(TrackPoint(54.001, 10.0, 5.0f, 20000, nanf, nanf));
        first.append(TrackPoint(-18.1, 178.4, 5.0f, 21000, nanf, nanf));
        Track second;
        second.startTime = first.startTime + 22000;
        second.append(TrackPoint(-18.101, 178.4, 5.0f, 0, nanf, nanf));
        second.append(TrackPoint(54.002, 10.0, 5.0f, 1000, nanf, nanf));
        auto recording = files(store->createTrackEntry("old"));
        recording->appendSegment(first, false);
        recording->appendSegment(second, true);
        const QString cache = recording->simplifiedCachePath(true);
        writeValues(cache, [&c](OutputStream& out) {
            for (double v : c.stored) out.writeDouble(v);
        });
        std::vector<QByteArray> fixes;
        for (const auto& part : recording->segmentEntries()) fixes.push_back(readAll(part->path()));

        const SimplifiedTrackSharedPtr line = recording->simplifiedTrack(true, false);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->pointCount(), 5);
        EXPECT_EQ(line->pieceStarts, (std::vector<int>{2, 4}));
        {
            SimplifiedTrack made;
            FileInputStream in(cache, true);
            in.open("r");
            ASSERT_TRUE(made.readCache(in));
            EXPECT_EQ(made.coordinates, line->coordinates);
            EXPECT_EQ(made.pieceStarts, line->pieceStarts);
        }
        std::vector<QByteArray> after;
        for (const auto& part : recording->segmentEntries()) after.push_back(readAll(part->path()));
        EXPECT_EQ(after, fixes);

        // A cache of the present form is taken as it is: this one, put in
        // its place, is what the entry draws.
        SimplifiedTrack marker;
        marker.coordinates = {1, 2, 3, 4};
        writeValues(cache, [&marker](OutputStream& out) { marker.writeCache(out); });
        EXPECT_EQ(recording->simplifiedTrack(true, false)->coordinates, marker.coordinates);
        store->deleteEntry(recording);
    }
}

// A route saved through its entry loads back with its points and names; the
// route and along-route waypoints are attached to the simplified track.
TEST_F(TrackEntryTest, RouteSavedThroughTheEntryLoadsBack) {
    auto entry = files(store->createRouteEntry("r"));
    QFile stale(entry->path() + "/1.trk");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    auto route = makeEditableRoute(false);
    route->appendPointWithName(-4.0, 48.0, "Start");
    route->appendPoint(-4.1, 48.1);
    route->appendPointWithName(-4.2, 48.3, "End");
    route->addAlongRouteWaypoint(-4.15, 48.2, "Rock");
    entry->saveRoute(*route);
    EXPECT_FALSE(QFileInfo::exists(entry->path() + "/1.trk")); // the folder was emptied first
    EXPECT_TRUE(entry->hasRoutePoints());
    EXPECT_TRUE(entry->hasAlongRoute());
    ASSERT_TRUE(entry->loadRoutePoints());
    EXPECT_EQ(entry->loadRoutePoints()->size(), 2);

    auto back = entry->loadRoute();
    ASSERT_EQ(back->size(), 3);
    EXPECT_DOUBLE_EQ(back->latitudes().values[2], 48.3);
    ASSERT_TRUE(back->waypointOfPoint(2));
    EXPECT_EQ(back->waypointOfPoint(2)->name(), "End");
    EXPECT_EQ(back->alongRouteCount(), 1);
    EXPECT_EQ(entry->simplifiedTrack(true, false)->waypoints.size(), 3);

    auto bare = files(store->createRouteEntry("bare"));
    EXPECT_FALSE(bare->loadRoutePoints());
    EXPECT_FALSE(bare->loadAlongRoute());
}

TEST_F(TrackEntryTest, ARecordingCannotBeEmptiedBySavingARoute) {
    auto entry = files(store->createTrackEntry("live"));
    entry->appendSegment(segment(1000, 3), false);
    const QString recording = entry->path();
    setRecordingCheck([recording](const QString& p) { return QDir::cleanPath(p) == QDir::cleanPath(recording); });
    auto route = makeEditableRoute(false);
    route->appendPoint(1, 2);
    route->appendPoint(2, 3);
    EXPECT_THROW(entry->saveRoute(*route), QovException);
    EXPECT_EQ(entry->segments().size(), 1u);
}
