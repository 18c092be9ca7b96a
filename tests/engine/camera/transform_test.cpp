/*
 * Drives a Transform through jumps, eases, flights, rotations and resizes, and compares the
 * resulting camera and the ordered list of observer notices with worked values. The camera reads
 * its clock from the fixture, and time passes for a transition when a test hands a later instant
 * to updateTransitions. The usual course is to place the camera with jumpTo, empty the log with
 * take, start a movement, then step it and look at both state and log. Leaving out the take would
 * mix the notices of the setup into the next comparison.
 */
#include "engine/camera/transform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using namespace navgl;
using namespace std::chrono_literals;

namespace {

class Recorder : public MapObserver {
public:
    void onCameraWillChange(CameraChangeMode m) override {
        log.push_back(m == CameraChangeMode::Animated ? "will:animated" : "will:immediate");
    }
    void onCameraIsChanging() override { log.push_back("is"); }
    void onCameraDidChange(CameraChangeMode m) override {
        log.push_back(m == CameraChangeMode::Animated ? "did:animated" : "did:immediate");
    }
    // Hands over the log and leaves it empty, so an expectation sees just the notices sent since
    // the previous take.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// A camera whose clock only moves when the test says so.
struct Fixture : ::testing::Test {
    // Members are built in declaration order, so recorder and now exist before transform uses
    // them, and they outlive it. The clock lambda captures this and reads now at the time of the
    // call. A resize sends notices itself, which the take throws away. The viewport is then 1000 x
    // 800 with its centre at (500, 400).
    Fixture() : transform(recorder) {
        transform.setClock([this] { return now; });
        transform.resize({1000, 800});
        recorder.take();
    }
    // Fields not passed stay unset in the options, so at(0, -170) names a centre but no zoom.
    CameraOptions at(double lat, double lon, std::optional<double> zoom = {}) {
        CameraOptions c;
        c.center = LatLng(lat, lon);
        c.zoom = zoom;
        return c;
    }
    Recorder recorder;
    TimePoint now = TimePoint() + 1000s;
    Transform transform;
};

} // namespace

TEST(UnitBezier, DefaultEasing) {
    const util::UnitBezier& e = util::DEFAULT_TRANSITION_EASE;
    // The coefficients give x(t) = 0.25t^3 + 0.75t^2 and y(t) = -2t^3 + 3t^2. Each set sums to 1,
    // so the curve runs from (0, 0) to (1, 1).
    EXPECT_EQ(e.cx, 0);
    EXPECT_EQ(e.bx, 0.75);
    EXPECT_EQ(e.ax, 0.25);
    EXPECT_EQ(e.cy, 0);
    EXPECT_EQ(e.by, 3);
    EXPECT_EQ(e.ay, -2);
    EXPECT_EQ(e.solveCurveX(0, 0.001), 0);
    EXPECT_EQ(e.solveCurveX(1, 0.001), 1);
    // x(t) = 0.5 holds at t = 0.732, where y = 3 x 0.536 - 2 x 0.392 = 0.823. The tests of running
    // eases below reuse this value for the halfway time.
    EXPECT_NEAR(e.solve(0.5, 0.001), 0.823, 0.001);
    // A zero epsilon still ends (in the bisection).
    EXPECT_NEAR(e.solveCurveX(0.3, 0), e.solveCurveX(0.3, 1e-12), 1e-9);
}

TEST(TransformAngles, NormalizeAngle) {
    // The second argument is the angle to stay close to: 3 is 6 away from -3, but 3 - 2 pi =
    // -3.283 is the same heading and just 0.283 away.
    EXPECT_NEAR(Transform::normalizeAngle(3, -3), 3 - 2 * M_PI, 1e-12);
    EXPECT_NEAR(Transform::normalizeAngle(-3, 3), -3 + 2 * M_PI, 1e-12);
    EXPECT_NEAR(Transform::normalizeAngle(7, 0), 7 - 2 * M_PI, 1e-12);
    // Both -pi and pi are half a turn from 0; the tie goes to the positive one.
    EXPECT_DOUBLE_EQ(Transform::normalizeAngle(-M_PI, 0), M_PI);
    // NaN in either argument gives 0, so it can't spread into later angle arithmetic.
    EXPECT_EQ(Transform::normalizeAngle(NAN, 1), 0);
    EXPECT_EQ(Transform::normalizeAngle(1, NAN), 0);
}

TEST_F(Fixture, JumpSendsImmediateNotices) {
    CameraOptions c;
    c.zoom = 5;
    transform.jumpTo(c);
    EXPECT_EQ(recorder.take(), (Log{"will:immediate", "did:immediate"}));
    EXPECT_FALSE(transform.inTransition());
    EXPECT_DOUBLE_EQ(transform.getZoom(), 5);
    EXPECT_FALSE(transform.getState().isScaling());
}

TEST_F(Fixture, EaseFollowsTheEasingAndEndsOnTarget) {
    transform.jumpTo(at(0, 0, 4));
    recorder.take();

    std::vector<double> frames;
    bool finished = false;
    AnimationOptions animation(1s);
    // The callbacks capture locals by reference, so the transition has to end before this function
    // returns.
    animation.transitionFrameFn = [&](double t) { frames.push_back(t); };
    animation.transitionFinishFn = [&] { finished = true; };
    transform.easeTo(at(0, 10, 4), animation);
    EXPECT_TRUE(transform.inTransition());
    EXPECT_TRUE(transform.getState().isPanning());
    // Start and target zoom are both 4, so the ease counts as panning but not as scaling.
    EXPECT_FALSE(transform.getState().isScaling());
    EXPECT_EQ(recorder.take(), (Log{"will:animated"}));

    transform.updateTransitions(now + 500ms);
    // The easing shapes the position (10 degrees x 0.823 = 8.23), while the frame callback
    // receives the plain share of time, 0.5.
    EXPECT_NEAR(transform.getLatLng().longitude(), 10 * 0.823, 0.01);
    EXPECT_EQ(frames, (std::vector<double>{0.5}));
    EXPECT_EQ(recorder.take(), (Log{"is"}));
    EXPECT_FALSE(finished);

    // A step beyond the duration lands on the target instead of overshooting. This last step sends
    // the did notice in place of an "is" and skips the frame callback, which is why frames still
    // holds one entry.
    transform.updateTransitions(now + 1200ms);
    EXPECT_NEAR(transform.getLatLng().longitude(), 10, 1e-9);
    EXPECT_NEAR(transform.getLatLng().latitude(), 0, 1e-9);
    EXPECT_EQ(recorder.take(), (Log{"did:animated"}));
    EXPECT_TRUE(finished);
    EXPECT_FALSE(transform.inTransition());
    EXPECT_FALSE(transform.getState().isPanning());
    EXPECT_EQ(frames.size(), 1u);

    // Nothing runs after the end.
    transform.updateTransitions(now + 2s);
    EXPECT_TRUE(recorder.take().empty());
}

TEST_F(Fixture, SecondEaseEndsTheFirstAndClearsFlags) {
    transform.jumpTo(at(0, 0, 4));
    int firstFinished = 0;
    AnimationOptions first(1s);
    first.transitionFinishFn = [&] { ++firstFinished; };
    transform.easeTo(at(5, 5, 6), first);
    transform.updateTransitions(now + 100ms);
    recorder.take();

    // Starting a new ease first closes the running one: its finish callback runs once and its did
    // notice precedes the new will, so observers see the pairs properly closed.
    transform.easeTo(at(1, 1, 4), AnimationOptions(1s));
    EXPECT_EQ(firstFinished, 1);
    EXPECT_EQ(recorder.take(), (Log{"did:animated", "will:animated"}));
    // The flags the second call had just set were cleared with the first.
    EXPECT_FALSE(transform.getState().isPanning());
    EXPECT_FALSE(transform.getState().isScaling());
    EXPECT_TRUE(transform.inTransition());

    transform.cancelTransitions();
    EXPECT_EQ(recorder.take(), (Log{"did:animated"}));
    EXPECT_FALSE(transform.inTransition());
    // With nothing left to cancel the call is silent; a second did notice would have no matching
    // will.
    transform.cancelTransitions();
    EXPECT_TRUE(recorder.take().empty());
}

TEST_F(Fixture, EaseAcrossTheAntimeridianGoesTheShortWay) {
    transform.jumpTo(at(0, 170, 5));
    transform.easeTo(at(0, -170), AnimationOptions(1s));
    transform.updateTransitions(now + 500ms);
    // The start is unwrapped to -190: 0.823 of 20 degrees east of it, past
    // the antimeridian.
    EXPECT_NEAR(transform.getLatLng().longitude(), -190 + 20 * 0.823, 0.05);
    transform.updateTransitions(now + 1s);
    // Compared after wrapping, because the unwrapped start may leave the camera a whole number of
    // turns away from -170.
    EXPECT_NEAR(transform.getLatLng().wrapped().longitude(), -170, 1e-9);
}

TEST_F(Fixture, EaseToThePoleStaysFinite) {
    // A target at the pole: every frame, from the very start, stays finite.
    transform.jumpTo(at(50, 0, 3));
    // Mercator's y is infinite at 90 degrees, and 0 times infinity is NaN, so an unbounded target
    // would spoil even the frame at time 0. The end is therefore checked as finite and above 80,
    // not as 90.
    transform.easeTo(at(90, 0), AnimationOptions(1s));
    EXPECT_NO_THROW(transform.updateTransitions(now));
    EXPECT_NEAR(transform.getLatLng().latitude(), 50, 1e-9);
    EXPECT_NO_THROW(transform.updateTransitions(now + 1s));
    EXPECT_GT(transform.getLatLng().latitude(), 80);
    EXPECT_TRUE(std::isfinite(transform.getLatLng().latitude()));
}

TEST_F(Fixture, RotationTakesTheShorterDirection) {
    CameraOptions c;
    c.angle = 3;
    transform.jumpTo(c);
    c.angle = -3;
    transform.easeTo(c, AnimationOptions(1s));
    EXPECT_TRUE(transform.getState().isRotating());
    transform.updateTransitions(now + 500ms);
    // From 3 up through pi to -3 (= 3.28): never near 0.
    EXPECT_GT(std::abs(transform.getAngle()), 3);
    transform.updateTransitions(now + 1s);
    EXPECT_NEAR(transform.getAngle(), -3, 1e-9);
}

TEST_F(Fixture, AnchorKeepsItsCoordinate) {
    transform.jumpTo(at(40, 10, 8));
    const ScreenCoordinate anchor(200, 150);
    // Read before zooming, because the zoom has to shift the centre to hold this coordinate under
    // an anchor that lies off the middle.
    const LatLng under = transform.screenCoordinateToLatLng(anchor);
    transform.setZoom(10, std::optional<ScreenCoordinate>(anchor));
    EXPECT_DOUBLE_EQ(transform.getZoom(), 10);
    const LatLng after = transform.screenCoordinateToLatLng(anchor);
    EXPECT_NEAR(after.latitude(), under.latitude(), 1e-9);
    EXPECT_NEAR(after.longitude(), under.longitude(), 1e-9);
}

TEST_F(Fixture, InsetsPutTheCentreInTheFreePart) {
    transform.jumpTo(at(0, 0, 6));
    const EdgeInsets insets(0, 400, 0, 0); // left 400 of 1000 covered
    transform.setLatLng(LatLng(20, 30), insets);
    const ScreenCoordinate p = transform.latLngToScreenCoordinate(LatLng(20, 30));
    // The free part runs from x = 400 to 1000, so its middle is 400 + 600 / 2 = 700; vertically
    // nothing is covered and the middle stays 400.
    EXPECT_NEAR(p.x, 700, 1e-6);
    EXPECT_NEAR(p.y, 400, 1e-6);
    // Reading with the same insets undoes the offset and returns the coordinate that was set.
    const LatLng c = transform.getLatLng(insets);
    EXPECT_NEAR(c.latitude(), 20, 1e-9);
    EXPECT_NEAR(c.longitude(), 30, 1e-9);
    EXPECT_EQ(transform.getCameraOptions(insets).insets, insets);
}

TEST_F(Fixture, MoveByPansByPixels) {
    transform.jumpTo(at(0, 0, 3));
    // Moving the map by (100, 100) brings the point up and left of the centre, (500 - 100, 400 -
    // 100) = (400, 300), into the middle. Its coordinate must be taken before the move.
    const LatLng target = transform.screenCoordinateToLatLng({400, 300});
    transform.moveBy({100, 100});
    const LatLng c = transform.getLatLng();
    EXPECT_NEAR(c.latitude(), target.latitude(), 1e-9);
    EXPECT_NEAR(c.longitude(), target.longitude(), 1e-9);
}

TEST_F(Fixture, FlyDurations) {
    transform.jumpTo(at(0, 0, 3));
    recorder.take();

    // Less than a pixel apart at the same zoom: S = 0, a jump.
    CameraOptions near = at(0, 0.0005, 3);
    transform.flyTo(near);
    EXPECT_EQ(recorder.take(), (Log{"will:immediate", "did:immediate"}));
    EXPECT_FALSE(transform.inTransition());

    // Zooming in place: S = |ln(w1 / w0)| / rho = ln 4 / 1.42, at 1.2 per second.
    const double S = std::log(4.0) / 1.42;
    // Two zoom levels are a scale factor of 4, so S = 1.386 / 1.42 = 0.976 and the flight lasts
    // 0.976 / 1.2 = 0.814 seconds. The two steps bracket that end to within 1000 nanoseconds.
    transform.flyTo(at(0, 0.0005, 5));
    EXPECT_TRUE(transform.inTransition());
    transform.updateTransitions(now + Duration(int64_t(S / 1.2 * 1e9) - 1000));
    EXPECT_TRUE(transform.inTransition());
    transform.updateTransitions(now + Duration(int64_t(S / 1.2 * 1e9)));
    EXPECT_FALSE(transform.inTransition());
    EXPECT_NEAR(transform.getZoom(), 5, 1e-9);

    // With a velocity v the flight takes S * rho / v.
    AnimationOptions fast;
    fast.velocity = 2;
    transform.flyTo(at(0, 0.0005, 3), fast);
    // From zoom 5 back to 3 S is the same, and the flight lasts ln 4 / 2 = 0.693 seconds. The
    // fixture's now was never moved, so this flight too is timed from it.
    const Duration expected(int64_t(S / (2 / 1.42) * 1e9));
    transform.updateTransitions(now + expected - 1000ns);
    EXPECT_TRUE(transform.inTransition());
    transform.updateTransitions(now + expected);
    EXPECT_FALSE(transform.inTransition());
    EXPECT_NEAR(transform.getZoom(), 3, 1e-9);

    // A long flight rises above both zooms and lands on the target.
    transform.jumpTo(at(0, 0, 8));
    transform.flyTo(at(50, 60, 8), AnimationOptions(2s));
    transform.updateTransitions(now + 500ms);
    EXPECT_LT(transform.getZoom(), 6);
    transform.updateTransitions(now + 2s);
    EXPECT_NEAR(transform.getZoom(), 8, 1e-9);
    EXPECT_NEAR(transform.getLatLng().latitude(), 50, 1e-9);
    EXPECT_NEAR(transform.getLatLng().longitude(), 60, 1e-9);
}

TEST_F(Fixture, RotateByAroundCentreOrNearPoint) {
    // First point 300 pixels right of the centre (500, 400); second 300 below:
    // a quarter turn around the centre.
    transform.rotateBy({800, 400}, {500, 700});
    EXPECT_NEAR(transform.getAngle(), M_PI / 2, 1e-9);

    // First point on the centre: rotation around the point 200 pixels to its
    // left (heading 0), so a move to (500, 600) is a 45 degree turn.
    CameraOptions reset;
    reset.angle = 0;
    // The expected values are absolute headings, so the angle goes back to 0 before each turn.
    transform.jumpTo(reset);
    // Seen from the pivot (300, 400), the pointer goes from (200, 0) to (0, 200), a quarter turn;
    // in the next case it goes to (200, 200), an eighth.
    transform.rotateBy({500, 400}, {300, 600});
    EXPECT_NEAR(transform.getAngle(), M_PI / 2, 1e-9);
    transform.jumpTo(reset);
    transform.rotateBy({500, 400}, {500, 600});
    EXPECT_NEAR(transform.getAngle(), M_PI / 4, 1e-9);
}

TEST_F(Fixture, ResizeAndBoundsErrors) {
    try {
        transform.resize({0, 100});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "failed to resize: size is empty");
    }
    transform.resize({1000, 800});
    // The size equals the fixture's, so no notice is due. The empty log also shows that the
    // refused call sent none and that its size wasn't kept.
    EXPECT_TRUE(recorder.take().empty());
    transform.resize({1200, 800});
    EXPECT_EQ(recorder.take(), (Log{"will:immediate", "did:immediate"}));

    try {
        // The first corner's latitude, 10, lies above the second's, 0. The refusal must leave the
        // bounds unset.
        transform.setLatLngBounds(LatLngBounds(LatLng(10, 0), LatLng(0, 10)));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "failed to set bounds: bounds are invalid");
    }
    EXPECT_FALSE(transform.getState().getLatLngBounds());

    transform.jumpTo(at(50, 50, 6));
    // Valid bounds act at once: the camera at (50, 50) is pulled to the nearest corner, (10, 10),
    // without a further move.
    transform.setLatLngBounds(LatLngBounds(LatLng(0, 0), LatLng(10, 10)));
    EXPECT_NEAR(transform.getLatLng().latitude(), 10, 1e-9);
    EXPECT_NEAR(transform.getLatLng().longitude(), 10, 1e-9);
}

TEST_F(Fixture, NaNValuesAreIgnored) {
    transform.jumpTo(at(10, 10, 4));
    recorder.take();
    transform.setZoom(NAN);
    transform.setAngle(NAN);
    transform.setPitch(NAN);
    // One NaN drops the whole call: the centre (1, 1) is valid, yet no notice is sent.
    transform.setLatLngZoom(LatLng(1, 1), NAN);
    transform.flyTo(at(0, 0, NAN));
    transform.setMinZoom(NAN);
    transform.setMaxZoom(NAN);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_DOUBLE_EQ(transform.getZoom(), 4);
    EXPECT_DOUBLE_EQ(transform.getState().getMaxZoom(), 22);
}

// Built without the fixture, whose constructor would give the viewport a size. Before any resize,
// flyTo returns without notices and leaves the zoom at 0.
TEST(Transform, FlyOnEmptyViewportDoesNothing) {
    Recorder recorder;
    Transform transform(recorder);
    CameraOptions c;
    c.zoom = 3;
    transform.flyTo(c);
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_DOUBLE_EQ(transform.getZoom(), 0);
}
