#include "app/tracks/track_analysis.hpp"
#include "app/tracks/track_simplifier.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/app/core/wgs84_degrees.hpp"

#include <cmath>
#include <optional>
#include <vector>

using namespace qov;

namespace {
// Degrees of latitude for a distance due north of the 46th parallel (where
// the tables below lie), on the ellipsoid.
double north(double metres) { return wgs84test::northDegrees(46.0, metres); }
// Degrees of latitude for a short distance north at 10 degrees on the WGS84
// ellipsoid: the meridian's radius of curvature there,
// a (1 - e^2) / (1 - e^2 sin^2 10)^1.5 = 6,337,357.9 m, is 110,607.76 m a degree.
double northAt10(double metres) { return metres / 110607.76; }
} // namespace

// Offered points (metres north of the start) and what each call gives.
TEST(EdgeUniqueTrackCreater, ThirtyMetreTable) {
    struct Step {
        double metres;
        bool accepted;
        int keptAfter;
    } steps[] = {
        {0, true, 1},       // the first point is always kept
        {0.5, false, 1},    // within 1e-5 degrees of the kept one: refused
        {10, true, 1},      // only the latest position
        {20, true, 1},
        {35, true, 2},      // 35 m from the first: kept
        {40, true, 2},
        {64, true, 2},      // 29 m from the kept one
        {65, true, 3},      // 30 m: kept
        {65.5, false, 3},
    };
    const auto s = makeEdgeUniqueTrackCreater(true, 20, 30.0);
    double out[4] = {7, 7, 7, 7};
    EXPECT_EQ(s->pendingSegment(out), 0);
    EXPECT_EQ(out[0], 7);
    for (const Step& step : steps) {
        // Every other step goes in as a map coordinate, latitude first.
        const bool accepted = ((&step - steps) % 2 == 1) ? s->addCoordinate({46.0 + north(step.metres), -2.0})
                                                : s->addPoint(-2.0, 46.0 + north(step.metres));
        EXPECT_EQ(accepted, step.accepted) << step.metres;
        EXPECT_EQ(s->result()->pointCount(), step.keptAfter) << step.metres;
        if (step.metres == 20) {
            ASSERT_EQ(s->pendingSegment(out), 4);
            EXPECT_DOUBLE_EQ(out[1], 46.0);
            EXPECT_DOUBLE_EQ(out[3], 46.0 + north(20));
        }
    }
    EXPECT_EQ(s->edgeSet().edgeList.size(), 2u);
    s->finish(); // the latest is the kept one: nothing added
    EXPECT_EQ(s->result()->pointCount(), 3);
    s->addPoint(-2.0, 46.0 + north(75));
    s->finish();
    EXPECT_EQ(s->result()->pointCount(), 4);
    EXPECT_DOUBLE_EQ(s->result()->coordinates.back(), 46.0 + north(75));
}

// Fixes (longitude, latitude, second) and where the drawn line breaks: a
// fix further from the one before it than 150 m/s allows in the time
// between starts a new piece, and the jump is no edge. Distances from the
// ellipsoid's radii at 10 N (wgs84_degrees.hpp).
TEST(EdgeUniqueTrackCreater, ALineBreaksWhereTheReceiverJumps) {
    struct Fix {
        double longitude, latitude;
        int64_t second;
    };
    struct Case {
        const char* name;
        std::vector<Fix> fixes;
        std::vector<int> pieceStarts;
        int points;
        std::size_t edges;
    };
    const double n100 = wgs84test::northDegrees(10, 100);
    const double e110 = wgs84test::eastDegrees(10, 110); // 110 m east at 10 N
    const std::vector<Case> cases{
        {"a normal step", {{5, 10, 0}, {5, 10 + n100, 10}}, {}, 2, 1},
        {"1499 m in 10 s: just within the limit", {{5, 10, 0}, {5, 10 + 14.99 * n100, 10}}, {}, 2, 1},
        {"1510 m in 10 s: a jump", {{5, 10, 0}, {5, 10 + 15.1 * n100, 10}}, {1}, 2, 0},
        {"Fiji to 85 N, then on from there",
         {{178.4, -18.1, 0}, {178.4, 85.0, 60}, {178.4, 85.0 + wgs84test::northDegrees(85, 100), 70}},
         {1},
         3,
         1},
        {"110 m across 180 the short way", {{180 - e110 / 2, 10, 0}, {-180 + e110 / 2, 10, 10}}, {}, 2, 1},
        {"a jump across 180", {{179.5, 10, 0}, {-179.5, 10, 10}}, {1}, 2, 0},
        {"a step back in time", {{5, 10, 10}, {5, 10 + n100, 0}}, {}, 2, 1},
        {"a jump back in time", {{5, 10, 10}, {5, 11, 0}}, {1}, 2, 0},
        {"equal times: a step of no time is never a jump", {{5, 10, 10}, {5, 11, 10}}, {}, 2, 1},
        // 10 km in 150 s from where the boat first stood, 50 s after the
        // last fix there.
        {"standing still, then on", {{5, 10, 0}, {5, 10, 100}, {5, 10 + 100 * n100, 150}}, {}, 2, 1},
        // The newest fix before the jump, not kept yet, ends its piece.
        {"a jump after a short step", {{5, 10, 0}, {5, 10 + n100 / 10, 1}, {5, 20, 2}}, {2}, 3, 0},
        {"two jumps", {{5, 10, 0}, {50, 10, 1}, {5, 10 + n100, 2}}, {1, 2}, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = makeEdgeUniqueTrackCreater(true, 20, 30.0);
        for (const Fix& f : c.fixes) s->addFix(f.longitude, f.latitude, 1767000000000LL + f.second * 1000);
        s->finish();
        const SimplifiedTrackSharedPtr line = s->result();
        EXPECT_EQ(line->pieceStarts, c.pieceStarts);
        ASSERT_EQ(line->pointCount(), c.points);
        EXPECT_EQ(s->edgeSet().edgeList.size(), c.edges);
        // Every fix is on the line as given: nothing dropped at a break.
        EXPECT_EQ(line->coordinates.back(), c.fixes.back().latitude);
        EXPECT_EQ(line->coordinates[line->coordinates.size() - 2], c.fixes.back().longitude);
    }

    // Points given no time never break the line.
    const auto untimed = makeEdgeUniqueTrackCreater(true, 20, 30.0);
    untimed->addFix(5, 10, 0);
    untimed->addPoint(50, 10);
    untimed->addFix(5, 10, 1000);
    untimed->finish();
    EXPECT_TRUE(untimed->result()->pieceStarts.empty());
    EXPECT_EQ(untimed->result()->pointCount(), 3);
}

TEST(EdgeSet, DirectedAndUndirectedHashing) {
    testing::internal::CaptureStdout();
    checkEdgeSetHashingBoth();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "EdgeUniqueTrack:undirected:1: hash PASSED\nEdgeUniqueTrack:undirected:0: hash PASSED\n");
    // Going back along the same edge adds no edge when undirected.
    const auto s = makeEdgeUniqueTrackCreater(true, 20, 30.0);
    const auto d = makeEdgeUniqueTrackCreater(false, 20, 30.0);
    for (double m : {0.0, 40.0, 0.0}) {
        s->addPoint(5, 50 + north(m));
        d->addPoint(5, 50 + north(m));
    }
    EXPECT_EQ(s->edgeSet().edgeList.size(), 1u);
    EXPECT_EQ(d->edgeSet().edgeList.size(), 2u);
    EXPECT_EQ(coordinatePairsText({{1.5, -2}, {3, 4}}), QStringLiteral("1.5,-2,3,4,"));
}

// A known track: four legs of 100 m due north, one repeated position, one
// jump of 20 degrees.
TEST(TrackAnalyzer, KnownTrackValues) {
    Track t;
    const float nan = std::nanf("");
    t.append(TrackPoint(10, 5, 2.0f, 0, nan, 3.0f));
    t.append(TrackPoint(10 + northAt10(100), 5, 4.0f, 10000, nan, nan));
    t.append(TrackPoint(10 + northAt10(100), 5, 9.0f, 15000, nan, 1.0f)); // same position: skipped
    t.append(TrackPoint(10 + northAt10(200), 5, nan, 30000, nan, 8.0f));
    t.append(TrackPoint(10 + northAt10(200), 25, 1.0f, 40000, nan, 2.0f)); // 20° away: reference only
    t.append(TrackPoint(10 + northAt10(300), 25, 3.0f, 50000, nan, 2.0f));
    TrackAnalysisEntry r;
    TrackAnalyzer::instance().analyzePoints(t, r);
    EXPECT_NEAR(r.distance, 300, 1e-3);
    EXPECT_EQ(r.duration, 40000); // 10 s + 20 s (from the first of the repeats) + 10 s
    EXPECT_EQ(r.speedSampleCount, 3);
    EXPECT_DOUBLE_EQ(r.averageSpeed, 3.0);
    EXPECT_DOUBLE_EQ(r.maxSpeed, 4.0);
    EXPECT_DOUBLE_EQ(r.minElevation, 0.0); // an unknown elevation counts as 0
    EXPECT_DOUBLE_EQ(r.maxElevation, 8.0);

    TrackAnalysisEntry one;
    Track single;
    single.append(TrackPoint(1, 1, 2.5f, 0, nan, nan));
    TrackAnalyzer::instance().analyzePoints(single, one);
    EXPECT_EQ(one.distance, 0);
    EXPECT_EQ(one.duration, 0);
    EXPECT_EQ(one.speedSampleCount, 1);
    EXPECT_DOUBLE_EQ(one.averageSpeed, 2.5);
    EXPECT_TRUE(TrackAnalysisEntry().toString().startsWith(QStringLiteral("d=0.000000:n=0:t=0avg=")));
}

// Time adds up the way the track's clock runs: a step back of the
// receiver's clock adds nothing, and no track counts more time than it
// spans. Points 100 m apart due north, at these seconds.
TEST(TrackAnalyzer, TimeThatStepsBackAddsNothing) {
    struct Case {
        const char* name;
        std::vector<int32_t> seconds;
        int64_t durationMs;
    };
    const std::vector<Case> cases{
        {"a steady clock", {0, 10, 20, 30}, 30000},
        {"newest point first", {30, 20, 10, 0}, 30000},
        {"the clock set back an hour", {0, 10, 20, -3600, -3590}, 30000},
        {"a log replayed twice", {0, 10, 20, 0, 10, 20}, 20000},
        {"two receivers two seconds apart", {10, 8, 11, 9, 12}, 4000},
        {"newest first with one step forward", {30, 20, 25, 10}, 20000},
    };
    const float nan = std::nanf("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track t;
        for (size_t i = 0; i < c.seconds.size(); ++i)
            t.append(TrackPoint(10 + northAt10(100.0 * double(i)), 5, 2.0f, c.seconds[i] * 1000, nan, nan));
        TrackAnalysisEntry r;
        TrackAnalyzer::instance().analyzePoints(t, r);
        EXPECT_NEAR(r.distance, 100.0 * double(c.seconds.size() - 1), 1e-3);
        EXPECT_EQ(r.duration, c.durationMs);
    }
}

// A track that goes on from the last point of the chunk before it: its first
// point's leg and time are measured from that point, which is not counted
// again. A chunk of two points 100 m apart, 10 s, going on from a point
// 100 m south of its first, 10 s before it, unless a case says otherwise.
TEST(TrackAnalyzer, AChunkGoesOnFromTheLastPointBeforeIt) {
    struct Case {
        const char* name;
        double metresSouth;                 // of the chunk's first point
        std::optional<int64_t> msBefore;    // none: the point has no time
        double distance;
        int64_t durationMs;
        int64_t samples;
    };
    const std::vector<Case> cases{
        {"the fix before", 100, 10000, 200, 20000, 2},
        // The first point repeats it: the next one's time runs from it.
        {"a fix at the same place", 0, 10000, 100, 20000, 1},
        {"a fix without a time", 100, std::nullopt, 200, 10000, 2},
        // 20 km in 1 s: the first point only starts the next leg.
        {"a jump of the receiver", 20000, 1000, 100, 10000, 1},
    };
    const float nan = std::nanf("");
    Track t;
    t.startTime = 1806193200000LL;
    t.append(TrackPoint(10, 5, 2.0f, 0, nan, nan));
    t.append(TrackPoint(10 + northAt10(100), 5, 2.0f, 10000, nan, nan));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackJoin from;
        from.latitude = 10 - northAt10(c.metresSouth);
        from.longitude = 5;
        if (c.msBefore) from.timeMs = t.startTime - *c.msBefore;
        TrackAnalysisEntry r;
        TrackAnalyzer::instance().analyzePoints(t, r, TrackPoints::Recording, from);
        EXPECT_NEAR(r.distance, c.distance, 1e-3);
        EXPECT_EQ(r.duration, c.durationMs);
        EXPECT_EQ(r.speedSampleCount, c.samples);
    }
    ASSERT_TRUE(TrackJoin::lastPointOf(t));
    EXPECT_EQ(TrackJoin::lastPointOf(t)->timeMs, t.startTime + 10000);
    EXPECT_FALSE(TrackJoin::lastPointOf(Track()));
}

TEST(TrackAnalysisEntry, MergeAndFileForm) {
    TrackAnalysisEntry a;
    a.speedSampleCount = 3;
    a.averageSpeed = 2.0;
    a.minElevation = 0;
    a.maxElevation = 5;
    TrackAnalysisEntry b;
    b.speedSampleCount = 1;
    b.averageSpeed = 6.0;
    b.maxSpeed = 7;
    b.minElevation = -10;
    b.maxElevation = 10;
    a.merge(b);
    EXPECT_EQ(a.speedSampleCount, 4);
    EXPECT_DOUBLE_EQ(a.averageSpeed, 3.0);
    EXPECT_DOUBLE_EQ(a.maxSpeed, 7);
    EXPECT_DOUBLE_EQ(a.minElevation, -10);
    TrackAnalysisEntry none1, none2;
    none1.averageSpeed = 1;
    none2.averageSpeed = 4;
    none1.merge(none2);
    EXPECT_DOUBLE_EQ(none1.averageSpeed, 4);

    QTemporaryDir dir;
    const QString path = dir.path() + "/trk.run";
    {
        FileOutputStream out(path, true);
        out.open("w");
        a.write(out);
        out.close();
    }
    TrackAnalysisEntry back;
    FileInputStream gz(path, true);
    gz.open("r");
    back.read(gz);
    EXPECT_EQ(back.toString(), a.toString());
    EXPECT_EQ(back.minElevation, a.minElevation);
    char rest[8];
    EXPECT_EQ(gz.readByteArray(rest, 8), -1);
}
