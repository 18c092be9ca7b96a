/*
 * Drives GpxParser over small GPX files and checks the entries it leaves in a MemoryStore, which
 * stands in for the track store. A test writes its text into a temporary directory with writeFile,
 * often after gpx has wrapped it in a root element, hands the path and the store to a parser and
 * calls parse(). Failure is reported through hasError() and errorMessage(), so a test looks at
 * those first and then at store.live(), asserting sizes before it indexes. Expected values are
 * worked out by hand, computed with Qt's and the project's general readers, or taken from the
 * points given to GPSBabel.
 */
#include "app/core/qov_exception.hpp"
#include "app/core/streams.hpp"
#include "app/core/file_utils.hpp"
#include "app/tracks/gpx_parser.hpp"
#include "tests/app/stations/tz_scope.hpp"
#include "tests/app/tracks/memory_track_store.hpp"
#include "tests/support/gpx_schema.hpp"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <zlib.h>

using namespace qov;
using qov::importtest::MemoryEntry;
using qov::importtest::MemoryStore;

namespace {

// Returns the path of a finished file: gzclose, or the QFile destructor at the end of its branch,
// flushes the data before the return, so a parser can open the file at once. The path is good for
// as long as dir lives, because QTemporaryDir deletes its contents when it is destroyed.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content, bool gz = false) {
    const QString path = dir.path() + "/" + name;
    if (gz) {
        gzFile f = gzopen(path.toUtf8().constData(), "wb");
        gzwrite(f, content.constData(), static_cast<unsigned>(content.size()));
        gzclose(f);
    } else {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }
    return path;
}

QByteArray gpx(const char* body) {
    return QByteArray("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">\n") + body + "\n</gpx>\n";
}

} // namespace

TEST(GpxImport, RecognisesGpxFileNames) {
    // Both flags are checked for each name, because a gzipped GPX file has to count as a GPX file
    // as well: "t.gxz" is true for both, "track.GPX" for the first alone. Upper case makes no
    // difference, and "gpx" without a dot is a bare name, not an extension.
    struct Case { const char* name; bool gpx; bool gz; };
    for (const Case& c : {Case{"track.GPX", true, false}, Case{"track.gpx.gz", true, true}, Case{"t.gxz", true, true},
                          Case{"t.GPXGZ", true, true}, Case{"track.kml", false, false}, Case{"gpx", false, false}}) {
        EXPECT_EQ(GpxParser::isGpxFile(c.name), c.gpx) << c.name;
        EXPECT_EQ(GpxParser::isGzipGpxFile(c.name), c.gz) << c.name;
    }
}

// Segments, times, skipped points, named points and their indices.
TEST(GpxImport, TrackWithTwoSegmentsNamedPointsAndSkippedPoint) {
    QTemporaryDir dir;
    // The first segment has six trkpt elements. The one without a latitude and the one with
    // lat="bad" are dropped, the name of the former with it, which leaves four points. An
    // unreadable elevation such as "x" does not cost the point, just the value. The file is
    // gzipped, so this test also covers reading through decompression.
    const QString path = writeFile(dir, "my trip.gpx.gz", gpx(R"(
<trk><name> Sunday </name><desc>not read</desc>
 <trkseg>
  <trkpt lat="46.5" lon="-2.5"><ele>3.5</ele><time>2024-05-01T10:00:00Z</time><speed>2.5</speed></trkpt>
  <trkpt lon="-2.6"><name>skipped</name></trkpt>
  <trkpt lat="46.6" lon="-2.6"><time>2024-05-01T10:00:01.500Z</time></trkpt>
  <trkpt lat="bad" lon="-2.6"/>
  <trkpt lat="46.7" lon="-2.7"><ele>x</ele></trkpt>
  <trkpt lat="46.8" lon="-2.8"><name>Fourth</name></trkpt>
 </trkseg>
 <trkseg>
  <trkpt lat="47" lon="-3"><time>2024-05-02T08:00:00Z</time></trkpt>
  <trkpt lat="47.1" lon="-3.1"><time>2024-05-02T08:00:10Z</time><name>Sixth</name></trkpt>
 </trkseg>
</trk>)"), true);
    MemoryStore store;
    GpxParser parser(path, &store);
    parser.parse();
    ASSERT_FALSE(parser.hasError()) << parser.errorMessage().toStdString();
    ASSERT_EQ(store.live().size(), 1u);
    const MemoryEntry& e = *store.live()[0];
    // The spaces around the name in the file are kept; nothing trims it.
    EXPECT_EQ(e.entryName, " Sunday ");
    EXPECT_TRUE(e.indexed);
    ASSERT_EQ(e.segments.size(), 2u);
    const Track& s0 = e.segments[0];
    ASSERT_EQ(s0.points.size(), 4u);
    // 2024-05-01T10:00:00Z in milliseconds since the epoch. The segment holds the absolute time
    // and its points hold offsets from it, so the second point at 10:00:01.500 is expected at
    // 1500.
    EXPECT_EQ(s0.startTime, 1714557600000LL);
    EXPECT_DOUBLE_EQ(s0.points[0].latitude, 46.5);
    EXPECT_DOUBLE_EQ(s0.points[0].longitude, -2.5);
    EXPECT_FLOAT_EQ(s0.points[0].elevation, 3.5f);
    EXPECT_FLOAT_EQ(s0.points[0].speed, 2.5f);
    EXPECT_EQ(s0.points[1].timeOffset, 1500);
    // NaN marks a value that is absent or unreadable; zero would be a real elevation or speed.
    EXPECT_TRUE(std::isnan(s0.points[2].elevation));
    EXPECT_TRUE(std::isnan(s0.points[2].speed));
    const Track& s1 = e.segments[1];
    ASSERT_EQ(s1.points.size(), 2u);
    // The second segment counts from its own first time, 2024-05-02T08:00:00Z, so its points are
    // at 0 and 10000 and not a day after the first segment.
    EXPECT_EQ(s1.startTime, 1714636800000LL);
    EXPECT_EQ(s1.points[0].timeOffset, 0);
    EXPECT_EQ(s1.points[1].timeOffset, 10000);
    // Indices run on through the segments and count the kept points alone. "Fourth" is the last of
    // the four points in the first segment, index 3, and "Sixth" is the second point of the next
    // one, 4 + 1 = 5. Counting the two dropped points would give 5 and 7.
    EXPECT_EQ(e.indices, (std::vector<int32_t>{3, 5}));
    ASSERT_EQ(e.routePoints->size(), 2);
    EXPECT_EQ(e.routePoints->at(0)->name(), "Fourth");
    EXPECT_DOUBLE_EQ(e.routePoints->at(0)->latitude(), 46.8);
    EXPECT_EQ(e.routePoints->at(1)->name(), "Sixth");
}

// Coordinates, times and elevations in every form are read as the general
// number and ISO time readers read them: the plain forms that a long track
// is made of, those around them that go the general way, and bad ones.
TEST(GpxImport, NumbersAndTimesReadAsTheGeneralReadersReadThem) {
    struct Row {
        const char* lat;
        const char* time;
        const char* ele;
    };
    // The three columns fail independently. A latitude of "nan", "1e400" or "91" costs the whole
    // point, while an empty time or an elevation of "x" leaves that one field unset. The
    // elevations also sit around the limits of a float: 3e38 fits, 4e38 is too large, and 1e-40 is
    // below the smallest normal value.
    const Row rows[] = {
        {"46.5", "2024-05-01T10:00:00Z", "3.5"},
        {" 46.25 ", "2024-05-01T10:00:01.5Z", " 3.5 "},
        {"+46.5", " 2024-05-01T10:00:02.25Z\n", "+3.5"},
        {"4.65e1", "2024-05-01T10:00:03.125Z", "1e-40"},
        {"46.", "2024-05-01T10:00:04.1234Z", "3e38"},
        {".5", "2024-05-01T12:00:05+02:00", "4e38"},
        {"-0.000001", "2024-05-01T10:00:06", "x"},
        {"46,5", "2024-02-30T10:00:00Z", ""},
        {"0x10", "2024-05-01T24:00:00Z", "nan"},
        {"nan", "2024-05-01T10:00:60Z", "1"},
        {"1e400", "2024-5-01T10:00:00Z", "2"},
        {"91", "2024-05-01t10:00:07z", "3"},
        {"-90", "", "-0"},
        {"89.99999999999999", "0000-01-01T00:00:00Z", "12.000001"},
        {"12", "1969-12-31T23:59:59.999Z", "7e-3"},
        {"13", "2024-02-29T23:59:59.9Z", "1E2"},
    };
    QByteArray body = "<trk><trkseg>";
    for (const Row& r : rows)
        body += QByteArray("<trkpt lat=\"") + r.lat + "\" lon=\"-2\"><time>" + r.time + "</time><ele>" + r.ele +
                "</ele></trkpt>";
    body += "</trkseg></trk>";
    QTemporaryDir dir;
    MemoryStore store;
    GpxParser parser(writeFile(dir, "forms.gpx", gpx(body.constData())), &store);
    parser.parse();
    ASSERT_FALSE(parser.hasError()) << parser.errorMessage().toStdString();
    ASSERT_EQ(store.live().size(), 1u);
    const std::vector<Track>& segments = store.live()[0]->segments;

    // What the general readers make of each row. A time further from its
    // segment's first one than a 32-bit offset of milliseconds holds starts
    // a segment of its own.
    std::vector<std::vector<TrackPoint>> expected(1);
    // A separate flag is needed for the first time seen, since no value of first can mean "none
    // yet": 0 and negative numbers are real times here.
    bool timeSeen = false;
    int64_t first = 0;
    for (const Row& r : rows) {
        double lat = 0;
        try {
            lat = stringToDouble(QString::fromUtf8(r.lat));
        } catch (const QovException&) {
            // Leaving before the time is read means that a dropped row can neither set the
            // segment's first time nor start a new segment.
            continue;
        }
        // Latitudes of exactly 90 and -90 stay; infinity and NaN go, as does 91.
        if (!std::isfinite(lat) || std::fabs(lat) > 90) continue;
        // The point starts with its time, elevation and the other measurements unset, and the
        // steps below fill in what can be read. A row with a bad time therefore still yields a
        // point.
        TrackPoint p(lat, -2, NAN, TrackPoint::kNoTime, NAN, NAN);
        QDateTime t = QDateTime::fromString(QString::fromUtf8(r.time).trimmed(), Qt::ISODate);
        // A time without a zone is UTC.
        if (t.timeSpec() == Qt::LocalTime) t = QDateTime(t.date(), t.time(), Qt::UTC);
        if (t.isValid()) {
            const int64_t ms = t.toMSecsSinceEpoch();
            if (!timeSeen) first = ms;
            timeSeen = true;
            // As the file gives it, earlier ones too.
            if (ms - first > INT32_MAX || ms - first <= INT32_MIN) {
                expected.emplace_back();
                // Has to be set before the offset is computed, so that the point which opens a
                // segment gets offset 0.
                first = ms;
            }
            p.timeOffset = int32_t(ms - first);
        }
        try {
            // If the reader throws, the elevation stays NaN as set by the constructor and the
            // point is still added.
            p.elevation = stringToFloat(QString::fromUtf8(r.ele).trimmed());
        } catch (const QovException&) {
        }
        expected.back().push_back(p);
    }
    // The rows reach back to 1969 and forward again to 2024.
    ASSERT_EQ(expected.size(), 3u);
    // Asserted before the loops, which index both lists with the same numbers.
    ASSERT_EQ(segments.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        const Track& part = segments[k];
        ASSERT_EQ(part.points.size(), expected[k].size()) << "segment " << k;
        for (size_t i = 0; i < expected[k].size(); ++i) {
            SCOPED_TRACE(testing::Message() << "segment " << k << " point " << i);
            // Compared exactly, not within a tolerance: a quick path for plain numbers that
            // differs from the general reader in the last bit has to fail here.
            EXPECT_EQ(part.points[i].latitude, expected[k][i].latitude);
            EXPECT_EQ(part.points[i].timeOffset, expected[k][i].timeOffset);
            // NaN is unequal to itself, so a missing elevation needs a check of its own. Without
            // this branch two matching NaN values would be reported as different.
            if (std::isnan(expected[k][i].elevation)) {
                EXPECT_TRUE(std::isnan(part.points[i].elevation)) << part.points[i].elevation;
            } else {
                EXPECT_EQ(part.points[i].elevation, expected[k][i].elevation);
            }
        }
    }
    const Track& read = segments[0];
    EXPECT_EQ(read.startTime, 1714557600000LL);
    // 1969-12-31T23:59:59.999Z is one millisecond before the epoch. It has to come through as a
    // real start time even though it is negative.
    EXPECT_EQ(segments[1].startTime, -1LL);
    // 2024-02-29T23:59:59.9Z, a tenth of a second before 1 March 2024 in UTC, which also covers
    // the leap day.
    EXPECT_EQ(segments[2].startTime, 1709251199900LL);
    // The plain forms themselves, worked out by hand.
    EXPECT_EQ(read.points[1].timeOffset, 1500);
    // Fractions of one, two and three digits are scaled to milliseconds: ".5" is 500, ".25" is 250
    // and ".125" is 125. Reading the digits as a plain count would give 5, 25 and 125.
    EXPECT_EQ(read.points[2].timeOffset, 2250);
    EXPECT_EQ(read.points[3].timeOffset, 3125);
}

// GPX times are UTC: one without a zone is read as UTC whatever the zone of
// the computer, also at the hours its clocks skip or repeat, and one with a
// zone keeps it. A leap second is a time too.
TEST(GpxImport, TimesWithoutAZoneAreUtcInEveryZoneOfTheComputer) {
    // The text as it stands in the file, then the UTC date and time it has to mean. For
    // "2024-06-02T01:45:00+13:45" the offset is taken off, which goes back over midnight to 12:00
    // on 1 June.
    struct Row {
        const char* text;
        QDate date;
        QTime time;
    };
    const Row rows[] = {
        {"2024-06-01T12:00:00", {2024, 6, 1}, {12, 0}},
        {"2024-06-01T12:00:00.250", {2024, 6, 1}, {12, 0, 0, 250}},
        {"2024-06-01 12:00:01", {2024, 6, 1}, {12, 0, 1}},
        {"2024-03-31T02:30:00", {2024, 3, 31}, {2, 30}},   // Berlin's clocks skip this hour
        {"2024-10-27T02:30:00", {2024, 10, 27}, {2, 30}},  // and go through it twice
        {"2024-09-29T02:30:00", {2024, 9, 29}, {2, 30}},   // Auckland's clocks skip it
        {"2024-06-01", {2024, 6, 1}, {0, 0}},
        {"2024-06-01T14:00:00+02:00", {2024, 6, 1}, {12, 0}},
        {"2024-06-01T07:00:00.5-05:00", {2024, 6, 1}, {12, 0, 0, 500}},
        {"2024-06-01T12:00:00.1234Z", {2024, 6, 1}, {12, 0, 0, 123}},
        // Offsets of half and three quarters of an hour, either side of UTC.
        {"2024-06-01T22:30:00+10:30", {2024, 6, 1}, {12, 0}},
        {"2024-06-01T08:30:00-03:30", {2024, 6, 1}, {12, 0}},
        {"2024-06-01T17:45:00.75+05:45", {2024, 6, 1}, {12, 0, 0, 750}},
        {"2024-06-02T01:45:00+13:45", {2024, 6, 1}, {12, 0}},
        // The day Samoa skipped, with its offset after the jump and without one.
        {"2011-12-31T08:00:00+14:00", {2011, 12, 30}, {18, 0}},
        {"2011-12-30T12:00:00", {2011, 12, 30}, {12, 0}},
        // Leap seconds are the last second of their minute, on the day the
        // writer gave them, also with a fraction, an offset or no zone.
        {"2016-12-31T23:59:60Z", {2016, 12, 31}, {23, 59, 59}},
        {"2016-12-31T23:59:60.5Z", {2016, 12, 31}, {23, 59, 59, 500}},
        {"2017-01-01T08:59:60+09:00", {2016, 12, 31}, {23, 59, 59}},
        {"2015-06-30T23:59:60", {2015, 6, 30}, {23, 59, 59}},
    };
    // One segment for each row, so that each time becomes the start time of its segment and can be
    // checked as an absolute value. In a shared segment most rows would show up as offsets from
    // the first.
    QByteArray body = "<trk>";
    for (const Row& r : rows)
        body += QByteArray("<trkseg><trkpt lat=\"46\" lon=\"-2\"><time>") + r.text + "</time></trkpt></trkseg>";
    body += "</trk>";
    QTemporaryDir dir;
    // Written once and read again under each zone, so the zone is the one thing that changes
    // between the rounds.
    const QString path = writeFile(dir, "zones.gpx", gpx(body.constData()));
    for (const char* zone : {"UTC", "Pacific/Auckland", "America/Los_Angeles", "Europe/Berlin", "Asia/Kolkata",
                             "Australia/Lord_Howe", "Pacific/Apia"}) {
        SCOPED_TRACE(zone);
        // Set before the parser is made and kept until the end of the round, so that the whole
        // read and the checks after it run under this zone.
        qovtest::TimeZoneScope scope(zone);
        MemoryStore store;
        GpxParser parser(path, &store);
        parser.parse();
        ASSERT_FALSE(parser.hasError()) << parser.errorMessage().toStdString();
        ASSERT_EQ(store.live().size(), 1u);
        const MemoryEntry& e = *store.live()[0];
        ASSERT_EQ(e.segments.size(), std::size(rows));
        for (size_t i = 0; i < std::size(rows); ++i) {
            SCOPED_TRACE(rows[i].text);
            // The expected value is built with Qt::UTC and so does not depend on the zone in force
            // either.
            EXPECT_EQ(e.segments[i].startTime, QDateTime(rows[i].date, rows[i].time, Qt::UTC).toMSecsSinceEpoch());
            EXPECT_EQ(e.segments[i].points.at(0).timeOffset, 0);
        }
    }
}

// Waypoints: unnamed ones numbered, icons, collection names, one route takes them along.
TEST(GpxImport, WaypointsBecomeACollectionOrTheOnlyRoutesAlongRoute) {
    QTemporaryDir dir;
    // The second waypoint has no longitude and is dropped, which leaves two. The same text serves
    // both blocks below: first as a collection, then beside a route.
    const char* wpts = R"(
<wpt lat="46.1" lon="-1.1"><ele>12</ele><speed>9</speed><extensions><bicon>anchor</bicon></extensions></wpt>
<wpt lat="46.2"><name>no lon</name></wpt>
<wpt lat="46.3" lon="-1.3"><name>Named</name></wpt>)";
    {
        // The joined std::string lives until the end of this full expression, and gpx copies it
        // into a QByteArray before that, so passing c_str() is enough.
        const QString path = writeFile(dir, "w.gpx",
                                       gpx((std::string("<wptcollection><name>Default Way Points</name>") + wpts +
                                            "</wptcollection>").c_str()));
        MemoryStore store;
        GpxParser parser(path, &store);
        parser.parse();
        ASSERT_FALSE(parser.hasError());
        ASSERT_EQ(store.live().size(), 1u);
        const MemoryEntry& c = *store.live()[0];
        EXPECT_EQ(c.entryType, 2);
        // The name comes from the file with " - Imported" added to it.
        EXPECT_EQ(c.entryName, "Default Way Points - Imported");
        ASSERT_EQ(c.alongRoute->size(), 2);
        // A waypoint without a name gets one made from a number, and the icon given in its
        // extensions ends up as its description.
        EXPECT_EQ(c.alongRoute->at(0)->name(), "waypt_0");
        EXPECT_EQ(c.alongRoute->at(0)->description(), "anchor");
        EXPECT_DOUBLE_EQ(c.alongRoute->at(0)->altitude(), 12.0);
        EXPECT_EQ(c.alongRoute->at(1)->name(), "Named");
    }
    {
        // The same waypoints without a collection element, next to a single route. They go into
        // that route's entry as its along-route points, so there is one entry and no collection.
        const QString path = writeFile(dir, "one-route.gpx",
                                       gpx((std::string("<rte><rtept lat=\"1\" lon=\"2\"/></rte>") + wpts).c_str()));
        MemoryStore store;
        GpxParser parser(path, &store);
        parser.parse();
        ASSERT_FALSE(parser.hasError());
        ASSERT_EQ(store.live().size(), 1u);
        // The route has no name, so the file name takes its place: in "one-route.gpx" the hyphen
        // and the dot become underscores.
        EXPECT_EQ(store.live()[0]->entryName, "one_route_gpx");
        ASSERT_TRUE(store.live()[0]->alongRoute);
        EXPECT_EQ(store.live()[0]->alongRoute->size(), 2);
    }
}

// A route as chart plotters write it: extensions of their own, deep, with
// names, elevations and times of their own in every namespace form. The
// route keeps one named waypoint per named point, in step with its points.
TEST(GpxImport, ExtensionsOfOtherProgramsGiveNoNamesElevationsOrTimes) {
    QTemporaryDir dir;
    // Written out in full without gpx, because the root element has to declare the default
    // namespace and the prefixes used further down. The foreign names come in several forms:
    // prefixed, inheriting the GPX namespace, under a default namespace of their own, and nested
    // several levels deep.
    const QString path = writeFile(dir, "plotter.gpx", QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="Plotter" xmlns="http://www.topografix.com/GPX/1/1" xmlns:ocp="urn:plotter"
     xmlns:gpxx="http://www.garmin.com/xmlschemas/GpxExtensions/v3">
<wpt lat="54.2" lon="10.0"><name>Mark</name>
 <extensions><y><name>inherited</name><ele>99</ele></y><ocp:x><ocp:name>prefixed</ocp:name></ocp:x></extensions></wpt>
<rte><name>Harbour run</name>
 <extensions><ocp:style><name>style</name></ocp:style></extensions>
 <rtept lat="54.30" lon="10.10"><name>Start</name><sym>Flag</sym><type>WPT</type><desc>quay</desc>
  <extensions><gpxx:RoutePointExtension><gpxx:rpt lat="54.31" lon="10.11"><gpxx:name>Deep</gpxx:name></gpxx:rpt>
  </gpxx:RoutePointExtension><ocp:a><ocp:b><ocp:c><ocp:name>deeper</ocp:name></ocp:c></ocp:b></ocp:a></extensions></rtept>
 <rtept lat="54.35" lon="10.20"><extensions><Ext xmlns="urn:other"><name>other namespace</name></Ext></extensions></rtept>
 <rtept lat="54.40" lon="10.30"><ele>2</ele><time>2024-05-01T10:00:00Z</time><name>Bell</name>
  <extensions><plain><name>inherited</name><ele>99</ele><time>2030-01-01T00:00:00Z</time><rtept lat="1" lon="1"/></plain>
  </extensions></rtept>
 <rtept lat="54.45" lon="10.40"><extensions><plain><name>only in extensions</name></plain></extensions></rtept>
 <rtept lat="54.50" lon="10.50"><name>First</name><name>Second</name></rtept>
 <rtept lat="54.55" lon="10.60"><name>Last</name></rtept>
</rte>
</gpx>
)"));
    MemoryStore store;
    GpxParser parser(path, &store);
    parser.parse();
    ASSERT_FALSE(parser.hasError()) << parser.errorMessage().toStdString();
    ASSERT_EQ(store.live().size(), 1u);
    const MemoryEntry& e = *store.live()[0];
    EXPECT_EQ(e.entryName.toStdString(), "Harbour run");
    ASSERT_EQ(e.segments.size(), 1u);
    const Track& points = e.segments[0];
    // Six rtept elements belong to the route. The one at lat="1" inside the extensions of "Bell"
    // must not count as a seventh.
    ASSERT_EQ(points.points.size(), 6u);
    EXPECT_FLOAT_EQ(points.points[2].elevation, 2.0f);
    // The time belongs to the third point, since the two before it have none. It becomes the
    // segment's start, so that point's offset is 0; the 2030 time in its extensions is ignored.
    EXPECT_EQ(points.startTime, 1714557600000LL);
    EXPECT_EQ(points.points[2].timeOffset, 0);
    // Points 1 and 3 have names in their extensions alone and so get no index. Point 4 has two
    // names and still appears once.
    EXPECT_EQ(e.indices, (std::vector<int32_t>{0, 2, 4, 5}));
    ASSERT_TRUE(e.routePoints);
    QStringList names;
    for (int i = 0; i < e.routePoints->size(); ++i) {
        const PoiSharedPtr& p = e.routePoints->at(i);
        names << p->name();
        // The index at place i has to lead to the point from which waypoint i was made. An extra
        // or missing name would shift the two lists against each other, and the latitudes would
        // stop matching.
        EXPECT_DOUBLE_EQ(p->latitude(), points.points[static_cast<size_t>(e.indices[static_cast<size_t>(i)])].latitude);
    }
    // Where a point has two names the later one wins: "Second", not "First".
    EXPECT_EQ(names.join(',').toStdString(), "Start,Bell,Second,Last");
    ASSERT_TRUE(e.alongRoute);
    ASSERT_EQ(e.alongRoute->size(), 1);
    EXPECT_EQ(e.alongRoute->at(0)->name(), "Mark");
    // The waypoint has no elevation of its own, and the 99 in its extensions must not be taken for
    // one.
    EXPECT_TRUE(std::isnan(e.alongRoute->at(0)->altitude()));
}

// A broken second track keeps the first, removes the second and the collection.
TEST(GpxImport, XmlErrorRollsBackTheRouteBeingRead) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "b.gpx", gpx(R"(<wpt lat="1" lon="1"/>
<trk><name>First</name><trkseg><trkpt lat="1" lon="1"/></trkseg></trk>
<trk><name>Second</name><trkseg><trkpt lat="2" lon="2"></trkseg></trk>)"));
    MemoryStore store;
    GpxParser parser(path, &store);
    parser.parse();
    EXPECT_TRUE(parser.hasError());
    EXPECT_EQ(parser.errorMessage(), "mismatched tag at line 5");
    ASSERT_EQ(store.live().size(), 1u);
    EXPECT_EQ(store.live()[0]->entryName, "First");
    // Unlike live(), entries still counts the entry that was rolled back: "First" and "Second"
    // make two. A collection for the waypoint would have made three.
    EXPECT_EQ(store.entries.size(), 2u); // no collection was written

    // A file that cannot be opened is reported in the same way as broken XML, through hasError()
    // after parse(), and not by an exception.
    MemoryStore none;
    GpxParser missing(dir.path() + "/nothing.gpx", &none);
    missing.parse();
    EXPECT_TRUE(missing.hasError());
    EXPECT_TRUE(missing.errorMessage().startsWith("Error opening file")) << missing.errorMessage().toStdString();
}

// A cancelled read stores nothing more and is not an error.
TEST(GpxImport, StopEndsWithoutError) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "s.gpx", gpx("<wpt lat=\"1\" lon=\"1\"/><trk><trkseg/></trk>"));
    MemoryStore store;
    GpxParser parser(path, &store);
    // Called before parse(), so the request has to survive the start of the read; a parse() that
    // cleared it would store the file's contents.
    parser.stop();
    parser.parse();
    EXPECT_FALSE(parser.hasError()) << parser.errorMessage().toStdString();
    // Checks entries and not live(), so an entry that was created and then removed again would
    // fail too.
    EXPECT_TRUE(store.entries.empty());
}

// Account synchronisation replaces the entry that the server key names.
TEST(GpxImport, SyncContextWritesIntoTheKeysFolder) {
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, "k.gpx", gpx("<metadata><extensions><uuid>k1</uuid></extensions></metadata><trk><trkseg>"
                                    "<trkpt lat=\"1\" lon=\"1\"/></trkseg></trk>"));
    MemoryStore store;
    // Gives the store a folder for the key before the read. The parser gets just the file and the
    // sync context, so the folder checked below can only be reached by way of the uuid in the
    // file.
    store.keyFolders[QStringLiteral("k1")] = QStringLiteral("/store/trackdb/k1.tdir");
    GpxParser parser(path, &store);
    // Has to come before parse().
    parser.setSyncContext(-1, QString());
    parser.parse();
    ASSERT_FALSE(parser.hasError());
    ASSERT_EQ(store.live().size(), 1u);
    EXPECT_EQ(store.live()[0]->folder, "/store/trackdb/k1.tdir");
    EXPECT_EQ(store.live()[0]->entryType, 1);
}

// GPX that GPSBabel writes from its own universal CSV format: a track, a
// route and waypoints import with the same points.
TEST(GpxImport, FilesMadeByGpsBabelImportWithTheSamePoints) {
    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (gpsbabel.isEmpty()) GTEST_SKIP() << "gpsbabel is not installed (Debian package gpsbabel)";
    QTemporaryDir dir;
    QByteArray csv("name,lat,lon,ele,utc_d,utc_t\n");
    std::vector<std::array<double, 3>> expected;
    // Forty points one second apart. The steps have five decimals, so printing six loses nothing
    // and the coordinates can be compared to 1e-9: for i = 1 they are 46.70123 and -2.35071.
    for (int i = 0; i < 40; ++i) {
        const double lat = 46.7 + i * 0.00123;
        const double lon = -2.35 - i * 0.00071;
        expected.push_back({lat, lon, 5.0 + i});
        csv += QStringLiteral("P%1,%2,%3,%4,2024/05/01,10:%5:%6\n")
                   .arg(i)
                   .arg(lat, 0, 'f', 6)
                   .arg(lon, 0, 'f', 6)
                   .arg(5 + i)
                   .arg(i / 60, 2, 10, QLatin1Char('0'))
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .toUtf8();
    }
    const QString input = writeFile(dir, "points.csv", csv);
    // The type is a number of this table, not an entryType: the waypoints are 3 here, yet the
    // entry they give has entryType 2.
    struct Case { const char* name; QStringList filter; int type; };
    // The transform filter turns the waypoints read from the CSV into a track or a route, and
    // "del" removes the waypoints afterwards. Without it the file would hold the points twice.
    for (const Case& c : {Case{"track", {"-x", "transform,trk=wpt,del"}, 1},
                          Case{"route", {"-x", "transform,rte=wpt,del"}, 2}, Case{"waypoints", {}, 3}}) {
        SCOPED_TRACE(c.name);
        const QString out = dir.path() + "/" + c.name + ".gpx";
        QProcess babel;
        // The peer writes its numbers and times in the C locale, whatever the test runs under.
        babel.setProcessEnvironment(qovtest::cLocaleEnvironment());
        // GPSBabel works through its arguments in order, so the filter has to stand between the
        // input and the output.
        babel.start(gpsbabel, QStringList{"-i", "unicsv", "-f", input} + c.filter + QStringList{"-o", "gpx", "-F", out});
        // Also false if the program could not be started, so the exit code below belongs to a run
        // that took place.
        ASSERT_TRUE(babel.waitForFinished(60000));
        ASSERT_EQ(babel.exitCode(), 0) << babel.readAllStandardError().toStdString();
        MemoryStore store;
        GpxParser parser(out, &store);
        parser.parse();
        ASSERT_FALSE(parser.hasError()) << parser.errorMessage().toStdString();
        ASSERT_EQ(store.live().size(), 1u);
        const MemoryEntry& e = *store.live()[0];
        if (c.type == 3) {
            EXPECT_EQ(e.entryType, 2);
            ASSERT_EQ(e.alongRoute->size(), 40);
            for (int i = 0; i < 40; ++i) {
                EXPECT_NEAR(e.alongRoute->at(i)->latitude(), expected[i][0], 1e-9);
                EXPECT_NEAR(e.alongRoute->at(i)->longitude(), expected[i][1], 1e-9);
                EXPECT_EQ(e.alongRoute->at(i)->name(), QStringLiteral("P%1").arg(i));
            }
            // Waypoints have no segments or times, so the checks below do not apply to them.
            continue;
        }
        ASSERT_EQ(e.segments.size(), 1u);
        const Track& t = e.segments[0];
        ASSERT_EQ(t.points.size(), 40u);
        ASSERT_EQ(e.indices.size(), 40u); // every point carries its name
        for (int i = 0; i < 40; ++i) {
            EXPECT_NEAR(t.points[i].latitude, expected[i][0], 1e-9);
            EXPECT_NEAR(t.points[i].longitude, expected[i][1], 1e-9);
            EXPECT_NEAR(t.points[i].elevation, expected[i][2], 1e-3);
            // The first point is at 10:00:00 and point i follows i seconds later, so the offset is
            // i * 1000 milliseconds.
            EXPECT_EQ(t.points[i].timeOffset, i * 1000);
            EXPECT_EQ(e.routePoints->at(i)->name(), QStringLiteral("P%1").arg(i));
        }
        EXPECT_EQ(t.startTime, 1714557600000LL);
    }
}

// Longitudes beyond the 180th meridian by up to a turn (the 0-360 east
// convention) come back on their meridian, in tracks and waypoints alike;
// those further out are left out, and the points around them stay.
TEST(GpxImport, LongitudesWithinATurnBeyond180AreReadOnTheirMeridian) {
    struct Row {
        const char* lon;
        double expected; // NaN: left out
    };
    // A whole turn is the limit and is included: 360 and -360 both become 0, while 360.5 is left
    // out. In between, one turn is added or taken off, as in 190 - 360 = -170. Both 180 and -180
    // are in range already and stay as they are.
    const Row rows[] = {
        {"179.999", 179.999}, {"180", 180.0},   {"-180", -180.0}, {"190", -170.0},  {"180.001", -179.999},
        {"360", 0.0},         {"-190", 170.0},  {"-360", 0.0},    {"359.9", -0.1},  {"360.5", NAN},
        {"-540", NAN},        {"1e400", NAN},   {"-0", -0.0},     {"0", 0.0},
    };
    QByteArray waypoints;
    QByteArray points = "<trk><trkseg>";
    for (const Row& r : rows) {
        // Waypoints and track points are made from the same strings, so one list of expected
        // values serves both.
        waypoints += QByteArray("<wpt lat=\"-16.5\" lon=\"") + r.lon + "\"/>";
        points += QByteArray("<trkpt lat=\"-16.5\" lon=\"") + r.lon + "\"/>";
    }
    points += "</trkseg></trk>";
    QTemporaryDir dir;
    MemoryStore store;
    GpxParser parser(writeFile(dir, "pacific.gpx", gpx((waypoints + points).constData())), &store);
    parser.parse();
    ASSERT_FALSE(parser.hasError()) << parser.errorMessage().toStdString();
    std::vector<double> expected;
    // Dropping the rows marked NaN keeps the order of the rest, so place i here is place i in what
    // was read: 14 rows give 11 points.
    for (const Row& r : rows)
        if (!std::isnan(r.expected)) expected.push_back(r.expected);
    // One track: the waypoints are its along-route points.
    ASSERT_EQ(store.live().size(), 1u);
    const MemoryEntry* track = store.live()[0].get();
    ASSERT_EQ(track->segments.size(), 1u);
    const Track& read = track->segments[0];
    ASSERT_EQ(read.points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(read.points[i].longitude, expected[i], 1e-9);
        // EXPECT_NEAR cannot tell -0 from 0, so the sign is checked separately. "-0" keeps its
        // sign, but "-360" has to give a positive zero: adding 360 does, whereas std::remainder
        // would return -0.
        EXPECT_EQ(std::signbit(read.points[i].longitude), std::signbit(expected[i]));
        EXPECT_TRUE(read.points[i].hasValidPosition());
    }
    ASSERT_TRUE(track->alongRoute);
    ASSERT_EQ(size_t(track->alongRoute->size()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // A waypoint keeps its meridian in [-180, 180).
        EXPECT_NEAR(std::remainder(track->alongRoute->at(int(i))->longitude() - expected[i], 360.0), 0.0, 1e-9);
    }
}
