// The arithmetic behind the map widget's input: tap tolerance, the sample
// window, the kinetic pan and the wheel's scale.

#include "app/shell/map_input.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace qov::mapinput;

// Each axis is judged by itself, not by the distance: (5, 5) is about 7.07 pixels away and still a
// tap, while (5.01, 0) is not.
TEST(MapInput, TapToleranceIsFivePixelsInclusiveOnEachAxis) {
    struct Case {
        double dx, dy;
        bool tap;
    } cases[] = {
        {0, 0, true},     {5.0, 5.0, true},   {-5.0, -5.0, true}, {5.01, 0, false},
        {0, 5.01, false}, {-5.01, 0, false},  {0, -5.01, false},  {5.0, 5.01, false},
    };
    const QPointF press(100, 100);
    for (const Case& c : cases) {
        EXPECT_EQ(isTap(press, press + QPointF(c.dx, c.dy)), c.tap) << c.dx << ", " << c.dy;
    }
}

TEST(MapInput, SamplesOlderThanTheWindowAreDropped) {
    PanSamples samples{{{0, 0}, 1000}, {{1, 0}, 1039}, {{2, 0}, 1040}, {{3, 0}, 1100}};
    // The cutoff is 1200 - 160 = 1040, so the samples at 1000 and 1039 go and those at 1040 and
    // 1100 stay.
    dropOldSamples(samples, 1200); // 1040 is exactly 160 ms old: kept
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples.front().timeMs, 1040);
    dropOldSamples(samples, 10000);
    EXPECT_TRUE(samples.empty());
}

TEST(MapInput, KineticPanFromTheLastSamples) {
    // A flick of 300 pixels to the right in 100 ms: 900 px/s, 1.2 s, 540 px.
    PanSamples flick{{{100, 200}, 5000}, {{250, 200}, 5050}, {{400, 200}, 5100}};
    // 300 px in 0.1 s is 3000 px/s, of which 0.3 is kept: 900 px/s. Slowing down at 750 px/s²
    // takes 900 / 750 = 1.2 s, and the way covered is half the speed times that, 0.5 * 900 * 1.2 =
    // 540 px.
    auto pan = kineticPan(flick, 5100);
    ASSERT_TRUE(pan);
    EXPECT_NEAR(pan->duration, 1.2, 1e-12);
    EXPECT_NEAR(pan->offset.x(), 540.0, 1e-9);
    EXPECT_NEAR(pan->offset.y(), 0.0, 1e-12);

    // Faster than the cap: shortened to 1400 px/s along the flick.
    PanSamples fast{{{0, 0}, 0}, {{3000, 4000}, 100}};
    // The way is 5000 px in 0.1 s, far above the cap even after scaling. At 1400 px/s the pan
    // lasts about 1.867 s and covers about 1306.7 px, split 0.6 to 0.8 by the 3-4-5 direction:
    // about 784 px across and 1045.3 px down.
    pan = kineticPan(fast, 100);
    ASSERT_TRUE(pan);
    const double duration = 1400.0 / 750.0;
    EXPECT_NEAR(pan->duration, duration, 1e-12);
    EXPECT_NEAR(pan->offset.x(), 0.6 * 1400 * 0.5 * duration, 1e-9);
    EXPECT_NEAR(pan->offset.y(), 0.8 * 1400 * 0.5 * duration, 1e-9);
}

// No time between samples would mean dividing by zero, and no distance leaves no direction to pan
// in. In the last case the newest sample is 200 ms old at release, beyond the 160 ms window.
TEST(MapInput, NoKineticPanWithoutRecentMovement) {
    struct Case {
        const char* what;
        PanSamples samples;
        qint64 now;
    } cases[] = {
        {"no samples", {}, 0},
        {"one sample", {{{0, 0}, 0}}, 0},
        {"no time between", {{{0, 0}, 10}, {{50, 0}, 10}}, 10},
        {"no distance", {{{7, 7}, 0}, {{7, 7}, 80}}, 80},
        {"release long after the last move", {{{0, 0}, 0}, {{300, 0}, 100}}, 300},
    };
    for (Case& c : cases) EXPECT_FALSE(kineticPan(c.samples, c.now)) << c.what;
}

// The scale is 2^(delta / 240): 120 gives about 1.414, and -1200 gives 0.03125. It must stay above
// zero for large negative deltas too, which is checked before the logarithm is taken.
TEST(MapInput, WheelNotchZoomsHalfALevelEitherWay) {
    struct Case {
        int delta;
        double zoomLevels;
    } cases[] = {{120, 0.5}, {-120, -0.5}, {240, 1.0}, {-240, -1.0}, {60, 0.25}, {-1200, -5.0}, {0, 0.0}};
    for (const Case& c : cases) {
        const double scale = wheelScale(c.delta);
        ASSERT_GT(scale, 0.0) << c.delta;
        EXPECT_NEAR(std::log2(scale), c.zoomLevels, 1e-9) << c.delta;
    }
}
