#include "app/tracks/editable_route.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/tracks/gpx_parser.hpp"
#include "app/tracks/gpx_writer.hpp"
#include "app/tracks/poi.hpp"
#include "app/tracks/track.hpp"
#include "tests/app/tracks/memory_track_store.hpp"
#include "tests/support/gpx_schema.hpp"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

using namespace qov;
using qov::importtest::MemoryEntry;
using qov::importtest::MemoryStore;

namespace {

std::string fileBytes(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename Write>
std::string writeGpx(const QString& path, Write write) {
    {
        FileOutputStream out(path, false);
        out.open("w");
        write(out);
        out.close();
    }
    return fileBytes(path);
}

// Exports the one entry (route or track) that `store` holds to `path`: the
// file's text, or empty (with the failure said) when it holds another count.
std::string exportTheOneEntry(FileTrackStore& store, const QString& path) {
    std::vector<TrackEntrySharedPtr> entries = store.routes();
    for (const TrackEntrySharedPtr& e : store.tracks()) entries.push_back(e);
    EXPECT_EQ(entries.size(), 1u);
    if (entries.size() != 1) return std::string();
    const FileTrackEntry files(entries[0]->path(), entries[0]->name(), entries[0]->type());
    return writeGpx(path, [&](OutputStream& out) { files.writeGpx(out); });
}

// A route, a track and a waypoint collection, each of points at
// `longitudes` along 65 N, saved, exported as GPX (checked against the
// schema, every longitude in the text within [-180, 180)) and read
// back: the longitudes each gave, in the order route, track, collection.
std::vector<std::vector<double>> exportedLongitudesReadBack(const std::vector<double>& longitudes, const char* name) {
    std::vector<std::vector<double>> out;
    QTemporaryDir dir;
    FileTrackStore store(dir.path() + "/importdb");
    const EditableRouteSharedPtr route = makeEditableRoute(true);
    for (const double lon : longitudes) route->appendPointWithName(lon, 65.0, QStringLiteral("P"));
    const TrackEntrySharedPtr routeEntry = store.saveNewRoute(*route, QStringLiteral("Across"));
    EXPECT_TRUE(routeEntry);
    if (!routeEntry) return out;
    const TrackEntrySharedPtr trackEntry = store.createTrackEntry(QStringLiteral("Run"));
    Track t;
    for (size_t i = 0; i < longitudes.size(); ++i) t.addPoint(longitudes[i], 65.0, 3, 2.5, 1700000000000LL + int64_t(i) * 1000);
    store.appendTrackSegment(trackEntry, t, true);
    const TrackEntrySharedPtr collectionEntry = store.createWayPointCollectionEntry(QStringLiteral("Marks"));
    auto marks = std::make_shared<PoiCollection>();
    for (const double lon : longitudes) marks->add(std::make_shared<PoiGeneric>(65.0, lon, QStringLiteral("M"), QString()));
    store.saveWayPointCollection(collectionEntry, marks);

    for (const TrackEntrySharedPtr& entry : {routeEntry, trackEntry, collectionEntry}) {
        const int type = entry == routeEntry ? 0 : entry == trackEntry ? 1 : 2;
        SCOPED_TRACE(type);
        const FileTrackEntry files(entry->path(), entry->name(), type);
        const QString path = dir.path() + QStringLiteral("/%1-%2.gpx").arg(QLatin1String(name)).arg(type);
        const std::string text = writeGpx(path, [&](OutputStream& o) { files.writeGpx(o); });
        for (size_t at = text.find("lon=\""); at != std::string::npos; at = text.find("lon=\"", at + 1)) {
            const size_t from = at + 5;
            const double lon = QByteArray::fromStdString(text.substr(from, text.find('"', from) - from)).toDouble();
            EXPECT_TRUE(lon >= -180.0 && lon < 180.0) << text.substr(at, 20);
        }
        EXPECT_NO_FATAL_FAILURE(qovtest::expectValidGpx11(path, text));

        MemoryStore back;
        back.keyType = type;
        GpxParser parser(path, &back);
        parser.parse();
        EXPECT_FALSE(parser.hasError()) << parser.errorMessage().toStdString();
        EXPECT_EQ(back.live().size(), 1u);
        if (back.live().size() != 1u) return out;
        const MemoryEntry& got = *back.live()[0];
        std::vector<double> read;
        if (type == 1) {
            EXPECT_EQ(got.segments.size(), 1u);
            if (got.segments.size() == 1u)
                for (const TrackPoint& p : got.segments[0].points) read.push_back(p.longitude);
        } else {
            const auto& points = type == 0 ? got.routePoints : got.alongRoute;
            EXPECT_TRUE(points);
            if (points)
                for (int i = 0; i < points->size(); ++i) read.push_back(points->at(i)->longitude());
        }
        out.push_back(read);
    }
    return out;
}

// Writes `gpx` to `path` and imports it into `store`.
void importGpx(const QString& path, const QString& gpx, FileTrackStore& store) {
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(gpx.toUtf8());
    }
    GpxParser importer(path, &store);
    importer.parse();
    ASSERT_FALSE(importer.hasError()) << importer.errorMessage().toStdString();
}

// Reads `path` back with our importer into `back`: the one entry it gives,
// or null (with the failure said) when the read fails or gives another count.
const MemoryEntry* readBackOne(const QString& path, MemoryStore& back) {
    GpxParser reader(path, &back);
    reader.parse();
    if (reader.hasError()) {
        ADD_FAILURE() << reader.errorMessage().toStdString();
        return nullptr;
    }
    if (back.live().size() != 1u) {
        ADD_FAILURE() << back.live().size() << " entries read back";
        return nullptr;
    }
    return back.live()[0].get();
}

Track twoPointTrack() {
    Track t;
    t.addPoint(-2.35, 46.7167, 12.5, 3.25, 1700000000000LL);
    t.addPoint(-2.3501, 46.7168, std::nan(""), std::nan(""), 1700000001500LL);
    return t;
}

} // namespace

TEST(GpxWriter, TrackDocumentLayout) {
    QTemporaryDir dir;
    const Track t = twoPointTrack();
    const std::string text = writeGpx(dir.path() + "/t.gpx", [&](OutputStream& out) {
        writeGpxHeader(out);
        writeGpxUuid(out, QString());
        writeGpxRouteOrTrackStart(out, QString::fromUtf8("Île d'Yeu ]]> run"), false);
        t.writeGpxPoints(out, 0, nullptr, nullptr, false);
        writeGpxRouteOrTrackEnd(out, false);
        writeGpxFooter(out);
    });
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:sb=\"urn:seabrim:gpx-extensions:1\" "
              "version=\"1.1\" creator=\"Kestrow LLC\">\r\n"
              "<trk>\r\n<name><![CDATA[\xc3\x8ele d'Yeu ]]]]><![CDATA[> run]]></name><trkseg>\r\n"
              "<trkpt lat=\"46.71670000\" lon=\"-2.35000000\" ><ele>12.500000</ele>"
              "<time>2023-11-14T22:13:20Z</time><name><![CDATA[]]></name>"
              "<extensions><sb:speed>3.250000</sb:speed></extensions></trkpt>\r\n"
              "<trkpt lat=\"46.71680000\" lon=\"-2.35010000\" ><time>2023-11-14T22:13:21.500Z</time>"
              "<name><![CDATA[]]></name></trkpt>\r\n"
              "</trkseg>\r\n</trk>\r\n</gpx>\r\n");
}

TEST(GpxWriter, RoutePointsTakeTheirWaypointNames) {
    QTemporaryDir dir;
    Track t;
    for (int i = 0; i < 3; ++i) t.addPoint(i, i, 0, 0, 1000 * i);
    IntVector indexes;
    indexes.append(0);
    indexes.append(2);
    PoiCollection waypoints;
    waypoints.add(std::make_shared<PoiGeneric>(0, 0, QStringLiteral("Start"), QString()));
    waypoints.add(std::make_shared<PoiGeneric>(2, 2, QStringLiteral("End"), QString()));
    const std::string text = writeGpx(dir.path() + "/r.gpx", [&](OutputStream& out) {
        writeGpxRouteOrTrackStart(out, QStringLiteral("R"), true);
        t.writeGpxPoints(out, 0, &indexes, &waypoints, true);
        writeGpxRouteOrTrackEnd(out, true);
    });
    EXPECT_NE(text.find("<rte>\r\n<name><![CDATA[R]]></name>\r\n<rtept"), std::string::npos);
    EXPECT_NE(text.find("<name><![CDATA[Start]]></name><extensions>"), std::string::npos) << text;
    // The points' own times (an imported track kept as a route) stay.
    EXPECT_NE(text.find("<time>1970-01-01T00:00:01Z</time><name><![CDATA[]]></name><extensions>"), std::string::npos);
    EXPECT_NE(text.find("<name><![CDATA[End]]></name><extensions><sb:speed>0.000000</sb:speed></extensions></rtept>"
                        "\r\n\r\n</rte>\r\n"),
              std::string::npos);

    // Points without times of their own (read without any, all at the
    // moment of their import) or made from route geometry get none.
    Track untimed;
    for (int i = 0; i < 3; ++i) untimed.append(TrackPoint(i, i, std::nanf(""), 0, std::nanf(""), std::nanf("")));
    Track geometry;
    for (int i = 0; i < 3; ++i) geometry.append(TrackPoint(i, i, 0, 1000 * i, 0, 0));
    for (const Track* plan : {&untimed, &geometry}) {
        const std::string written = writeGpx(dir.path() + "/p.gpx", [&](OutputStream& out) {
            plan->writeGpxPoints(out, 0, nullptr, nullptr, true);
        });
        EXPECT_EQ(written.find("<time>"), std::string::npos) << written;
    }
}

TEST(GpxWriter, WaypointCollectionDocument) {
    QTemporaryDir dir;
    PoiCollection c;
    c.add(std::make_shared<PoiGeneric>(46.7167, -2.35, QStringLiteral("Port"), QStringLiteral("anchor")));
    c.add(makePoi(PoiType::WithAltitude, 1, 2, QStringLiteral("Hill"), 30, QString()));
    const std::string named = writeGpx(dir.path() + "/c.gpx", [&](OutputStream& out) {
        c.writeGpxDocument(out, QStringLiteral("Harbour"), QStringLiteral("u-1"));
    });
    EXPECT_NE(named.find("<metadata><extensions><sb:uuid>u-1</sb:uuid></extensions></metadata>\r\n"
                         "<wpt lat=\"46.716700\" lon=\"-2.350000\" ><name><![CDATA[Port]]></name>"
                         " <sym>Circle, Blue</sym><extensions><sb:bicon><![CDATA[anchor]]></sb:bicon></extensions></wpt>\r\n"
                         "<wpt lat=\"1.000000\" lon=\"2.000000\" ><ele>30.000000</ele><name><![CDATA[Hill]]></name>"
                         " <sym>Circle, Blue</sym></wpt>\r\n"
                         "<extensions><sb:wptcollection><sb:name><![CDATA[Harbour]]></sb:name></sb:wptcollection>"
                         "</extensions>\r\n</gpx>\r\n"),
              std::string::npos)
        << named;
    const std::string unnamed = writeGpx(dir.path() + "/u.gpx", [&](OutputStream& out) {
        c.writeGpxDocument(out, QString(), QString());
    });
    EXPECT_EQ(unnamed.find("wptcollection"), std::string::npos);
    EXPECT_EQ(unnamed.find("uuid"), std::string::npos);
}

// GPSBabel reads what we write: the same points, times and names.
TEST(GpxWriter, GpsBabelReadsTheSamePointsTimesAndNames) {
    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (gpsbabel.isEmpty()) GTEST_SKIP() << "gpsbabel is not installed (Debian package gpsbabel); skipping the cross-check";
    QTemporaryDir dir;
    Track t;
    for (int i = 0; i < 50; ++i) {
        t.addPoint(-2.35 + i * 0.001, 46.7 + i * 0.0005, 10 + i, 2.5, 1700000000000LL + i * 60000);
    }
    PoiCollection waypoints;
    waypoints.add(std::make_shared<PoiGeneric>(46.7167, -2.35, QString::fromUtf8("Île d'Yeu"), QString()));
    waypoints.add(std::make_shared<PoiGeneric>(46.72, -2.36, QStringLiteral("Pointe ]]> du But"), QString()));
    const QString path = dir.path() + "/x.gpx";
    writeGpx(path, [&](OutputStream& out) {
        writeGpxHeader(out);
        writeGpxRouteOrTrackStart(out, QStringLiteral("Run"), false);
        t.writeGpxPoints(out, 0, nullptr, nullptr, false);
        writeGpxRouteOrTrackEnd(out, false);
        waypoints.writeGpxWaypoints(out);
        writeGpxFooter(out);
    });
    // One run per kind: unicsv takes either the track points or the waypoints.
    auto run = [&](const QString& kind) {
        QProcess babel;
    // The peer writes its numbers and times in the C locale, whatever the test runs under.
    babel.setProcessEnvironment(qovtest::cLocaleEnvironment());
        // The peer writes its numbers and times in the C locale, whatever the test runs under.
        babel.setProcessEnvironment(qovtest::cLocaleEnvironment());
        babel.start(gpsbabel, {kind, QStringLiteral("-i"), QStringLiteral("gpx"), QStringLiteral("-f"), path,
                               QStringLiteral("-o"), QStringLiteral("unicsv,utc=0"), QStringLiteral("-F"),
                               QStringLiteral("-")});
        EXPECT_TRUE(babel.waitForFinished(60000));
        EXPECT_EQ(babel.exitCode(), 0) << babel.readAllStandardError().toStdString();
        return QString::fromUtf8(babel.readAllStandardOutput()).split(QStringLiteral("\n"), Qt::SkipEmptyParts);
    };
    auto column = [](const QStringList& lines, const char* name) {
        return lines.isEmpty() ? -1 : lines[0].trimmed().split(QLatin1Char(',')).indexOf(QLatin1String(name));
    };

    const QStringList points = run(QStringLiteral("-t"));
    ASSERT_EQ(points.size(), 51) << points.join('\n').toStdString();
    const int latCol = column(points, "Latitude");
    const int lonCol = column(points, "Longitude");
    const int dateCol = column(points, "Date");
    const int timeCol = column(points, "Time");
    ASSERT_GE(latCol, 0) << points[0].toStdString();
    ASSERT_GE(lonCol, 0);
    ASSERT_GE(dateCol, 0);
    ASSERT_GE(timeCol, 0);
    for (int i = 1; i < points.size(); ++i) {
        const QStringList f = points[i].trimmed().split(QLatin1Char(','));
        const TrackPoint& p = t.points[static_cast<size_t>(i - 1)];
        EXPECT_NEAR(f.value(latCol).toDouble(), p.latitude, 1e-6);
        EXPECT_NEAR(f.value(lonCol).toDouble(), p.longitude, 1e-6);
        QString date = f.value(dateCol);
        date.replace(QLatin1Char('/'), QLatin1Char('-'));
        EXPECT_EQ(date + QLatin1Char('T') + f.value(timeCol) + QLatin1Char('Z'), gpxTime(t.startTime + p.timeOffset));
    }

    const QStringList wpts = run(QStringLiteral("-w"));
    ASSERT_EQ(wpts.size(), 3) << wpts.join('\n').toStdString();
    const int nameCol = column(wpts, "Name");
    ASSERT_GE(nameCol, 0) << wpts[0].toStdString();
    QStringList names;
    for (int i = 1; i < wpts.size(); ++i) names << wpts[i].trimmed().split(QLatin1Char(',')).value(nameCol).remove(QLatin1Char('"'));
    EXPECT_EQ(names, (QStringList{QString::fromUtf8("Île d'Yeu"), QStringLiteral("Pointe ]]> du But")}));
}

// What Share -> Export writes is GPX 1.1 by the schema (a copy in
// tests/data/gpx, checked with libxml2's xmllint), and our importer reads it
// back: names, icons, the collection's name and the entry's uuid.
TEST(GpxWriter, ExportsAreValidGpx11AndReadBack) {
    if (qovtest::gpxSchemaCheckerMissing()) GTEST_SKIP() << qovtest::kGpxSchemaCheckerMissing;
    QTemporaryDir dir;
    FileTrackStore store(dir.path() + "/importdb");
    const QString odd = QString::fromUtf8("Kiel & Förde <test> \"ü\"");

    // A route with along-route waypoints, a recorded track with speeds and
    // elevations, a waypoint collection with an icon.
    const EditableRouteSharedPtr route = makeEditableRoute(true);
    route->appendPointWithName(10.1, 54.3, odd);
    route->appendPointWithName(10.2, 54.4, QStringLiteral("B"));
    route->addAlongRouteWaypoint(10.15, 54.35, QStringLiteral("Buoy"));
    const TrackEntrySharedPtr routeEntry = store.saveNewRoute(*route, odd);
    ASSERT_TRUE(routeEntry);
    const TrackEntrySharedPtr trackEntry = store.createTrackEntry(QStringLiteral("Run"));
    Track t;
    for (int i = 0; i < 5; ++i) t.addPoint(10 + i * 0.001, 54 + i * 0.001, 3, 2.5, 1700000000000LL + i * 1000);
    store.appendTrackSegment(trackEntry, t, true);
    const TrackEntrySharedPtr collectionEntry = store.createWayPointCollectionEntry(QStringLiteral("Marks"));
    auto marks = std::make_shared<PoiCollection>();
    marks->add(std::make_shared<PoiGeneric>(54.3, 10.1, odd, QStringLiteral("anchor")));
    marks->add(makePoi(PoiType::WithAltitude, 54.4, 10.2, QStringLiteral("Hill"), 30, QString()));
    store.saveWayPointCollection(collectionEntry, marks);

    struct Case {
        TrackEntrySharedPtr entry;
        int type;
    };
    for (const Case& c : {Case{routeEntry, 0}, Case{trackEntry, 1}, Case{collectionEntry, 2}}) {
        SCOPED_TRACE(c.type);
        const FileTrackEntry files(c.entry->path(), c.entry->name(), c.type);
        const QString path = dir.path() + QStringLiteral("/export-%1.gpx").arg(c.type);
        const std::string text = writeGpx(path, [&](OutputStream& out) { files.writeGpx(out); });
        ASSERT_NO_FATAL_FAILURE(qovtest::expectValidGpx11(path, text));
        // A route is a plan: its points carry no time.
        if (c.type == 0) { EXPECT_EQ(text.find("<time>"), std::string::npos) << text; }

        // Read back, as account synchronisation does: the uuid names the
        // entry it replaces.
        MemoryStore back;
        back.keyType = c.type;
        back.keyFolders[files.dirName()] = QStringLiteral("/store/") + files.dirName();
        GpxParser parser(path, &back);
        parser.setSyncContext(c.type, QString());
        parser.parse();
        ASSERT_FALSE(parser.hasError()) << parser.errorMessage().toStdString();
        ASSERT_EQ(back.live().size(), 1u);
        const MemoryEntry& got = *back.live()[0];
        EXPECT_EQ(got.folder, QStringLiteral("/store/") + files.dirName());
        if (c.type == 0) {
            EXPECT_EQ(got.routePoints ? got.routePoints->at(0)->name() : QString(), odd);
            ASSERT_TRUE(got.alongRoute);
            EXPECT_EQ(got.alongRoute->at(0)->name(), QStringLiteral("Buoy"));
        } else if (c.type == 1) {
            ASSERT_EQ(got.segments.size(), 1u);
            ASSERT_EQ(got.segments[0].points.size(), 5u);
            EXPECT_FLOAT_EQ(got.segments[0].points[4].speed, 2.5f);
            EXPECT_EQ(got.segments[0].points[4].timeOffset, 4000);
        } else {
            EXPECT_EQ(got.entryName, QStringLiteral("Marks"));
            ASSERT_TRUE(got.alongRoute);
            ASSERT_EQ(got.alongRoute->size(), 2);
            EXPECT_EQ(got.alongRoute->at(0)->name(), odd);
            EXPECT_EQ(got.alongRoute->at(0)->description(), QStringLiteral("anchor"));
            EXPECT_DOUBLE_EQ(got.alongRoute->at(1)->altitude(), 30.0);
        }
    }
}

// GPX's longitudes run from -180 up to but not including 180: a point on the
// date line, or one that rounds to it at the written precision, leaves as
// -180, passes the schema and reads back on the same meridian; the points
// beside it keep their sides.
TEST(GpxWriter, PointsOnTheDateLineLeaveAtMinus180AndPassTheSchema) {
    EXPECT_EQ(gpxLongitude(180.0, 8), QStringLiteral("-180.00000000"));
    EXPECT_EQ(gpxLongitude(179.999999996, 8), QStringLiteral("-180.00000000"));
    EXPECT_EQ(gpxLongitude(179.99999999, 8), QStringLiteral("179.99999999"));
    EXPECT_EQ(gpxLongitude(-180.0, 6), QStringLiteral("-180.000000"));
    EXPECT_EQ(gpxLongitude(179.9999996, 6), QStringLiteral("-180.000000"));
    EXPECT_EQ(gpxLongitude(-0.0000001, 6), QStringLiteral("-0.000000"));

    if (qovtest::gpxSchemaCheckerMissing()) GTEST_SKIP() << qovtest::kGpxSchemaCheckerMissing;
    const std::vector<double> lons = {179.999, 180.0, 179.999999996, -179.999};
    for (const std::vector<double>& read : exportedLongitudesReadBack(lons, "across")) {
        ASSERT_EQ(read.size(), 4u);
        EXPECT_NEAR(read[0], 179.999, 1e-6);
        EXPECT_DOUBLE_EQ(read[1], -180.0);
        EXPECT_DOUBLE_EQ(read[2], -180.0);
        EXPECT_NEAR(read[3], -179.999, 1e-6);
    }
}

// A route, a track and a waypoint collection whose points were placed on the
// map's world copies east and west of the main one (longitudes beyond
// +-180) leave with every longitude on its meridian in [-180, 180): the
// schema passes them and they read back as the same places.
TEST(GpxWriter, PlacesOnTheNextWorldCopyLeaveInRangeAndPassTheSchema) {
    struct Case {
        double given;
        const char* text; // the lon attribute, at a waypoint's 6 decimals
        double readBack;
    };
    const Case cases[] = {
        {179.9, "179.900000", 179.9},   {180.1, "-179.900000", -179.9}, {-180.1, "179.900000", 179.9},
        {359.9, "-0.100000", -0.1},     {540.0, "-180.000000", -180.0}, {181.2, "-178.800000", -178.8},
        {-540.25, "179.750000", 179.75},
    };
    for (const Case& c : cases) EXPECT_EQ(gpxLongitude(c.given, 6), QLatin1String(c.text)) << c.given;

    if (qovtest::gpxSchemaCheckerMissing()) GTEST_SKIP() << qovtest::kGpxSchemaCheckerMissing;
    std::vector<double> given;
    for (const Case& c : cases) given.push_back(c.given);
    for (const std::vector<double>& read : exportedLongitudesReadBack(given, "copies")) {
        ASSERT_EQ(read.size(), given.size());
        for (size_t i = 0; i < read.size(); ++i) EXPECT_NEAR(read[i], cases[i].readBack, 1e-6) << cases[i].given;
    }
}

// An imported track of two segments 2 km and 25 min apart is listed under
// Routes; its export is one <trk> with a <trkseg> for each segment (never a
// route with the gap as a leg), valid GPX 1.1, and read back as two
// segments. A recording's segment files are chunks of one run: one trkseg.
TEST(GpxWriter, AnEntryOfSeveralSegmentsLeavesAsOneTrkSegEach) {
    if (qovtest::gpxSchemaCheckerMissing()) GTEST_SKIP() << qovtest::kGpxSchemaCheckerMissing;
    QTemporaryDir dir;
    FileTrackStore store(dir.path() + "/importdb");

    // 30 points a segment, 20 m and 10 s apart; the second starts 2 km east
    // and 25 min after the first ended. One point of the first is named.
    const QString source = dir.path() + "/two-parts.gpx";
    {
        QString gpx = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" creator=\"t\">"
                                     "<trk><name>Gap passage</name>");
        for (int part = 0; part < 2; ++part) {
            gpx += QStringLiteral("<trkseg>");
            for (int i = 0; i < 30; ++i) {
                const double lon = 10.0 + part * 0.0305 + i * 0.0003;
                const qint64 seconds = 1700000000 + part * (290 + 1500) + i * 10;
                gpx += QStringLiteral("<trkpt lat=\"54.5\" lon=\"%1\"><time>%2</time>%3</trkpt>")
                           .arg(QString::number(lon, 'f', 6),
                                QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate),
                                part == 0 && i == 3 ? QStringLiteral("<name>BUOY</name>") : QString());
            }
            gpx += QStringLiteral("</trkseg>");
        }
        gpx += QStringLiteral("</trk></gpx>\n");
        ASSERT_NO_FATAL_FAILURE(importGpx(source, gpx, store));
    }
    ASSERT_EQ(store.routes().size(), 1u);
    const TrackEntrySharedPtr imported = store.routes().front();

    // A recording of two 500-point chunks.
    const TrackEntrySharedPtr recording = store.createTrackEntry(QStringLiteral("Run"));
    for (int chunk = 0; chunk < 2; ++chunk) {
        Track t;
        for (int i = 0; i < 5; ++i) t.addPoint(10 + (chunk * 5 + i) * 0.001, 54, 3, 2.5, 1700000000000LL + (chunk * 5 + i) * 1000);
        store.appendTrackSegment(recording, t, true);
    }

    struct Case {
        TrackEntrySharedPtr entry;
        std::vector<std::size_t> segments; // read back
    };
    for (const Case& c : {Case{imported, {30, 30}}, Case{recording, {10}}}) {
        SCOPED_TRACE(c.entry->name().toStdString());
        const FileTrackEntry files(c.entry->path(), c.entry->name(), c.entry->type());
        const QString path = dir.path() + "/" + c.entry->name() + ".gpx";
        const std::string text = writeGpx(path, [&](OutputStream& out) { files.writeGpx(out); });
        ASSERT_NO_FATAL_FAILURE(qovtest::expectValidGpx11(path, text));
        EXPECT_EQ(text.find("<rte>"), std::string::npos) << text;
        MemoryStore back;
        const MemoryEntry* read = readBackOne(path, back);
        ASSERT_TRUE(read);
        const MemoryEntry& got = *read;
        std::vector<std::size_t> sizes;
        for (const Track& t : got.segments) sizes.push_back(t.points.size());
        EXPECT_EQ(sizes, c.segments);
        if (c.segments.size() == 2) {
            // The first point of the second part is where it was, not joined.
            EXPECT_NEAR(got.segments[1].points[0].longitude, 10.0305, 1e-6);
            ASSERT_TRUE(got.routePoints && got.routePoints->size() == 1);
            EXPECT_EQ(got.routePoints->at(0)->name(), QStringLiteral("BUOY"));
        }
    }
}

// A 5 Hz logger's track, imported with fractional seconds, leaves with its
// milliseconds: five fixes a second keep five times, the file passes the
// schema, and gpsbabel and our importer read the same times back. Whole
// seconds are written as before, without a fraction.
TEST(GpxWriter, FractionalSecondsSurviveImportAndExport) {
    const struct {
        int64_t ms;
        const char* text;
    } times[] = {
        {1772359200000LL, "2026-03-01T10:00:00Z"},     {1772359200200LL, "2026-03-01T10:00:00.200Z"},
        {1772359200050LL, "2026-03-01T10:00:00.050Z"}, {1772359200999LL, "2026-03-01T10:00:00.999Z"},
        {-1500LL, "1969-12-31T23:59:58.500Z"},
    };
    for (const auto& c : times) EXPECT_EQ(gpxTime(c.ms), QLatin1String(c.text)) << c.ms;

    if (qovtest::gpxSchemaCheckerMissing()) GTEST_SKIP() << qovtest::kGpxSchemaCheckerMissing;
    QTemporaryDir dir;
    FileTrackStore store(dir.path() + "/importdb");
    const QString source = dir.path() + "/five-hertz.gpx";
    const QStringList written = {QStringLiteral("2026-03-01T10:00:00Z"), QStringLiteral("2026-03-01T10:00:00.2Z"),
                                 QStringLiteral("2026-03-01T10:00:00.400Z"), QStringLiteral("2026-03-01T10:00:00.60Z"),
                                 QStringLiteral("2026-03-01T10:00:00.800Z"), QStringLiteral("2026-03-01T10:00:01Z")};
    {
        QString gpx = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" creator=\"t\">"
                                     "<trk><name>Fast</name><trkseg>");
        for (int i = 0; i < written.size(); ++i)
            gpx += QStringLiteral("<trkpt lat=\"54.5\" lon=\"%1\"><time>%2</time></trkpt>")
                       .arg(QString::number(10.0 + i * 0.0001, 'f', 6), written[i]);
        gpx += QStringLiteral("</trkseg></trk></gpx>\n");
        ASSERT_NO_FATAL_FAILURE(importGpx(source, gpx, store));
    }
    const QString path = dir.path() + "/export.gpx";
    const std::string text = exportTheOneEntry(store, path);
    ASSERT_FALSE(text.empty());
    const char* expected[] = {"2026-03-01T10:00:00Z",     "2026-03-01T10:00:00.200Z", "2026-03-01T10:00:00.400Z",
                              "2026-03-01T10:00:00.600Z", "2026-03-01T10:00:00.800Z", "2026-03-01T10:00:01Z"};
    std::size_t at = 0;
    for (const char* t : expected) {
        at = text.find(std::string("<time>") + t + "</time>", at);
        EXPECT_NE(at, std::string::npos) << t << "\n" << text;
    }
    ASSERT_NO_FATAL_FAILURE(qovtest::expectValidGpx11(path, text));

    MemoryStore back;
    GpxParser reader(path, &back);
    reader.parse();
    ASSERT_FALSE(reader.hasError()) << reader.errorMessage().toStdString();
    ASSERT_EQ(back.live().size(), 1u);
    ASSERT_EQ(back.live()[0]->segments.size(), 1u);
    const Track& got = back.live()[0]->segments[0];
    ASSERT_EQ(got.points.size(), 6u);
    for (std::size_t i = 0; i < got.points.size(); ++i) EXPECT_EQ(got.points[i].timeOffset, int32_t(200 * i)) << i;

    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (gpsbabel.isEmpty()) GTEST_SKIP() << "gpsbabel is not installed (Debian package gpsbabel)";
    QProcess babel;
    // The peer writes its numbers and times in the C locale, whatever the test runs under.
    babel.setProcessEnvironment(qovtest::cLocaleEnvironment());
    babel.start(gpsbabel, {QStringLiteral("-t"), QStringLiteral("-i"), QStringLiteral("gpx"), QStringLiteral("-f"), path,
                           QStringLiteral("-o"), QStringLiteral("gpx"), QStringLiteral("-F"), QStringLiteral("-")});
    ASSERT_TRUE(babel.waitForFinished(60000));
    ASSERT_EQ(babel.exitCode(), 0) << babel.readAllStandardError().toStdString();
    const QString again = QString::fromUtf8(babel.readAllStandardOutput());
    QStringList babelTimes;
    for (int from = again.indexOf(QLatin1String("<time>")); from >= 0; from = again.indexOf(QLatin1String("<time>"), from + 1))
        babelTimes << again.mid(from + 6, again.indexOf(QLatin1String("</time>"), from) - from - 6);
    // gpsbabel writes its own metadata time first; the points follow.
    ASSERT_GE(babelTimes.size(), 6) << again.toStdString();
    babelTimes = babelTimes.mid(babelTimes.size() - 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(QDateTime::fromString(babelTimes[i], Qt::ISODate).toMSecsSinceEpoch(), 1772359200000LL + 200 * i)
            << babelTimes[i].toStdString();
}

// A GPX decimal holds at most 24 digits in a schema checker (libxml2): a
// number keeps its fixed places while they fit, loses those it cannot
// keep (zeros at that size), and is no decimal at all beyond 24 whole
// digits or when it is no number; ordinary values keep their bytes.
TEST(GpxWriter, DecimalsStayWithinWhatASchemaCheckerReads) {
    const struct {
        double value;
        int decimals;
        const char* text; // null: left out
    } rows[] = {
        {12.5, 6, "12.500000"},
        {-3.25, 6, "-3.250000"},
        {-0.0, 6, "0.000000"},
        {5e-324, 8, "0.00000000"},
        {-1e-300, 6, "-0.000000"},
        {999999999999999999.0, 6, "1000000000000000000.00000"},
        {double(1e18f), 6, "999999984306749440.000000"},
        {double(1.5e18f), 6, "1499999942100385792.00000"},
        {double(-7.5e20f), 6, "-749999997438471962624.000"},
        {double(9e23f), 6, "899999998052066261991424"},
        {double(1e24f), 6, nullptr},
        {-3.4028234663852886e38, 6, nullptr},
        {1e300, 8, nullptr},
        {std::nan(""), 6, nullptr},
        {HUGE_VAL, 6, nullptr},
        {-HUGE_VAL, 6, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        const QString text = gpxDecimal(r.value, r.decimals);
        if (!r.text) {
            EXPECT_TRUE(text.isNull()) << text.toStdString();
        } else {
            EXPECT_EQ(text.toStdString(), r.text);
        }
    }
}

// Whatever numbers an imported file gives, at the ends of what the import
// takes (the poles, both sides of the date line, signed zeros, subnormals,
// the float range's ends, the first and last years), the export passes the
// schema and reads back: every elevation and speed a decimal can hold is
// the same number, one that none can hold is left out as unknown.
TEST(GpxWriter, NumbersAtTheEndsOfWhatImportTakesLeaveAsValidGpx) {
    if (qovtest::gpxSchemaCheckerMissing()) GTEST_SKIP() << qovtest::kGpxSchemaCheckerMissing;
    const struct {
        const char* lat;
        const char* lon;
        const char* number; // read as elevation and speed
        const char* written; // the <ele> written, empty when left out
        const char* time;
    } rows[] = {
        {"54.5", "10.25", "12.5", "12.500000", "2024-05-01T10:00:00Z"},
        {"90", "180", "-0", "0.000000", "2024-05-01T10:00:00.125Z"},
        {"-90", "-180", "1e-45", "0.000000", "2024-05-01T10:00:01.999+01:00"},
        {"-0", "-0", "-1e-7", "-0.000000", "2024-05-01T10:00:02"},
        {"5e-324", "-1e-300", "1e18", "999999984306749440.000000", "2024-05-01T10:00:03Z"},
        {"1e-310", "179.999999999", "1.5e18", "1499999942100385792.00000", "2024-05-01T10:00:04Z"},
        {"-89.999999999", "-179.999999999", "-7.5e20", "-749999997438471962624.000", "2024-05-01T10:00:05Z"},
        {"0.5", "0.5", "9e23", "899999998052066261991424", "2024-05-01T10:00:06Z"},
        {"0.5", "0.5", "1e24", "", "2024-05-01T10:00:07Z"},
        {"0.5", "0.5", "3.4028234e38", "", "2024-05-01T10:00:08Z"},
        {"0.5", "0.5", "-3.4028234e38", "", "2024-05-01T10:00:09Z"},
        {"0.5", "0.5", "1e39", "", "2024-05-01T10:00:10Z"},
        {"0.5", "0.5", "NaN", "", "2024-05-01T10:00:11Z"},
    };
    QString gpx = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:sb=\"urn:x\" version=\"1.1\" "
                                 "creator=\"t\">");
    for (const auto& r : rows)
        gpx += QStringLiteral("<wpt lat=\"%1\" lon=\"%2\"><ele>%3</ele></wpt>").arg(r.lat, r.lon, r.number);
    gpx += QStringLiteral("<trk><name>Ends</name><trkseg>");
    for (const auto& r : rows)
        gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><ele>%3</ele><time>%4</time>"
                              "<extensions><sb:speed>%3</sb:speed></extensions></trkpt>")
                   .arg(r.lat, r.lon, r.number, r.time);
    gpx += QStringLiteral("</trkseg></trk></gpx>\n");
    QTemporaryDir dir;
    FileTrackStore store(dir.path() + "/importdb");
    ASSERT_NO_FATAL_FAILURE(importGpx(dir.path() + "/ends.gpx", gpx, store));
    std::vector<TrackEntrySharedPtr> entries = store.routes();
    for (const TrackEntrySharedPtr& e : store.tracks()) entries.push_back(e);
    ASSERT_EQ(entries.size(), 1u);
    for (const TrackEntrySharedPtr& entry : entries) {
        const FileTrackEntry files(entry->path(), entry->name(), entry->type());
        const QString path = dir.path() + "/export.gpx";
        const std::string text = writeGpx(path, [&](OutputStream& out) { files.writeGpx(out); });
        ASSERT_NO_FATAL_FAILURE(qovtest::expectValidGpx11(path, text));
        // Every row's waypoint and point, in file order: what <ele> says.
        QStringList wptEle, pointEle, speeds;
        const QString written = QString::fromStdString(text);
        for (const QString& element : written.split(QStringLiteral("\r\n"))) {
            const int from = element.indexOf(QLatin1String("<ele>"));
            const QString ele = from < 0 ? QString() : element.mid(from + 5, element.indexOf(QLatin1String("</ele>")) - from - 5);
            const int at = element.indexOf(QLatin1String("<sb:speed>"));
            if (element.startsWith(QLatin1String("<wpt "))) wptEle << ele;
            if (element.startsWith(QLatin1String("<trkpt ")) || element.startsWith(QLatin1String("<rtept "))) {
                pointEle << ele;
                speeds << (at < 0 ? QString() : element.mid(at + 10, element.indexOf(QLatin1String("</sb:speed>")) - at - 10));
            }
        }
        QStringList expected;
        for (const auto& r : rows) expected << QLatin1String(r.written);
        const QString comma = QStringLiteral(",");
        EXPECT_EQ(wptEle.join(comma).toStdString(), expected.join(comma).toStdString());
        EXPECT_EQ(pointEle.join(comma).toStdString(), expected.join(comma).toStdString());
        EXPECT_EQ(speeds.join(comma).toStdString(), expected.join(comma).toStdString());

        MemoryStore back;
        const MemoryEntry* read = readBackOne(path, back);
        ASSERT_TRUE(read);
        const MemoryEntry& got = *read;
        ASSERT_EQ(got.segments.size(), 1u);
        ASSERT_EQ(got.segments[0].points.size(), std::size(rows));
        ASSERT_TRUE(got.alongRoute);
        ASSERT_EQ(got.alongRoute->size(), int(std::size(rows)));
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            SCOPED_TRACE(rows[i].number);
            const TrackPoint& p = got.segments[0].points[i];
            if (*rows[i].written) {
                const float value = QByteArray(rows[i].written).toFloat();
                EXPECT_EQ(p.elevation, value);
                EXPECT_EQ(p.speed, value);
                EXPECT_EQ(got.alongRoute->at(int(i))->altitude(), double(value));
            } else {
                EXPECT_TRUE(std::isnan(p.elevation));
                EXPECT_TRUE(std::isnan(p.speed));
                EXPECT_TRUE(std::isnan(got.alongRoute->at(int(i))->altitude()));
            }
        }
    }
}

// Times at the ends of the years 1 to 9999 read, are stored and leave as
// they are; a zone's offset that carries one beyond them gives no time a
// track file holds: the point is kept without one, as for an unreadable
// time, and its entry stays whole.
TEST(GpxWriter, TimesAtTheEndsOfTheYearsReadStoreAndLeave) {
    if (qovtest::gpxSchemaCheckerMissing()) GTEST_SKIP() << qovtest::kGpxSchemaCheckerMissing;
    const struct {
        const char* read;
        const char* written; // empty: the point has no time
    } rows[] = {
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
        {"0001-01-01T00:30:00+00:30", "0001-01-01T00:00:00Z"},
        {"9999-12-31T23:59:59.999Z", "9999-12-31T23:59:59.999Z"},
        {"9999-12-31T22:59:59.5-01:00", "9999-12-31T23:59:59.500Z"},
        {"0001-01-01T00:30:00+01:00", ""},
        {"9999-12-31T23:30:00-01:00", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.read);
        QTemporaryDir dir;
        FileTrackStore store(dir.path() + "/importdb");
        ASSERT_NO_FATAL_FAILURE(importGpx(
            dir.path() + "/years.gpx",
            QStringLiteral("<?xml version=\"1.0\"?><gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" "
                           "creator=\"t\"><trk><name>Years</name><trkseg><trkpt lat=\"1\" lon=\"1\"><time>%1</time>"
                           "</trkpt><trkpt lat=\"1.1\" lon=\"1\"/></trkseg></trk></gpx>")
                .arg(QLatin1String(r.read)),
            store));
        const QString path = dir.path() + "/export.gpx";
        const std::string text = exportTheOneEntry(store, path);
        ASSERT_FALSE(text.empty());
        ASSERT_NO_FATAL_FAILURE(qovtest::expectValidGpx11(path, text));
        // Both points, the first read whole.
        EXPECT_NE(text.find("lat=\"1.00000000\""), std::string::npos) << text;
        EXPECT_NE(text.find("lat=\"1.10000000\""), std::string::npos) << text;
        if (*r.written) {
            EXPECT_NE(text.find(std::string("<time>") + r.written + "</time>"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("<time>"), std::string::npos) << text;
        }
    }
}

// Names a user types or an imported file brings may hold characters XML
// cannot carry (controls, U+FFFE/U+FFFF, a lone surrogate, NUL) or the end
// of a CDATA section. Every export (route, track with its recorded points,
// waypoint collection) passes the schema, and a name reads back with only
// those characters gone: every other one, "]]>", CR, LF and tab among them,
// is kept.
TEST(GpxWriter, NamesWithCharactersXmlCannotHoldLeaveAsValidGpx) {
    if (qovtest::gpxSchemaCheckerMissing()) GTEST_SKIP() << qovtest::kGpxSchemaCheckerMissing;
    const QChar nul(0), bell(7), unitSep(0x1F), fffe(0xFFFE), ffff(0xFFFF), high(0xD83C), low(0xDF0A);
    struct Case {
        const char* what;
        QString name;
        QString kept;
    };
    const std::vector<Case> cases = {
        {"controls", QStringLiteral("a") + bell + QStringLiteral("b") + unitSep + QStringLiteral("c"),
         QStringLiteral("abc")},
        {"NUL", QStringLiteral("x") + nul + QStringLiteral("y"), QStringLiteral("xy")},
        {"non-characters", fffe + QStringLiteral("F") + ffff, QStringLiteral("F")},
        {"lone surrogates", QStringLiteral("h") + high + QStringLiteral("-") + low + QStringLiteral("l"),
         QStringLiteral("h-l")},
        {"a surrogate pair", QStringLiteral("wave ") + high + low, QStringLiteral("wave ") + high + low},
        {"CDATA end", QStringLiteral("a]]>b]]]]>c"), QStringLiteral("a]]>b]]]]>c")},
        {"CDATA end around a control", QStringLiteral("]]") + bell + QStringLiteral(">"), QStringLiteral("]]>")},
        {"tab, CR and LF", QStringLiteral("a\tb\r\nc\rd"), QStringLiteral("a\tb\r\nc\rd")},
        {"markup", QString::fromUtf8("<b>&amp; \"Förde\"</b>"), QString::fromUtf8("<b>&amp; \"Förde\"</b>")},
    };
    QTemporaryDir dir;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // The writer itself, on a waypoint's name and icon and the collection's name.
        PoiCollection marks;
        marks.add(std::make_shared<PoiGeneric>(54.3, 10.1, c.name, c.name));
        const QString direct = dir.path() + QStringLiteral("/direct-%1.gpx").arg(i);
        const std::string text = writeGpx(direct, [&](OutputStream& out) { marks.writeGpxDocument(out, c.name, QString()); });
        ASSERT_NO_FATAL_FAILURE(qovtest::expectValidGpx11(direct, text));
        MemoryStore back;
        back.keyType = 2;
        const MemoryEntry* got = readBackOne(direct, back);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->entryName, c.kept);
        ASSERT_TRUE(got->alongRoute);
        ASSERT_EQ(got->alongRoute->size(), 1);
        // A waypoint's name is one line: its line breaks read back as blanks.
        EXPECT_EQ(got->alongRoute->at(0)->name(),
                  QString(c.kept).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' ')));
        EXPECT_EQ(got->alongRoute->at(0)->description(), c.kept);

        // Each export path of the store, names as they were saved.
        FileTrackStore store(dir.path() + QStringLiteral("/db-%1").arg(i));
        const EditableRouteSharedPtr route = makeEditableRoute(true);
        route->appendPointWithName(10.1, 54.3, c.name);
        route->appendPointWithName(10.2, 54.4, c.name);
        route->addAlongRouteWaypoint(10.15, 54.35, c.name);
        const TrackEntrySharedPtr routeEntry = store.saveNewRoute(*route, c.name);
        const TrackEntrySharedPtr trackEntry = store.createTrackEntry(c.name);
        const TrackEntrySharedPtr collectionEntry = store.createWayPointCollectionEntry(c.name);
        ASSERT_TRUE(routeEntry && trackEntry && collectionEntry);
        store.appendTrackSegment(trackEntry, twoPointTrack(), true);
        auto stored = std::make_shared<PoiCollection>();
        stored->add(std::make_shared<PoiGeneric>(54.3, 10.1, c.name, c.name));
        store.saveWayPointCollection(collectionEntry, stored);
        int type = 0;
        for (const TrackEntrySharedPtr& entry : {routeEntry, trackEntry, collectionEntry}) {
            SCOPED_TRACE(type);
            const FileTrackEntry files(entry->path(), entry->name(), type);
            const QString path = dir.path() + QStringLiteral("/export-%1-%2.gpx").arg(i).arg(type++);
            const std::string exported = writeGpx(path, [&](OutputStream& out) { files.writeGpx(out); });
            EXPECT_NO_FATAL_FAILURE(qovtest::expectValidGpx11(path, exported));
        }
    }
}
