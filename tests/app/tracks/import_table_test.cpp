// GPX and KML as other programs write them, one small file a row: what the
// import stores (entries, their segments and points, the points' times) and
// the words of the box after it.

#include "app/core/streams.hpp"
#include "app/tracks/gpx_parser.hpp"
#include "app/tracks/kml_parser.hpp"
#include "tests/app/tracks/memory_track_store.hpp"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using namespace qov;
using qov::importtest::MemoryEntry;
using qov::importtest::MemoryStore;

namespace {

QByteArray kml(const char* body) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\" "
                      "xmlns:gx=\"http://www.google.com/kml/ext/2.2\"><Document><name>Doc</name>") +
           body + "</Document></kml>\n";
}

QByteArray gpx(const char* body) {
    return QByteArray("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\" "
                      "xmlns:groundspeak=\"http://www.groundspeak.com/cache/1/0/1\">\n") +
           body + "\n</gpx>\n";
}

// The text in UTF-16 (little-endian, as Windows writes it) after its byte
// order mark.
QByteArray utf16(const char* utf8) {
    const QString text = QString::fromUtf8(utf8);
    QByteArray out("\xFF\xFE", 2);
    for (const QChar c : text) {
        out += char(c.unicode() & 0xff);
        out += char(c.unicode() >> 8);
    }
    return out;
}

// An imported entry as "name: 3+2 points" with the points' UTC times,
// "-" for a point without one: "Leg: 3+2 | - - - | - -".
QString describe(const MemoryEntry& e) {
    QStringList sizes, times;
    for (const Track& t : e.segments) {
        sizes << QString::number(t.points.size());
        QStringList segment;
        for (const TrackPoint& p : t.points)
            segment << (p.hasTime() ? QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(t.startTime + p.timeOffset, Qt::UTC), QStringLiteral("HH:mm:ss"))
                                    : QStringLiteral("-"));
        times << segment.join(' ');
    }
    return e.entryName + ": " + sizes.join('+') + " | " + times.join(" | ");
}

// The waypoints stored, as a collection or along the only route.
QString waypointNames(const MemoryStore& store) {
    QStringList names;
    for (const auto& e : store.live())
        if (e->alongRoute)
            for (int i = 0; i < e->alongRoute->size(); ++i) names << e->alongRoute->at(i)->name();
    return names.join(',');
}

struct Row {
    const char* name;
    const char* file;
    QByteArray content;
    QString said; // the import box: the counts, or the error
    QStringList entries;
    QString waypoints;
};

} // namespace

TEST(ImportTable, FilesOfOtherProgramsImportWhole) {
    const Row rows[] = {
        // Every line of a placemark is a segment of its one entry; lines carry no times.
        {"KML MultiGeometry of two lines", "multi.kml",
         kml("<Placemark><name>Leg</name><MultiGeometry>"
             "<LineString><coordinates>10.0,54.0 10.1,54.1 10.2,54.2</coordinates></LineString>"
             "<LineString><coordinates>10.5,54.5 10.6,54.6</coordinates></LineString>"
             "</MultiGeometry></Placemark>"),
         "Imported 1 route. The route holds 2 segments.", {"Leg: 3+2 | - - - | - -"}, ""},
        // gx:Track with its when times (one unreadable); gx:MultiTrack as one
        // track of two segments, beside a line that stays.
        {"KML gx:Track", "phone.kml",
         kml("<Placemark><name>Walk</name><gx:Track>"
             "<when>2024-05-01T10:00:00Z</when><when>2024-05-01T10:00:10.5Z</when><when>soon</when>"
             "<gx:coord>10.0 54.0 3</gx:coord><gx:coord>10.001 54.001 4</gx:coord><gx:coord>10.002 54.002</gx:coord>"
             "</gx:Track></Placemark>"),
         "Imported 1 track. The track is listed under Routes.", {"Walk: 3 | 10:00:00 10:00:10 -"}, ""},
        {"KML gx:MultiTrack beside a line", "earth.kml",
         kml("<Placemark><name>Line</name><LineString><coordinates>9,53 9.1,53.1</coordinates></LineString></Placemark>"
             "<Placemark><name>Day</name><gx:MultiTrack><gx:Track>"
             "<when>2024-05-01T10:00:00Z</when><when>2024-05-01T09:59:30Z</when>"
             "<gx:coord>10 54 0</gx:coord><gx:coord>10.1 54.1 0</gx:coord></gx:Track>"
             "<gx:Track><when>2024-05-01T11:00:00+01:00</when><gx:coord>11 55 0</gx:coord></gx:Track>"
             "</gx:MultiTrack></Placemark>"),
         "Imported 1 route, 1 track. The routes and tracks hold 3 segments. The track is listed under Routes.",
         {"Line: 2 | - -", "Day: 2+1 | 10:00:00 09:59:30 | 10:00:00"}, ""},
        // A polygon is passed over and said; the point beside it and the
        // other placemarks come in.
        {"KML Point and Polygon", "field.kml",
         kml("<Placemark><name>Buoy</name><MultiGeometry><Point><coordinates>10,54</coordinates></Point>"
             "<Polygon><outerBoundaryIs><LinearRing><coordinates>1,1 2,2 3,3 1,1</coordinates></LinearRing>"
             "</outerBoundaryIs></Polygon></MultiGeometry></Placemark>"
             "<Placemark><name>Mark</name><Point><coordinates>10.1,54.1</coordinates></Point></Placemark>"),
         "Imported 2 waypoints. 1 polygon was left out.", {}, "Buoy,Mark"},
        // A point without coordinates is no waypoint (and none at 0, 0).
        {"KML Point without coordinates", "ghost.kml",
         kml("<Placemark><name>Ghost</name><Point><altitudeMode>absolute</altitudeMode></Point></Placemark>"
             "<Placemark><name>Mark</name><Point><coordinates>10.1,54.1</coordinates></Point></Placemark>"),
         "Imported 1 waypoint.", {}, "Mark"},
        {"KML polygons only", "zones.kml",
         kml("<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>1,1 2,2 3,3 1,1</coordinates>"
             "</LinearRing></outerBoundaryIs></Polygon></Placemark>"
             "<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>4,4 5,5 6,6 4,4</coordinates>"
             "</LinearRing></outerBoundaryIs></Polygon></Placemark>"),
         "Nothing was imported: the file holds only what was left out. 2 polygons were left out.", {}, ""},
        // A time is kept as the file gives it: earlier than the one before,
        // or none at all.
        {"GPX times as given", "times.gpx",
         gpx("<trk><name>T</name><trkseg>"
             "<trkpt lat=\"54\" lon=\"10\"><time>2024-05-01T10:00:00Z</time></trkpt>"
             "<trkpt lat=\"54.1\" lon=\"10.1\"><time>2024-05-01T09:59:50Z</time></trkpt>"
             "<trkpt lat=\"54.2\" lon=\"10.2\"></trkpt>"
             "<trkpt lat=\"54.3\" lon=\"10.3\"><time>2024-05-01T10:00:30Z</time></trkpt>"
             "</trkseg><trkseg><trkpt lat=\"55\" lon=\"11\"/><trkpt lat=\"55.1\" lon=\"11.1\">"
             "<time>2024-05-01T11:00:00Z</time></trkpt></trkseg></trk>"),
         "Imported 1 track. The track holds 2 segments. The track is listed under Routes.",
         {"T: 4+2 | 10:00:00 09:59:50 - 10:00:30 | - 11:00:00"}, ""},
        // GPX 1.1's own elements are those of its namespace: an extension's
        // name is no name of the waypoint.
        {"GPX geocache extension name", "cache.gpx",
         gpx("<wpt lat=\"54\" lon=\"10\"><name>GC7FA4</name><extensions><groundspeak:cache>"
             "<groundspeak:name>Old Harbour</groundspeak:name></groundspeak:cache></extensions></wpt>"
             "<wpt lat=\"54.1\" lon=\"10.1\"><groundspeak:name>Only the extension</groundspeak:name></wpt>"),
         "Imported 2 waypoints.", {}, "GC7FA4,waypt_1"},
        // A document in a single-byte encoding other than Latin-1 reads in
        // its own; one of several bytes a character stays refused.
        {"GPX declared windows-1252", "cp1252.gpx",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">"
         "<wpt lat=\"54\" lon=\"10\"><name>Caf\xe9 \x93Mole\x94 \x80 5</name></wpt></gpx>",
         "Imported 1 waypoint.", {}, "Café “Mole” € 5"},
        // Other names of the encodings read: UTF-8 without its hyphen, as
        // many programs write it, and IANA's aliases.
        {"GPX declared utf8", "utf8.gpx",
         "<?xml version=\"1.0\" encoding=\"utf8\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">"
         "<wpt lat=\"54\" lon=\"10\"><name>Caf\xc3\xa9</name></wpt></gpx>",
         "Imported 1 waypoint.", {}, "Café"},
        {"KML declared latin1", "latin1.kml",
         "<?xml version=\"1.0\" encoding=\"latin1\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark>"
         "<name>Caf\xe9</name><Point><coordinates>10,54</coordinates></Point></Placemark></kml>",
         "Imported 1 waypoint.", {}, "Café"},
        // A file in Latin-1 that declares no encoding, as older programs
        // write: refused, with the byte that shows it.
        {"GPX in Latin-1 without a declaration", "old.gpx",
         "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n<wpt lat=\"54\" lon=\"10\"><name>Caf\xe9</name></wpt></gpx>",
         "not well-formed (invalid token): byte 0xE9 is not UTF-8, and the document declares no other encoding at line 2",
         {}, ""},
        // UTF-8 text after its byte order mark under a declaration its
        // writer kept from another encoding: read as UTF-8.
        {"GPX with a byte order mark under ISO-8859-1", "marked.gpx",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">"
         "<wpt lat=\"54\" lon=\"10\"><name>\xc3\x86r\xc3\xb8</name></wpt></gpx>",
         "Imported 1 waypoint.", {}, "\u00c6r\u00f8"},
        {"GPX declared Shift_JIS", "sjis.gpx",
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<gpx><wpt lat=\"54\" lon=\"10\"/></gpx>",
         "unknown encoding at line 1", {}, ""},
        // A named point in a trkseg outside any trk: found by a fuzzer, it
        // ended the program.
        {"GPX trkseg outside a trk, cut short", "cut.gpx",
         "<gpx><trkseg><trkpt lat=\"1\" lon=\"1\"><name>m</name>", "no element found at line 1", {}, ""},
        {"GPX trkseg outside a trk", "loose.gpx",
         "<gpx><trkseg><trkpt lat=\"1\" lon=\"1\"><name>m</name></trkpt></trkseg></gpx>",
         "Nothing was imported: the file holds no routes, tracks or waypoints.", {}, ""},
        // Some writers end every coordinate tuple with a comma.
        {"KML tuples ending in a comma", "commas.kml",
         kml("<Placemark><name>Buoy</name><Point><coordinates>10.5,54.5,</coordinates></Point></Placemark>"
             "<Placemark><name>Leg</name><LineString><coordinates>10,54,0, 10.1,54.1,0,\n10.2,54.2,"
             "</coordinates></LineString></Placemark>"),
         "Imported 1 route, 1 waypoint.", {"Leg: 3 | - - -"}, "Buoy"},
        // GPX 1.0 as older loggers write it: its own namespace, speed and
        // course in the point, and a leap second, read as the last second of
        // its minute.
        {"GPX 1.0 logger", "logger.gpx",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.0\" creator=\"logger\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns=\"http://www.topografix.com/GPX/1/0\">"
         "<time>2016-12-31T23:59:00Z</time><bounds minlat=\"54\" minlon=\"10\" maxlat=\"55\" maxlon=\"11\"/>"
         "<trk><name>Night</name><number>1</number><trkseg>"
         "<trkpt lat=\"54.0\" lon=\"10.0\"><ele>2.0</ele><time>2016-12-31T23:59:59Z</time><course>90</course>"
         "<speed>2.5</speed><fix>3d</fix><sat>7</sat></trkpt>"
         "<trkpt lat=\"54.1\" lon=\"10.1\"><time>2016-12-31T23:59:60Z</time></trkpt>"
         "<trkpt lat=\"54.2\" lon=\"10.2\"><time>2017-01-01T00:00:00Z</time></trkpt>"
         "</trkseg></trk></gpx>",
         "Imported 1 track. The track is listed under Routes.", {"Night: 3 | 23:59:59 23:59:59 00:00:00"}, ""},
        // GPX 1.1 from a sports watch: a byte order mark, CRLF lines, foreign
        // namespaces and extensions inside the points, times with fractions
        // and offsets, and an empty segment among the others.
        {"GPX 1.1 watch with extensions", "watch.gpx",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         "<gpx version=\"1.1\" creator=\"watch\" xmlns=\"http://www.topografix.com/GPX/1/1\"\r\n"
         " xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\"\r\n"
         " xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\">\r\n"
         "<metadata><name>Morning</name><time>2024-05-01T10:00:00Z</time></metadata>\r\n"
         "<trk><name>Run</name><extensions><gpxx:TrackExtension><gpxx:DisplayColor>Red</gpxx:DisplayColor>"
         "</gpxx:TrackExtension></extensions><trkseg>\r\n"
         "<trkpt lat=\"54.0\" lon=\"10.0\"><ele>1</ele><time>2024-05-01T12:00:00.250+02:00</time>"
         "<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>120</gpxtpx:hr><gpxtpx:speed>9</gpxtpx:speed>"
         "</gpxtpx:TrackPointExtension></extensions></trkpt>\r\n"
         "<trkpt lat=\"54.1\" lon=\"10.1\"><time>2024-05-01T05:00:01.750-05:00</time></trkpt>\r\n"
         "</trkseg><trkseg></trkseg><trkseg>\r\n"
         "<trkpt lat=\"54.2\" lon=\"10.2\"><time>2024-05-01T10:00:05Z</time></trkpt>\r\n"
         "</trkseg></trk>\r\n</gpx>\r\n",
         "Imported 1 track. The track holds 2 segments. The track is listed under Routes.",
         {"Run: 2+1 | 10:00:00 10:00:01 | 10:00:05"}, ""},
        // A web planner's route with no names anywhere, and a track whose
        // only segment is empty beside it.
        {"GPX rte without names", "planner.gpx",
         gpx("<rte><rtept lat=\"54\" lon=\"10\"/><rtept lat=\"54.1\" lon=\"10.1\"/></rte>"
             "<trk><trkseg></trkseg></trk>"),
         "Imported 1 route. Left out: 1 route or track without a valid point.", {"planner_gpx: 2 | - -"}, ""},
        // UTF-16 with its byte order mark, as some Windows programs save.
        {"GPX in UTF-16", "utf16.gpx",
         utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<gpx version=\"1.1\" "
               "xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"54\" lon=\"10\"><name>K\u00f8ge</name>"
               "</wpt></gpx>"),
         "Imported 1 waypoint.", {}, "K\u00f8ge"},
        // Google Earth's folders within folders and a MultiGeometry of a
        // point and a line; a gx:Track whose when holds a leap second.
        {"KML nested folders", "earth-folders.kml",
         kml("<Folder><name>Trip</name><Folder><name>Day 1</name>"
             "<Placemark><name>Both</name><MultiGeometry><Point><coordinates>10,54,0</coordinates></Point>"
             "<LineString><coordinates>10,54 10.1,54.1</coordinates></LineString></MultiGeometry></Placemark>"
             "<Folder><name>Deep</name><Placemark><name>Walk</name><gx:Track>"
             "<when>2016-12-31T23:59:60.5Z</when><when>2017-01-01T00:00:01Z</when>"
             "<gx:coord>11 55 0</gx:coord><gx:coord>11.1 55.1 0</gx:coord></gx:Track></Placemark></Folder>"
             "</Folder></Folder>"),
         "Imported 1 route, 1 track, 1 waypoint. The track is listed under Routes.",
         {"Both: 2 | - -", "Walk: 2 | 23:59:59 00:00:01"}, "Both"},
        // A passage logged as one segment over more days than a point's
        // time offset reaches (about 24.8): the points from there on form a
        // segment of their own, and every time stays as the file gives it.
        {"GPX ocean passage in one segment", "passage.gpx",
         gpx("<trk><name>Crossing</name><trkseg>"
             "<trkpt lat=\"28\" lon=\"-16\"><time>2024-01-01T12:00:00Z</time></trkpt>"
             "<trkpt lat=\"20\" lon=\"-40\"><time>2024-01-20T12:00:00Z</time></trkpt>"
             "<trkpt lat=\"14\" lon=\"-61\"><ele>2</ele><time>2024-02-05T12:00:00Z</time><name>Arrival</name></trkpt>"
             "<trkpt lat=\"14.1\" lon=\"-61\"><time>2024-02-05T13:00:00Z</time></trkpt>"
             "<trkpt lat=\"14.2\" lon=\"-61\"><time>2023-12-01T09:00:00Z</time></trkpt>"
             "</trkseg></trk>"),
         "Imported 1 track. The track holds 3 segments. The track is listed under Routes.",
         {"Crossing: 2+2+1 | 12:00:00 12:00:00 | 12:00:00 13:00:00 | 09:00:00"}, ""},
        {"KML gx:Track of a passage", "passage.kml",
         kml("<Placemark><name>Crossing</name><gx:Track>"
             "<when>2024-01-01T12:00:00Z</when><when>2024-02-05T12:00:00+01:00</when><when>2024-02-05T13:00:00Z</when>"
             "<gx:coord>-16 28 0</gx:coord><gx:coord>-61 14 0</gx:coord><gx:coord>-61 14.1 0</gx:coord>"
             "</gx:Track></Placemark>"),
         "Imported 1 track. The track holds 2 segments. The track is listed under Routes.",
         {"Crossing: 1+2 | 12:00:00 | 11:00:00 13:00:00"}, ""},
        // A LinearRing of its own (not a polygon's boundary) is a closed line.
        {"KML LinearRing beside a polygon", "ring.kml",
         kml("<Placemark><name>Ring</name><LinearRing><coordinates>10,54 10.1,54 10.1,54.1 10,54</coordinates>"
             "</LinearRing></Placemark>"
             "<Placemark><name>Zone</name><MultiGeometry><Polygon><outerBoundaryIs><LinearRing>"
             "<coordinates>1,1 2,2 3,3 1,1</coordinates></LinearRing></outerBoundaryIs></Polygon>"
             "<LinearRing><coordinates>5,5 6,5 6,6 5,5</coordinates></LinearRing></MultiGeometry></Placemark>"),
         "Imported 2 routes. 1 polygon was left out.", {"Ring: 4 | - - - -", "Zone: 4 | - - - -"}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(row.file));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(row.content);
        }
        MemoryStore store;
        std::unique_ptr<TrackImportReader> reader;
        if (KmlParser::isKmlOrKmzFile(path))
            reader = std::make_unique<KmlParser>(path, &store);
        else
            reader = std::make_unique<GpxParser>(path, &store);
        reader->read();
        EXPECT_EQ((reader->hasError() ? reader->errorMessage() : reader->importCounts().text()).toStdString(),
                  row.said.toStdString());
        QStringList entries;
        for (const auto& e : store.live())
            if (e->entryType != 2) entries << describe(*e);
        EXPECT_EQ(entries.join('\n').toStdString(), row.entries.join('\n').toStdString());
        EXPECT_EQ(waypointNames(store).toStdString(), row.waypoints.toStdString());
    }
}

// Export writes a <time> for exactly the points that were given one, as a
// track and as a route.
TEST(ImportTable, ExportWritesNoTimeForAPointWithoutOne) {
    QTemporaryDir dir;
    const QString in = dir.filePath("in.gpx");
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(gpx("<rte><rtept lat=\"54\" lon=\"10\"><time>2024-05-01T10:00:00Z</time></rtept>"
                    "<rtept lat=\"54.1\" lon=\"10.1\"/><rtept lat=\"54.2\" lon=\"10.2\">"
                    "<time>2024-05-01T10:00:30Z</time></rtept></rte>"));
    }
    MemoryStore store;
    GpxParser parser(in, &store);
    parser.parse();
    ASSERT_FALSE(parser.hasError()) << parser.errorMessage().toStdString();
    ASSERT_EQ(store.live().size(), 1u);
    const Track& track = store.live()[0]->segments.at(0);
    for (const bool asRoute : {false, true}) {
        SCOPED_TRACE(asRoute);
        const QString out = dir.filePath("out.gpx");
        {
            FileOutputStream stream(out, false);
            stream.open("w");
            track.writeGpxPoints(stream, 0, nullptr, nullptr, asRoute);
            stream.close();
        }
        std::ifstream file(out.toStdString(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const QStringList lines = QString::fromStdString(text).split("\r\n", Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_TRUE(lines[0].contains("<time>2024-05-01T10:00:00Z</time>")) << lines[0].toStdString();
        EXPECT_FALSE(lines[1].contains("<time>")) << lines[1].toStdString();
        EXPECT_TRUE(lines[2].contains("<time>2024-05-01T10:00:30Z</time>")) << lines[2].toStdString();
    }
}
