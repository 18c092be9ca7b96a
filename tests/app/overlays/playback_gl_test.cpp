// Track play-back on the real main window: the ball follows the animator,
// the map follows the ball near the edges, a track across the 180th meridian
// plays the short way, a stopped or replaced play-back moves nothing, and
// stopping after the end touches nothing.

#include "app/core/geodesy.hpp"
#include "app/overlays/play_animator_overlay.hpp"
#include "app/tracks/track.hpp"
#include "app/trackmanager/track_animator.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/marker_layer_types.hpp"
#include "qtapi/qnav_map.hpp"
#include "tests/app/overlays/overlay_fixture.hpp"
#include "tests/support/wait.hpp"

#include <QPointer>
#include <QApplication>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace qov;
using namespace overlaytest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

class Playback : public OverlayTest {
protected:
    // A stored track of `points` points eastwards from `longitude`.
    TrackEntrySharedPtr entry(double longitude, int points) {
        auto track = std::make_shared<Track>();
        for (int i = 0; i < points; ++i)
            track->append(TrackPoint(54.5, longitude + 0.0001 * i, 1.5f, 1000 * i, 0, 0));
        track->startTime = 1000;
        TrackEntrySharedPtr e = store->createTrackEntry(QStringLiteral("play"));
        store->appendRouteSegment(e, *track);
        return e;
    }
};

TEST_F(Playback, TheBallRunsToTheEndAndStoppingAfterwardsTouchesNothing) {
    start();
    auto overlay = std::make_unique<PlayAnimatorOverlay>(window.get());
    qovtest::WorkerWatch<TrackAnimator> animators;
    overlay->startAnimation({entry(10.30, 200)});
    EXPECT_TRUE(overlay->isPlaying());
    ASSERT_TRUE(waitFor([&] { return overlay->ball() != nullptr; }, 5000));
    EXPECT_EQ(user(overlay->ball()).pixelRatio, 3);
    EXPECT_EQ(user(overlay->ball()).anchorKind, 1);
    EXPECT_FALSE(window->speedReadout()->isHidden()) << "steps show their speed";
    ASSERT_TRUE(waitFor([&] { return !overlay->isPlaying(); }, 30000));
    EXPECT_EQ(overlay->steps(), 200);
    EXPECT_TRUE(window->speedReadout()->isHidden());
    EXPECT_NEAR(user(overlay->ball()).longitude, 10.30 + 0.0199, 1e-9) << "the ball stays at the end";
    // The animator and its thread are gone by now; stopping is harmless.
    ASSERT_TRUE(animators.waitUntilAllDestroyed());
    runPending(2000, qovtest::Deletes::Flush);
    overlay->stopAnimation();
    overlay->stopAnimation();
    const QPointer<PlayAnimatorOverlay> played = overlay.get();
    overlay.reset();
    EXPECT_TRUE(qovtest::waitForDestroyed(played.data())) << "the overlay outlives its last owner";
}

// A track across the 180th meridian plays the short way: the ball and the
// map that follows it stay between the track's two fixes, a fifth of a
// degree apart, and the ball ends on the last fix.
TEST_F(Playback, ATrackAcrossTheMeridianPlaysTheShortWay) {
    start();
    map()->setCoordinateZoom(QNav::Coordinate(-16.0, 180.0), 9);
    auto track = std::make_shared<Track>();
    track->append(TrackPoint(-16.0, 179.9, 1.5f, 1000, 0, 0));
    track->append(TrackPoint(-16.0, -179.9, 1.5f, 2000, 0, 0));
    track->startTime = 1000;
    TrackEntrySharedPtr across = store->createTrackEntry(QStringLiteral("across"));
    store->appendRouteSegment(across, *track);
    PlayAnimatorOverlay overlay(window.get());
    overlay.startAnimation({across});
    // Each look at the ball and the map while it plays: east of the first
    // fix and west of the last, taken the short way.
    double westmost = 360, eastmost = -360, centreWest = 360, centreEast = -360;
    ASSERT_TRUE(waitFor(
        [&] {
            if (overlay.ball()) {
                const double ball = geodesy::unwrapLongitude(user(overlay.ball()).longitude, 180.0);
                westmost = std::min(westmost, ball);
                eastmost = std::max(eastmost, ball);
            }
            const double centre = geodesy::unwrapLongitude(map()->coordinate().second, 180.0);
            centreWest = std::min(centreWest, centre);
            centreEast = std::max(centreEast, centre);
            return !overlay.isPlaying();
        },
        60000));
    EXPECT_GT(overlay.steps(), 100) << "densified";
    EXPECT_GE(westmost, 179.9 - 1e-9);
    EXPECT_LE(eastmost, 180.1 + 1e-9);
    EXPECT_GE(centreWest, 179.9 - 1e-9);
    EXPECT_LE(centreEast, 180.1 + 1e-9);
    EXPECT_NEAR(user(overlay.ball()).longitude, -179.9, 1e-9) << "the ball ends on the last fix";
}

TEST_F(Playback, StepsOfAReplacedPlaybackNeverMoveTheNewBall) {
    start();
    PlayAnimatorOverlay overlay(window.get());
    overlay.startAnimation({entry(-2.0, 2000)});
    ASSERT_TRUE(waitFor([&] { return overlay.steps() > 2; }, 5000));
    // The first animator queues steps that nobody takes yet: this thread
    // stands still until three more have been sent.
    const auto* first = qobject_cast<const TrackAnimator*>(overlay.animator());
    ASSERT_TRUE(first);
    const int taken = overlay.steps();
    const qovtest::SignalCounter sent(first, &TrackAnimator::moveAnimationPoint);
    ASSERT_TRUE(sent.hold(3, 5000));
    ASSERT_EQ(overlay.steps(), taken) << "the steps sent wait in the queue";
    overlay.startAnimation({entry(5.0, 2000)});
    bool strayStep = false;
    waitFor(
        [&] {
            if (overlay.ball() && user(overlay.ball()).longitude < 0 && overlay.steps() > 0) strayStep = true;
            return overlay.steps() > 20;
        },
        10000);
    EXPECT_GT(overlay.steps(), 20);
    EXPECT_FALSE(strayStep) << "a step of the stopped play-back moved the ball";
    EXPECT_GT(user(overlay.ball()).longitude, 4.9);
    overlay.stopAnimation();
    const double at = user(overlay.ball()).longitude;
    runFor(300); // nothing may move the ball after the stop within the period
    EXPECT_EQ(user(overlay.ball()).longitude, at) << "nothing moves after the stop";
    EXPECT_TRUE(window->speedReadout()->isHidden());
}

TEST_F(Playback, TheMapFollowsTheBallNearTheEdgesOnly) {
    start(1000, 800);
    ASSERT_EQ(window->size(), QSize(1000, 800));
    PlayAnimatorOverlay overlay(window.get());
    struct Case {
        int x, y;
        bool recentres;
    } cases[] = {{850, 400, true}, {790, 630, false}, {150, 400, true}, {500, 150, true}, {500, 500, false}};
    for (const Case& c : cases) {
        const QNav::Coordinate centre = map()->coordinate();
        const QNav::Coordinate at = map()->coordinateForPixel(QPointF(c.x, c.y));
        overlay.moveAnimationPoint(at.second, at.first, kNaN);
        const QNav::Coordinate after = map()->coordinate();
        if (c.recentres) {
            EXPECT_NEAR(after.first, at.first, 1e-9) << c.x << "," << c.y;
            EXPECT_NEAR(after.second, at.second, 1e-9) << c.x << "," << c.y;
        } else {
            EXPECT_EQ(after, centre) << c.x << "," << c.y;
        }
    }
    // NaN speeds left the read-out alone; a speed shows it.
    EXPECT_TRUE(window->speedReadout()->isHidden());
    overlay.moveAnimationPoint(map()->coordinate().second, map()->coordinate().first, 2.0);
    EXPECT_FALSE(window->speedReadout()->isHidden());
}

} // namespace
