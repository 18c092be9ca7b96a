// Track play-back: densifying, the order of positions over entries and
// segments, cancelling, and a 10x play-back driven by the animator's timer.

#include "app/core/geodesy.hpp"
#include "app/core/storage_root.hpp"
#include "app/trackmanager/track_animator.hpp"
#include "tests/app/tracks/test_storage_root.hpp"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/app/core/wgs84_degrees.hpp"

#include <cmath>

using namespace qov;

namespace {

// Degrees of latitude for a distance north of the equator, on the ellipsoid.
double north(double metres) { return wgs84test::northDegrees(0.0, metres); }

TrackSharedPtr trackOf(std::vector<std::pair<double, double>> lonLat) {
    auto t = std::make_shared<Track>();
    int i = 0;
    for (const auto& p : lonLat) t->append(TrackPoint(p.second, p.first, 1.5f, 1000 * i++, 0, 0));
    return t;
}

TrackSharedPtr straight(int points) {
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < points; ++i) pts.emplace_back(-2 + i * 0.0001, 46 + i * 0.0001);
    return trackOf(pts);
}

struct Played {
    std::vector<std::pair<double, double>> positions;
    int done = 0;
    int finished = 0;
};

void listen(TrackAnimator& a, Played& p) {
    QObject::connect(&a, &TrackAnimator::moveAnimationPoint, [&p](double lon, double lat, double) {
        p.positions.emplace_back(lon, lat);
    });
    QObject::connect(&a, &TrackAnimator::animationDone, [&p] { ++p.done; });
    QObject::connect(&a, &TrackAnimator::finished, [&p] { ++p.finished; });
}

class TrackAnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<FileTrackStore>(dir.path() + "/importdb");
    }
    TrackEntrySharedPtr entryWith(const std::vector<TrackSharedPtr>& segments) {
        auto entry = store->createTrackEntry("play");
        int64_t start = 1000;
        for (const auto& s : segments) {
            s->startTime = start;
            start += 1000000;
            store->appendRouteSegment(entry, *s);
        }
        return entry;
    }
    QTemporaryDir dir{testStorageRoot() + "/play-XXXXXX"};
    std::unique_ptr<FileTrackStore> store;
};

} // namespace

TEST(TrackAnimatorDensify, PointCountsOfTheDensifiedTrack) {
    const double d = north(150);
    struct Case {
        const char* what;
        TrackSharedPtr track;
        bool same;     // played as it is
        size_t points; // when densified
    };
    const Case cases[] = {
        {"200 points", straight(200), true, 0},
        {"one point", straight(1), true, 0},
        {"empty", straight(0), true, 0},
        {"every point at one place", trackOf({{5, 1}, {5, 1}, {5, 1}}), true, 0},
        // Across the equator, so that both legs are equally long.
        {"two legs of 150 m", trackOf({{5, -d}, {5, 0}, {5, d}}), false, 300},
        {"a leg of zero length", trackOf({{5, -d}, {5, 0}, {5, 0}, {5, d}}), false, 302},
    };
    for (const Case& c : cases) {
        TrackSharedPtr out = TrackAnimator::densifyTrack(c.track);
        if (c.same) {
            EXPECT_EQ(out, c.track) << c.what;
            continue;
        }
        ASSERT_NE(out, c.track) << c.what;
        EXPECT_EQ(out->points.size(), c.points) << c.what;
        EXPECT_EQ(out->startTime, 0) << c.what;
    }
    const auto dense199 = TrackAnimator::densifyTrack(straight(199));
    EXPECT_GE(dense199->points.size(), 300u);
    // The zero-length leg: two identical points in the middle.
    const auto zero = TrackAnimator::densifyTrack(trackOf({{5, -d}, {5, 0}, {5, 0}, {5, d}}));
    EXPECT_EQ(zero->points[150].latitude, zero->points[151].latitude);
    EXPECT_EQ(zero->points[151].latitude, zero->points[152].latitude);
}

TEST(TrackAnimatorDensify, LegsAreSteppedInLongitudeOrAlongTheMeridian) {
    Track slope;
    TrackAnimator::interpolateSegment(TrackPoint(0, 0, 2.0f, 0, 0, 0), TrackPoint(2, 1, 9.0f, 0, 0, 0), 3, slope);
    ASSERT_EQ(slope.points.size(), 3u);
    const double expected[3][2] = {{0, 0}, {0.5, 1}, {1, 2}}; // lon, lat
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(slope.points[i].longitude, expected[i][0]);
        EXPECT_DOUBLE_EQ(slope.points[i].latitude, expected[i][1]);
        EXPECT_EQ(slope.points[i].speed, 2.0f);
        EXPECT_TRUE(std::isnan(slope.points[i].elevation));
    }
    Track meridian;
    TrackAnimator::interpolateSegment(TrackPoint(10, 3, 1, 0, 0, 0), TrackPoint(11, 3, 1, 0, 0, 0), 5, meridian);
    ASSERT_EQ(meridian.points.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(meridian.points[i].longitude, 3);
        EXPECT_DOUBLE_EQ(meridian.points[i].latitude, 10 + 0.25 * i);
    }
}

// Play-back steps the short way: a leg across the 180th meridian (either
// way) stays within its degree of longitude, every step in [-180, 180); an
// ordinary leg is stepped as before.
TEST(TrackAnimatorDensify, LegsAcrossTheMeridianAreSteppedTheShortWay) {
    struct Case {
        const char* what;
        double fromLon, toLon;
        double longitudes[5]; // expected, with latitudes 10, 10.25 ... 11
    };
    const Case cases[] = {
        {"eastward across 180", 179.5, -179.5, {179.5, 179.75, -180.0, -179.75, -179.5}},
        {"westward across 180", -179.5, 179.5, {-179.5, -179.75, -180.0, 179.75, 179.5}},
        {"from the meridian itself", 180.0, -179.0, {-180.0, -179.75, -179.5, -179.25, -179.0}},
        {"ordinary", 10.0, 11.0, {10.0, 10.25, 10.5, 10.75, 11.0}},
    };
    for (const Case& c : cases) {
        Track leg;
        TrackAnimator::interpolateSegment(TrackPoint(10, c.fromLon, 3.0f, 0, 0, 0), TrackPoint(11, c.toLon, 3.0f, 0, 0, 0),
                                          5, leg);
        ASSERT_EQ(leg.points.size(), 5u) << c.what;
        for (int i = 0; i < 5; ++i) {
            const TrackPoint& p = leg.points[static_cast<std::size_t>(i)];
            EXPECT_NEAR(p.longitude, c.longitudes[i], 1e-9) << c.what << " step " << i;
            EXPECT_GE(p.longitude, -180.0) << c.what << " step " << i;
            EXPECT_LT(p.longitude, 180.0) << c.what << " step " << i;
            EXPECT_NEAR(p.latitude, 10 + 0.25 * i, 1e-9) << c.what << " step " << i;
        }
    }
    // A whole track across the meridian, densified: each step is short and
    // every position lies between the track's ends.
    const auto dense = TrackAnimator::densifyTrack(trackOf({{179.8, -16.0}, {-179.9, -16.1}, {-179.6, -16.2}}));
    ASSERT_GT(dense->points.size(), 2u);
    for (std::size_t i = 1; i < dense->points.size(); ++i)
        EXPECT_LT(std::fabs(std::remainder(dense->points[i].longitude - dense->points[i - 1].longitude, 360.0)), 0.31)
            << i;
    for (const TrackPoint& p : dense->points) {
        EXPECT_GE(geodesy::unwrapLongitude(p.longitude, 179.8), 179.8 - 1e-9) << p.longitude;
        EXPECT_LE(geodesy::unwrapLongitude(p.longitude, 179.8), 180.4 + 1e-9) << p.longitude;
    }
}

// Driven tick by tick: an entry without segments is skipped; a one-point
// segment gives one position, an empty one none, 200 points one each.
TEST_F(TrackAnimatorTest, TicksPlayEverySegmentOfEveryEntryInOrder) {
    auto none = store->createTrackEntry("none");
    auto one = straight(1);
    auto empty = straight(0);
    auto full = straight(200);
    auto entry = entryWith({one, empty, full});
    TrackAnimator animator({none, entry});
    Played played;
    listen(animator, played);
    int ticks = 0;
    while (played.finished == 0 && ticks < 1000) {
        animator.onAnimationTick();
        ++ticks;
    }
    ASSERT_EQ(played.positions.size(), 201u);
    EXPECT_DOUBLE_EQ(played.positions[0].second, one->points[0].latitude);
    EXPECT_DOUBLE_EQ(played.positions[200].first, full->points[199].longitude);
    // Load ticks: one per segment, plus the one that finds nothing left.
    EXPECT_EQ(ticks, 201 + 3 + 1);
    EXPECT_EQ(played.done, 1);
    animator.onAnimationTick();
    EXPECT_EQ(played.finished, 1);
}

TEST_F(TrackAnimatorTest, CancelEndsAtTheNextTick) {
    TrackAnimator animator({entryWith({straight(250)})});
    Played played;
    listen(animator, played);
    for (int i = 0; i < 11; ++i) animator.onAnimationTick();
    EXPECT_EQ(played.positions.size(), 10u);
    animator.cancel();
    animator.onAnimationTick();
    animator.onAnimationTick();
    EXPECT_EQ(played.positions.size(), 10u);
    EXPECT_EQ(played.done, 1);
    EXPECT_EQ(played.finished, 1);
}

// The animator's own timer at ten times the normal rate over a known track:
// two 150 m legs play as 300 positions from the first point to the last.
TEST_F(TrackAnimatorTest, PlaysAKnownTrackAtTenTimesTheRate) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    const double d = north(150);
    auto known = trackOf({{5, -d}, {5, 0}, {5, d}}); // equal legs across the equator
    TrackAnimator animator({entryWith({known})});
    animator.setPlaybackRate(10);
    EXPECT_EQ(animator.tickInterval(), 5);
    Played played;
    listen(animator, played);
    QObject::connect(&animator, &TrackAnimator::finished, &app, &QCoreApplication::quit);
    animator.doWork();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &app, &QCoreApplication::quit);
    guard.start(60000);
    app.exec();
    ASSERT_EQ(played.finished, 1);
    ASSERT_EQ(played.positions.size(), 300u);
    EXPECT_DOUBLE_EQ(played.positions.front().second, -d);
    EXPECT_NEAR(played.positions.back().second, d, 1e-12);
    for (size_t i = 1; i < played.positions.size(); ++i)
        EXPECT_GE(played.positions[i].second, played.positions[i - 1].second) << i;
}
