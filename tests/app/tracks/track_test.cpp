/*
 * Checks that recorded tracks, route coordinates and simplified lines survive being written to a
 * file and read back, and that a damaged file still yields the points before the damage. The
 * TrackFiles tests build points with sampleTrack, store them with save and read them with load;
 * malformed files are written field by field, so these tests also pin the layout: an int version,
 * a 64-bit start time, then the point records. A bad header throws, while a bad record ends the
 * reading with false and a problem text. The remaining tests cover reversing a track, the cache
 * form of SimplifiedTrack and its route legs.
 */
#include "app/tracks/track.hpp"
#include "tests/app/core/exception_message.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <functional>
#include <vector>
#include <cmath>
#include <string>
#include <fstream>
#include <iterator>

using namespace qov;
using qov::test::exceptionMessage;

namespace {

// GoogleTest builds a new fixture object for each test, so each one gets its own temporary folder
// and names such as route.trk can recur without one test seeing another's file.
class TrackFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }

    // The points depend on the index alone, so a shorter track equals the start of a longer one
    // and a test can build the expected points again. Point 7, for example, lies at longitude
    // -2.3493 and latitude 46.7007, has no elevation (NaN), a speed of 2 * 1.25 = 2.5 and a time
    // 10500 ms after the start.
    Track sampleTrack(int n) const {
        Track t;
        for (int i = 0; i < n; ++i) {
            t.addPoint(-2.35 + i * 1e-4, 46.7 + i * 1e-4, i % 7 == 0 ? std::nan("") : i * 0.5, i % 5 * 1.25,
                       1700000000000LL + i * 1500);
        }
        return t;
    }
    // The second stream argument, true here, selects compressed data; the GPX file further down is
    // written with false so that it can be read as plain text.
    void save(const Track& t, const char* name) const {
        FileOutputStream out(path(name), true);
        out.open("w");
        t.write(out);
        out.close();
    }
    // A refused header leaves this method as an exception from read, and the caller's whole flag
    // then keeps its old value. After a bad record the method returns normally with the points
    // read so far, so a caller has to look at whole to tell a partial track from a complete one.
    Track load(const char* name, bool* whole = nullptr, QString* problem = nullptr) const {
        FileInputStream in(path(name), true);
        in.open("r");
        Track t;
        const bool ok = t.read(in, problem);
        if (whole) *whole = ok;
        return t;
    }
};

} // namespace

TEST_F(TrackFiles, TenThousandPointsRoundTrip) {
    const Track t = sampleTrack(10000);
    EXPECT_EQ(t.startTime, 1700000000000LL);
    EXPECT_EQ(t.points[1].timeOffset, 1500);
    save(t, "big.trk");
    bool whole = false;
    const Track read = load("big.trk", &whole);
    EXPECT_TRUE(whole);
    // Compared as text because the track holds NaN elevations, and NaN never equals itself under
    // ==.
    EXPECT_EQ(read.toString(), t.toString());
    EXPECT_EQ(read.points.size(), 10000u);
    EXPECT_TRUE(std::isnan(read.points[7].elevation));
}

TEST_F(TrackFiles, HeaderOnlyAndDamagedFilesKeepWhatCameBefore) {
    save(sampleTrack(0), "empty.trk");
    EXPECT_TRUE(load("empty.trk").points.empty());

    // Cut inside the 4th record of the uncompressed data.
    const Track t = sampleTrack(5);
    {
        FileOutputStream out(path("cut.trk"), true);
        out.open("w");
        // The header is written by hand: format version 1, then the start time, 4 + 8 = 12 bytes
        // in all.
        out.writeInt(1);
        out.writeLongLong(t.startTime);
        for (int i = 0; i < 3; ++i) t.points[static_cast<size_t>(i)].write(out);
        // Eight bytes of a 32-byte record: enough to begin a fourth point, too few to complete it.
        out.writeDouble(1.0);
        out.close();
    }
    bool whole = true;
    EXPECT_EQ(load("cut.trk", &whole).points.size(), 3u);
    EXPECT_TRUE(whole); // a cut record is the end of the data

    // A record that holds no position stops the reading.
    Track withGarbage = sampleTrack(4);
    // The field is set directly, so the bad latitude reaches the file through the normal writer.
    // Points 0 and 1 come before it and are kept; point 3 is valid but lies behind the damage and
    // is not read.
    withGarbage.points[2].latitude = 1e300;
    save(withGarbage, "garbage.trk");
    QString problem;
    EXPECT_EQ(load("garbage.trk", &whole, &problem).points.size(), 2u);
    EXPECT_FALSE(whole);
    EXPECT_FALSE(problem.isEmpty());

    // Compressed data cut in the middle.
    save(sampleTrack(20000), "long.trk");
    std::ifstream in(path("long.trk").toStdString(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before load opens it.
    std::ofstream(path("half.trk").toStdString(), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    const Track half = load("half.trk", &whole, &problem);
    EXPECT_FALSE(whole);
    // The bounds are loose because how many points come out of half the bytes depends on the
    // compression.
    EXPECT_GT(half.points.size(), 1000u);
    EXPECT_LT(half.points.size(), 20000u);
    // The last point kept must match the one at the same index in the original, which shows that
    // the cut leaves no half-decoded point at the end.
    EXPECT_EQ(half.points.back().toString(), sampleTrack(20000).points[half.points.size() - 1].toString());
}

// A start time no fix can have is refused when the file is read, before a
// point's time is computed from it; the first and last allowed ones read.
TEST_F(TrackFiles, StartTimesOutOfRangeAreRefused) {
    const struct {
        int64_t start;
        bool readable;
    } cases[] = {
        {INT64_MIN, false},
        {INT64_MAX, false},
        {Track::kEarliestStartTime - 1, false},
        {Track::kLatestStartTime + 1, false},
        {Track::kEarliestStartTime, true},
        {Track::kLatestStartTime, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        Track t = sampleTrack(3);
        // Changing the start after the points were added leaves their offsets at 0, 1500 and 3000
        // ms, so only point 0 falls exactly on the limit under test. That is why the GPX check
        // below uses points[0].
        t.startTime = c.start;
        save(t, "start.trk");
        if (!c.readable) {
            EXPECT_EQ(exceptionMessage([&] { load("start.trk"); }),
                      QString::fromStdString("Damaged track file: its start time " + std::to_string(c.start) +
                                             " is out of range"));
            continue;
        }
        const Track read = load("start.trk");
        EXPECT_EQ(read.startTime, c.start);
        ASSERT_EQ(read.points.size(), 3u);
        {
            FileOutputStream out(path("start.gpx"), false);
            out.open("w");
            read.points[0].gpxPoint(out, read.startTime, QString(), false);
            out.close();
        }
        std::ifstream in(path("start.gpx").toStdString());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(c.start < 0 ? "<time>0001-01-01T00:00:00Z</time>" : "<time>9999-12-31T23:59:59.999Z</time>"),
                  std::string::npos)
            << text;
    }
}

TEST_F(TrackFiles, CoordinateReaderAndWriter) {
    DoubleVector lons, lats;
    for (int i = 0; i < 10000; ++i) {
        lons.append(i * 0.001);
        lats.append(-i * 0.001);
    }
    {
        FileOutputStream out(path("route.trk"), true);
        out.open("w");
        // The last two arguments are the first and last index to write, the last one included.
        // 99999 lies past the end of the lists, and the writer stops at their 10,000 entries.
        writeTrackFileFromCoordinates(out, lons, lats, 0, 99999);
        out.close();
    }
    DoubleVector readLons, readLats;
    {
        FileInputStream in(path("route.trk"), true);
        in.open("r");
        readTrackFileCoordinates(in, readLons, readLats, 10000);
    }
    // Exact equality is meant: coordinates are stored as whole doubles, so nothing is rounded on
    // the way.
    EXPECT_EQ(readLons.values, lons.values);
    EXPECT_EQ(readLats.values, lats.values);
    // A second file into the same lists counts what is already there.
    FileInputStream again(path("route.trk"), true);
    again.open("r");
    // The lists already hold 10,000 points, so the first point of this file would pass the limit
    // although the file alone fits within it.
    EXPECT_EQ(exceptionMessage([&] { readTrackFileCoordinates(again, readLons, readLats, 10000); }),
              QStringLiteral("This file has more points than 10000"));

    FileInputStream full(path("route.trk"), true);
    full.open("r");
    Track t;
    t.read(full);
    ASSERT_EQ(t.points.size(), 10000u);
    // The coordinate lists carry no times, so the writer spaces the points one second apart: the
    // point at index 2 gets 2000 ms. Speed and elevation are filled with 0 rather than NaN.
    EXPECT_EQ(t.points[2].timeOffset, 2000);
    EXPECT_EQ(t.points[2].speed, 0.0f);
    EXPECT_EQ(t.points[2].elevation, 0.0f);
}

// A route file is read up to its first record that is no position; the
// points before it are the route.
TEST_F(TrackFiles, TheCoordinateReaderStopsAtARecordThatIsNoPosition) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        double longitude, latitude; // the third record
        // Two points mean that the third record ended the reading. Skipping it and going on to the
        // valid fourth would give three, so the count tells the two behaviours apart. The last
        // case has its third record exactly on the limits, which still count as a position, and
        // keeps all four.
        int points;
    } cases[] = {
        {"a latitude that is not a number", 10.2, nan, 2},
        {"a longitude that is not a number", nan, 54.3, 2},
        {"a latitude beyond the pole", 10.2, 90.5, 2},
        {"a longitude beyond the antimeridian", -180.25, 54.3, 2},
        {"a huge number", 1e300, -1e300, 2},
        {"a position on the antimeridian at the pole", 180.0, -90.0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoubleVector lons, lats;
        for (const double lon : {10.0, 10.1, c.longitude, 10.3}) lons.append(lon);
        for (const double lat : {54.0, 54.1, c.latitude, 54.3}) lats.append(lat);
        {
            FileOutputStream out(path("route.trk"), true);
            out.open("w");
            writeTrackFileFromCoordinates(out, lons, lats, 0, 3);
            out.close();
        }
        DoubleVector readLons, readLats;
        FileInputStream in(path("route.trk"), true);
        in.open("r");
        readTrackFileCoordinates(in, readLons, readLats, 10000);
        ASSERT_EQ(readLons.size(), c.points);
        ASSERT_EQ(readLats.size(), c.points);
        EXPECT_EQ(readLons[1], 10.1);
        EXPECT_EQ(readLats[1], 54.1);
    }
}

// The times run from 1000 to 5000 ms, so the offsets are 0 to 4000. With equal steps the offsets
// look the same after reversing, while the positions run from 5 down to 1.
TEST(Track, ReversePointsKeepsOffsets) {
    Track t;
    for (int i = 1; i <= 5; ++i) t.addPoint(i, i, i, i, 1000 * i);
    t.reversePoints();
    EXPECT_EQ(t.points[0].latitude, 5);
    EXPECT_EQ(t.points[2].latitude, 3);
    EXPECT_EQ(t.points[4].latitude, 1);
    EXPECT_EQ(t.points[0].timeOffset, 0);
    EXPECT_EQ(t.points[4].timeOffset, 4000);
}

// Reversed, each step keeps the time it took (a pause stays between the
// same two points), the offsets still rise from the first point, and a
// point without a time goes with its position.
TEST(Track, ReversedStepsKeepTheirTimes) {
    // An expected offset is the largest old offset minus the point's own, listed in reverse order.
    // For {0, 60000, 61000, 62000} that gives 0, 1000, 2000, 62000, so the long pause moves to the
    // end. For {0, 3000, 1000} the largest is 3000, not the last value, and the result is 2000, 0,
    // 3000; counting from the last value would make an offset negative.
    struct Case {
        const char* what;
        std::vector<int32_t> offsets;
        std::vector<int32_t> reversed;
    };
    const int32_t none = TrackPoint::kNoTime;
    const std::vector<Case> cases{
        {"a pause after the second point", {0, 1000, 61000, 62000}, {0, 1000, 61000, 62000}},
        {"a pause after the first point", {0, 60000, 61000, 62000}, {0, 1000, 2000, 62000}},
        {"a point without a time", {0, none, 5000, 6000}, {0, 1000, none, 6000}},
        {"a clock that stepped back", {0, 3000, 1000}, {2000, 0, 3000}},
        {"one point", {0}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Track t;
        t.startTime = 1000000;
        // Latitude and speed both carry the old index, so the checks on the front point show that
        // its values moved together.
        for (std::size_t i = 0; i < c.offsets.size(); ++i)
            t.append(TrackPoint(double(i), 0.0, float(i), c.offsets[i], NAN, float(i)));
        t.reversePoints();
        std::vector<int32_t> offsets;
        for (const TrackPoint& p : t.points) offsets.push_back(p.timeOffset);
        EXPECT_EQ(offsets, c.reversed);
        EXPECT_EQ(t.points.front().latitude, double(c.offsets.size() - 1));
        EXPECT_EQ(t.points.front().speed, float(c.offsets.size() - 1));
        EXPECT_EQ(t.startTime, 1000000);
    }
}

// Coordinates are stored as a flat list of pairs, so a fifth value has no partner and is left out.
TEST(SimplifiedTrack, CacheFileDropsALoneLastValue) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/s.eun";
    {
        FileOutputStream out(path, true);
        out.open("w");
        for (double v : {1.0, 2.0, 3.0, 4.0, 5.0}) out.writeDouble(v);
        out.close();
    }
    testing::internal::CaptureStdout();
    {
        SimplifiedTrack s;
        FileInputStream in(path, true);
        in.open("r");
        s.readCoordinates(in);
        EXPECT_EQ(s.coordinates, (std::vector<double>{1, 2, 3, 4}));
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SimplifiedTrack::~SimplifiedTrack()\n");
}

// The cache holds the line's pieces: a pair of NaNs between two. A cache
// written without pieces reads as one line, and stray breaks (at the start,
// doubled, at the end) break nothing more.
TEST(SimplifiedTrack, CacheFileKeepsTheLinesPieces) {
    QTemporaryDir dir;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A piece start is an index of a point, not of a value, and the first piece, starting at 0, is
    // not listed. In the three-piece case the pieces hold 1, 2 and 1 points, so the later ones
    // start at points 1 and 3.
    struct Case {
        const char* name;
        std::vector<double> stored;
        std::vector<double> coordinates;
        std::vector<int> pieceStarts;
    };
    const std::vector<Case> cases{
        {"one piece", {1, 2, 3, 4}, {1, 2, 3, 4}, {}},
        {"three pieces", {1, 2, nan, nan, 3, 4, 5, 6, nan, nan, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 3}},
        {"stray breaks", {nan, nan, 1, 2, nan, nan, nan, nan, 3, 4, nan, nan}, {1, 2, 3, 4}, {1}},
    };
    const auto writeValues = [](const QString& path, const std::function<void(OutputStream&)>& write) {
        FileOutputStream out(path, true);
        out.open("w");
        write(out);
        out.close();
    };
    const auto readLine = [](const QString& path, SimplifiedTrack& line) {
        FileInputStream in(path, true);
        in.open("r");
        line.readCoordinates(in);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + "/s.eun";
        writeValues(path, [&c](OutputStream& out) {
            for (double v : c.stored) out.writeDouble(v);
        });
        SimplifiedTrack read;
        readLine(path, read);
        EXPECT_EQ(read.coordinates, c.coordinates);
        EXPECT_EQ(read.pieceStarts, c.pieceStarts);
        // Written again and read back: the same line.
        const QString again = dir.path() + "/again.eun";
        writeValues(again, [&read](OutputStream& out) { read.writeCoordinates(out); });
        SimplifiedTrack back;
        readLine(again, back);
        EXPECT_EQ(back.coordinates, c.coordinates);
        EXPECT_EQ(back.pieceStarts, c.pieceStarts);
        // Without the mark of its form a file is no cache of this form; with
        // it, the same line, also for a reader that knows no mark.
        SimplifiedTrack unmarked;
        {
            FileInputStream in(path, true);
            in.open("r");
            // A refused file must leave the object empty, so that a caller can compute the line
            // afresh without clearing anything first.
            EXPECT_FALSE(unmarked.readCache(in));
        }
        EXPECT_TRUE(unmarked.coordinates.empty());
        const QString marked = dir.path() + "/marked.eun";
        writeValues(marked, [&read](OutputStream& out) { read.writeCache(out); });
        SimplifiedTrack cached;
        {
            FileInputStream in(marked, true);
            in.open("r");
            EXPECT_TRUE(cached.readCache(in));
        }
        EXPECT_EQ(cached.coordinates, c.coordinates);
        EXPECT_EQ(cached.pieceStarts, c.pieceStarts);
        SimplifiedTrack older;
        // readCoordinates does not look for the mark, so the mark has to be something it passes
        // over without adding a point or a piece.
        readLine(marked, older);
        EXPECT_EQ(older.coordinates, c.coordinates);
        EXPECT_EQ(older.pieceStarts, c.pieceStarts);
    }
}

TEST(SimplifiedTrack, LegsOnlyForRoutes) {
    SimplifiedTrack s;
    // The pairs are longitude first: (0, 0), (0, 1), (1, 1).
    s.coordinates = {0, 0, 0, 1, 1, 1}; // north, then east
    s.computeLegsIfRoute();             // no waypoints: a track
    EXPECT_TRUE(s.legDistances.empty());
    // The three waypoints share one position, so legs of the expected lengths can come only from
    // the coordinates; having waypoints is what makes the line a route.
    for (int i = 0; i < 3; ++i) s.waypoints.add(std::make_shared<PoiGeneric>(0, 0, QStringLiteral("p"), QString()));
    s.computeLegsIfRoute();
    ASSERT_EQ(s.legDistances.size(), 2u);
    ASSERT_EQ(s.legBearings.size(), 2u);
    // The meridian arc of the first degree of latitude on WGS84, 110574.39 m;
    // the geodesic east along the first parallel leaves at 89.9913 degrees
    // (turned from 90 by about half the longitude difference times sin 1).
    EXPECT_NEAR(s.legDistances[0], 110574.39f, 0.01f);
    EXPECT_NEAR(s.legBearings[0], 0.0, 1e-6);
    EXPECT_NEAR(s.legBearings[1], 90.0 - 0.5 * std::sin(M_PI / 180), 1e-4);
    SimplifiedTrack single;
    single.coordinates = {1, 2};
    // Called directly, without the waypoint check: n points make n - 1 legs, and one point makes
    // none.
    single.computeLegs();
    EXPECT_TRUE(single.legDistances.empty());
}

// Track files that no writing of this program makes: each is damage with its
// own words, the points before the damage kept and nothing read past the
// cap. The good file last reads whole.
TEST_F(TrackFiles, FilesThisProgramCannotHaveWrittenAreDamage) {
    const Track good = sampleTrack(4);
    // Its position 0, 0 is within range, so a check of the coordinates alone would accept it; the
    // reader has to refuse the all-zero record as such.
    const TrackPoint zero(0.0, 0.0, 0.0f, 0, 0.0f, 0.0f);
    struct Case {
        const char* name;
        std::function<void(const char* file)> make;
        size_t points;
        QString message; // the exception, or the problem of a file read in part; empty: read whole
        bool thrown;
    };
    // Writes the bytes without compression, yet load reads them through a stream opened for
    // compressed data. The expected message about version 0 depends on that stream passing plain
    // bytes through.
    const auto raw = [this](const QByteArray& bytes) {
        return [this, bytes](const char* file) {
            std::ofstream(path(file).toStdString(), std::ios::binary) << bytes.toStdString();
        };
    };
    // The returned function runs later, in the loop over the cases, so it holds copies of the
    // arguments; references to them would dangle by then.
    const auto written = [this](int32_t version, int64_t start, const std::vector<TrackPoint>& points, int64_t repeats) {
        return [=](const char* file) {
            FileOutputStream out(path(file), true);
            out.open("w");
            out.writeInt(version);
            out.writeLongLong(start);
            for (int64_t i = 0; i < repeats; ++i)
                for (const TrackPoint& p : points) p.write(out);
            out.close();
        };
    };
    // The two cases at the cap differ by one record. With 2,000,000 points the file is 12 +
    // 2,000,000 * 32 = 64,000,012 bytes and reads whole, so the cap itself is allowed; one record
    // more keeps the same points but returns false with a problem.
    const std::vector<Case> cases = {
        {"a block of zeros, as a power cut leaves it", raw(QByteArray(4096, '\0')), 0,
         QStringLiteral("Damaged track file: its format version 0 is not 1"), true},
        {"zeros behind a good header", written(1, good.startTime, {good.points[0], good.points[1], zero}, 1), 2,
         QStringLiteral("Damaged track point after 2 points"), false},
        {"an unknown format version", written(7, good.startTime, good.points, 1), 0,
         QStringLiteral("Damaged track file: its format version 7 is not 1"), true},
        {"more points than a file may hold", written(1, good.startTime, {good.points[1]}, Track::kMaxFilePoints + 1),
         size_t(Track::kMaxFilePoints),
         QStringLiteral("The track file holds more than 2000000 points (64000012 bytes); the points after them are "
                        "not read"),
         false},
        {"as many points as a file may hold", written(1, good.startTime, {good.points[1]}, Track::kMaxFilePoints),
         size_t(Track::kMaxFilePoints), QString(), false},
        {"a good file", written(1, good.startTime, good.points, 1), 4, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make("case.trk");
        if (c.thrown) {
            EXPECT_EQ(exceptionMessage([&] { load("case.trk"); }), c.message);
            continue;
        }
        bool whole = false;
        QString problem;
        const Track read = load("case.trk", &whole, &problem);
        EXPECT_EQ(read.points.size(), c.points);
        EXPECT_EQ(whole, c.message.isEmpty());
        EXPECT_EQ(problem, c.message);
    }
    // case.trk still holds what the last case wrote, so the good file has to stay last in the
    // list.
    EXPECT_EQ(load("case.trk").toString(), good.toString());
}
