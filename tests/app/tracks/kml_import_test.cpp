#include "app/tracks/kml_parser.hpp"
#include "tests/app/stations/tz_scope.hpp"
#include "tests/app/tracks/memory_track_store.hpp"

#include <gtest/gtest.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

using namespace qov;
using qov::importtest::MemoryEntry;
using qov::importtest::MemoryStore;

namespace {

QByteArray kml(const char* body) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">"
                      "<Document>") +
           body + "</Document></kml>\n";
}

QString writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

void writeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& files) {
    QuaZip zip(path);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (const auto& file : files) {
        QuaZipFile out(&zip);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly, QuaZipNewInfo(file.first)));
        out.write(file.second);
        out.close();
    }
    zip.close();
}

const char* kPlacemarks = R"(
<Folder><Placemark><name>Harbour</name><Point><coordinates>-122.08, 37.42, 12</coordinates></Point></Placemark>
<Placemark><Point><coordinates>-122.1,37.5</coordinates></Point></Placemark>
<Placemark><name>Field</name><Polygon><outerBoundaryIs><LinearRing><coordinates>1,1 2,2 3,3 1,1</coordinates>
</LinearRing></outerBoundaryIs></Polygon></Placemark>
<Placemark><name>Leg</name><LineString><coordinates>
	-122.0,37.0,5
	-122.1,37.1
	-122.2,37.2,7
</coordinates></LineString></Placemark></Folder>)";

} // namespace

TEST(KmlImport, CoordinateTextIsNormalisedAndRead) {
    EXPECT_EQ(KmlParser::normaliseCoordinates("\n\t 1, 2 ,3\n\n 4,5  "), "1,2 ,3 4,5 ");
    const auto c = KmlParser::parseCoordinate("-122.08, 37.42, 12", true);
    EXPECT_DOUBLE_EQ(c.longitude, -122.08);
    EXPECT_DOUBLE_EQ(c.latitude, 37.42);
    EXPECT_DOUBLE_EQ(c.altitude, 12);
    EXPECT_TRUE(std::isnan(KmlParser::parseCoordinate("1,2", false).altitude));
    struct Bad { const char* text; const char* message; };
    for (const Bad& b : {Bad{"5", "At least longitude and latitude must be specified for each coordinate:5"},
                         Bad{"5,abc", "Invalid coordinate string:5,abc"}}) {
        try {
            KmlParser::parseCoordinate(b.text, true);
            ADD_FAILURE() << b.text;
        } catch (const QovException& e) {
            EXPECT_EQ(e.message(), b.message);
        }
    }
    EXPECT_TRUE(KmlParser::isKmlOrKmzFile("a.KMZ"));
    EXPECT_TRUE(KmlParser::isKmlOrKmzFile("a.kml"));
    EXPECT_FALSE(KmlParser::isKmlOrKmzFile("a.gpx"));
}

// A tuple is longitude, latitude and an optional altitude, tuples apart by
// blanks. A blank after a comma joins the pieces into one tuple (as
// "-122.08, 37.42, 12" is written), except where what follows is a tuple of
// its own and joining would give more than three numbers: there the blank
// parts two tuples and the comma before it ends the first, so no point is
// made of two. A blank before a comma stays, and what follows it is no
// tuple.
TEST(KmlImport, LineTuplesWithBlanksBesideTheirCommas) {
    struct Row {
        const char* coordinates;
        const char* points; // "lon lat alt" per point, alt "-" when absent
        const char* error;  // or the import's message
    };
    const Row rows[] = {
        {"1,2, 3,4", "1 2 - | 3 4 -", ""},
        {"1,2,0, 3,4,0", "1 2 0 | 3 4 0", ""},
        {"1,2, 3,4, 5,6", "1 2 - | 3 4 - | 5 6 -", ""},
        {"1, 2, 3 4,5", "1 2 3 | 4 5 -", ""},
        {"1, 2,\n\t3 4,5,6", "1 2 3 | 4 5 6", ""},
        {"1,2,3,\n4,5,6", "1 2 3 | 4 5 6", ""},
        {"1,2 3,4", "1 2 - | 3 4 -", ""},
        {"1,2,0 ,3,4", "", "KmlParser::endElement exception.Invalid coordinate string:,3,4"},
        {"1, 2, 3, 4", "1 2 3", ""},
        // A comma that ends a tuple (some writers leave one) ends it.
        {"1,2, 3,4,", "1 2 - | 3 4 -", ""},
        {"1,2,0,\n3,4,0,", "1 2 0 | 3 4 0", ""},
        {"1,2,, 3,4", "1 2 - | 3 4 -", ""},
        {"1,,2", "", "KmlParser::endElement exception.Invalid coordinate string:1,,2"},
        {"1,", "", "KmlParser::endElement exception.Invalid coordinate string:1,"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.coordinates);
        QTemporaryDir dir;
        MemoryStore store;
        KmlParser parser(writeFile(dir.path() + "/t.kml",
                                   kml((QByteArray("<Placemark><LineString><coordinates>") + row.coordinates +
                                        "</coordinates></LineString></Placemark>")
                                           .constData())),
                         &store);
        parser.unarchiveAndParse();
        EXPECT_EQ(parser.errorMessage().toStdString(), row.error);
        QStringList points;
        for (const auto& entry : store.live())
            for (const Track& t : entry->segments)
                for (const TrackPoint& p : t.points)
                    points << QStringLiteral("%1 %2 %3").arg(p.longitude).arg(p.latitude).arg(
                                  std::isnan(p.elevation) ? QStringLiteral("-") : QString::number(p.elevation));
        const QString separator = QStringLiteral(" | ");
        EXPECT_EQ(points.join(separator).toStdString(), row.points);
    }
}

// One line and two points: one route whose along-route waypoints are the points.
TEST(KmlImport, LineAndPointPlacemarks) {
    QTemporaryDir dir;
    MemoryStore store;
    KmlParser parser(writeFile(dir.path() + "/one.kml", kml(kPlacemarks)), &store);
    parser.unarchiveAndParse();
    ASSERT_FALSE(parser.hasError()) << parser.errorMessage().toStdString();
    ASSERT_EQ(store.live().size(), 1u);
    const MemoryEntry& route = *store.live()[0];
    EXPECT_EQ(route.entryName, "Leg");
    EXPECT_TRUE(route.indexed);
    ASSERT_EQ(route.segments.size(), 1u);
    const Track& t = route.segments[0];
    ASSERT_EQ(t.points.size(), 3u);
    EXPECT_DOUBLE_EQ(t.points[1].latitude, 37.1);
    EXPECT_DOUBLE_EQ(t.points[1].longitude, -122.1);
    // A line carries no times: its points are stored without one.
    EXPECT_FALSE(t.points[2].hasTime());
    EXPECT_FLOAT_EQ(t.points[2].elevation, 7.0f);
    EXPECT_TRUE(std::isnan(t.points[1].elevation));
    ASSERT_TRUE(route.alongRoute);
    ASSERT_EQ(route.alongRoute->size(), 2);
    EXPECT_EQ(route.alongRoute->at(0)->name(), "Harbour");
    EXPECT_DOUBLE_EQ(route.alongRoute->at(0)->altitude(), 12.0);
    EXPECT_EQ(route.alongRoute->at(1)->name(), "");
}

// gx:Track times are instants whatever offset they carry: with half and
// three-quarter-hour offsets either side of UTC, fractions of a second and
// no zone (UTC), the points lie the given seconds apart, in every zone of
// the computer, also one whose clock turned back at that hour.
TEST(KmlImport, TrackTimesWithOffsetsAreInstantsInEveryZone) {
    const struct {
        const char* when;
        int32_t offsetMs; // from 2026-04-05T02:00:00Z
    } rows[] = {
        {"2026-04-05T12:30:00+10:30", 0},
        {"2026-04-04T22:30:30.5-03:30", 30500},
        {"2026-04-05T07:46:00+05:45", 60000},
        {"2026-04-05T15:46:30.25+13:45", 90250},
        {"2026-04-05T02:02:00", 120000},
        {"2026-04-05T02:02:30.125Z", 150125},
    };
    QByteArray body = "<Placemark><name>Walk</name><gx:Track>";
    for (const auto& r : rows) body += QByteArray("<when>") + r.when + "</when>";
    for (size_t i = 0; i < std::size(rows); ++i) body += "<gx:coord>10 54." + QByteArray::number(int(i)) + " 0</gx:coord>";
    body += "</gx:Track></Placemark>";
    QTemporaryDir dir;
    const QString path = writeFile(dir.path() + "/offsets.kml", kml(body.constData()));
    for (const char* zone : {"UTC", "Australia/Lord_Howe", "America/St_Johns", "Asia/Kathmandu"}) {
        SCOPED_TRACE(zone);
        qovtest::TimeZoneScope scope(zone);
        MemoryStore store;
        KmlParser parser(path, &store);
        parser.unarchiveAndParse();
        ASSERT_FALSE(parser.hasError()) << parser.errorMessage().toStdString();
        ASSERT_EQ(store.live().size(), 1u);
        ASSERT_EQ(store.live()[0]->segments.size(), 1u);
        const Track& t = store.live()[0]->segments[0];
        EXPECT_EQ(t.startTime, 1775354400000LL);
        ASSERT_EQ(t.points.size(), std::size(rows));
        for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(t.points[i].timeOffset, rows[i].offsetMs) << rows[i].when;
    }
}

// A bad coordinate keeps the lines before it and rolls back the rest.
TEST(KmlImport, BadCoordinateEndsTheImport) {
    QTemporaryDir dir;
    MemoryStore store;
    KmlParser parser(writeFile(dir.path() + "/bad.kml",
                               kml("<Placemark><LineString><coordinates>1,2 3,4</coordinates></LineString></Placemark>"
                                   "<Placemark><Point><coordinates>1,1</coordinates></Point></Placemark>"
                                   "<Placemark><LineString><coordinates>1,2 5,abc</coordinates></LineString>"
                                   "</Placemark>")),
                     &store);
    parser.unarchiveAndParse();
    EXPECT_TRUE(parser.hasError());
    EXPECT_EQ(parser.errorMessage(), "KmlParser::endElement exception.Invalid coordinate string:5,abc");
    ASSERT_EQ(store.live().size(), 1u);
    EXPECT_EQ(store.live()[0]->entryName, ""); // a line placemark without a name
    EXPECT_EQ(store.live()[0]->segments[0].points.size(), 2u);
}

// A KMZ unpacks into its own folder, removed afterwards; DOC.KML is not a KML file name.
TEST(KmlImport, KmzArchives) {
    QTemporaryDir dir;
    MemoryStore store;
    store.workFolder = dir.path() + "/tmpua";
    const QString good = dir.path() + "/trip.KMZ";
    writeZip(good, {{"images/a.png", "png"}, {"doc.kml", kml(kPlacemarks)}});
    KmlParser parser(good, &store);
    parser.unarchiveAndParse();
    ASSERT_FALSE(parser.hasError()) << parser.errorMessage().toStdString();
    ASSERT_EQ(store.live().size(), 1u);
    EXPECT_EQ(store.live()[0]->segments[0].points.size(), 3u);
    EXPECT_TRUE(QDir(store.workFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    const QString upper = dir.path() + "/upper.kmz";
    writeZip(upper, {{"a.txt", "x"}, {"DOC.KML", kml(kPlacemarks)}});
    KmlParser second(upper, &store);
    second.unarchiveAndParse();
    EXPECT_TRUE(second.hasError());
    EXPECT_EQ(second.errorMessage(), "No KML file found in KMZ archive. It did have2 files.");
}

// Writers that name the document after the trip, or put it in a folder of
// the archive, are read the same: the first KML entry is the document.
TEST(KmlImport, KmzWhoseDocumentIsNotNamedDocKml) {
    QTemporaryDir dir;
    MemoryStore store;
    store.workFolder = dir.path() + "/tmpua";
    const QString path = dir.path() + "/export.kmz";
    writeZip(path, {{"files/icon.png", "png"}, {"Trips/2024-05-01 Walk.kml", kml(kPlacemarks)}});
    KmlParser parser(path, &store);
    parser.unarchiveAndParse();
    ASSERT_FALSE(parser.hasError()) << parser.errorMessage().toStdString();
    ASSERT_EQ(store.live().size(), 1u);
    EXPECT_EQ(store.live()[0]->entryName, "Leg");
    EXPECT_EQ(store.live()[0]->segments[0].points.size(), 3u);
}

// Entries that would land outside the unpacking folder refuse the whole archive.
TEST(KmlImport, HostileKmzIsRefusedWithNothingWritten) {
    for (const char* name : {"../evil.kml", "a/../../evil.kml", "/tmp/evil.kml", "..\\evil.kml"}) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        MemoryStore store;
        store.workFolder = dir.path() + "/store/tmpua";
        const QString archive = dir.path() + "/bad.kmz";
        writeZip(archive, {{"doc.kml", kml(kPlacemarks)}, {name, "evil"}});
        KmlParser parser(archive, &store);
        parser.unarchiveAndParse();
        EXPECT_TRUE(parser.hasError());
        EXPECT_TRUE(parser.errorMessage().contains("outside its folder")) << parser.errorMessage().toStdString();
        EXPECT_TRUE(store.entries.empty());
        EXPECT_FALSE(QFile::exists(dir.path() + "/store/evil.kml"));
        EXPECT_FALSE(QFile::exists(dir.path() + "/evil.kml"));
        EXPECT_FALSE(QFile::exists("/tmp/evil.kml"));
        EXPECT_TRUE(QDir(store.workFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }
}

// A KMZ over the unpacking limits (256 MiB an entry, 10,000 entries, an
// entry of more than 1 MiB packed a hundred to one or tighter) is refused
// with the words of every archive's check and nothing stored.
TEST(KmlImport, KmzOverTheLimitsIsRefused) {
    std::vector<std::pair<QString, QByteArray>> many{{"doc.kml", kml(kPlacemarks)}};
    for (int i = 0; i < 10001; ++i) many.push_back({QStringLiteral("i/%1.png").arg(i), "p"});
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> entries;
        QString message;
    } cases[] = {
        {"zip bomb", {{"doc.kml", QByteArray((256 << 20) + 1, '\0')}},
         QStringLiteral("The archive entry doc.kml unpacks to more than 268435456 bytes.")},
        {"too many entries", many, QStringLiteral("The archive holds 10002 entries, more than the limit of 10000.")},
        // A well-formed document padded with 4 MiB of blanks, which packs
        // about a thousand to one: no real KML does.
        {"packed a thousand to one",
         {{"doc.kml", kml(kPlacemarks).replace("<Document>", "<Document><!--" + QByteArray(4 << 20, ' ') + "-->")}},
         QStringLiteral("times its packed size")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        MemoryStore store;
        store.workFolder = dir.path() + "/store/tmpua";
        const QString archive = dir.path() + "/big.kmz";
        writeZip(archive, c.entries);
        KmlParser parser(archive, &store);
        parser.unarchiveAndParse();
        EXPECT_TRUE(parser.hasError());
        EXPECT_TRUE(parser.errorMessage().startsWith("The archive "))
            << parser.errorMessage().toStdString();
        EXPECT_TRUE(parser.errorMessage().contains(c.message)) << parser.errorMessage().toStdString();
        EXPECT_TRUE(store.entries.empty());
        EXPECT_TRUE(QDir(store.workFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }
}

// Longitudes beyond the 180th meridian by up to a turn (the 0-360 east
// convention) come back on their meridian in lines, tracks and points; those
// further out are left out and the points around them stay.
TEST(KmlImport, LongitudesWithinATurnBeyond180AreReadOnTheirMeridian) {
    struct Row {
        const char* lon;
        double expected; // NaN: left out
    };
    const Row rows[] = {
        {"179.999", 179.999}, {"180", 180.0}, {"190", -170.0}, {"360", 0.0},   {"-190", 170.0},
        {"-180", -180.0},     {"360.5", NAN}, {"-361", NAN},   {"-0", -0.0},
    };
    QByteArray line = "<Placemark><name>Line</name><LineString><coordinates>";
    QByteArray track = "<Placemark><name>Track</name><gx:Track>";
    QByteArray points;
    for (const Row& r : rows) {
        line += QByteArray(r.lon) + ",-16.5 ";
        track += QByteArray("<gx:coord>") + r.lon + " -16.5 0</gx:coord>";
        points += QByteArray("<Placemark><name>") + r.lon + "</name><Point><coordinates>" + r.lon +
                  ",-16.5</coordinates></Point></Placemark>";
    }
    line += "</coordinates></LineString></Placemark>";
    track += "</gx:Track></Placemark>";
    QTemporaryDir dir;
    MemoryStore store;
    KmlParser parser(writeFile(dir.path() + "/pacific.kml", kml((line + track + points).constData())), &store);
    parser.unarchiveAndParse();
    ASSERT_FALSE(parser.hasError()) << parser.errorMessage().toStdString();
    std::vector<double> expected;
    for (const Row& r : rows)
        if (!std::isnan(r.expected)) expected.push_back(r.expected);
    size_t tracks = 0;
    bool waypointsRead = false;
    for (const auto& e : store.live()) {
        for (const Track& t : e->segments) {
            SCOPED_TRACE(e->entryName.toStdString());
            ++tracks;
            ASSERT_EQ(t.points.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_NEAR(t.points[i].longitude, expected[i], 1e-9) << i;
                EXPECT_EQ(std::signbit(t.points[i].longitude), std::signbit(expected[i])) << i;
            }
        }
        if (e->alongRoute && e->alongRoute->size() > 0) {
            std::vector<double> read;
            for (int i = 0; i < e->alongRoute->size(); ++i) read.push_back(e->alongRoute->at(i)->longitude());
            ASSERT_EQ(read.size(), expected.size());
            // A waypoint keeps its meridian in [-180, 180).
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_NEAR(std::remainder(read[i] - expected[i], 360.0), 0.0, 1e-9) << i;
            waypointsRead = true;
        }
    }
    EXPECT_EQ(tracks, 2u);
    EXPECT_TRUE(waypointsRead);
}
