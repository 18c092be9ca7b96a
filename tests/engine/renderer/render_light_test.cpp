// The renderer's light: defaults, transitions of each kind of value, zoom
// functions, and the light direction the extrusion programs read.

#include "engine/renderer/render_light.hpp"
#include "tests/engine/tiles/fake_tile.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace navgl;
using namespace std::chrono_literals;

namespace {

// Checks how RenderLight turns a light description into values for a given time and zoom. Most
// tests edit a default description, hand it to Changed, which makes it the new light at t0, and
// read the result through Changed::at(). That call evaluates first and then returns the evaluated
// light, so time and zoom are plain inputs and no test waits on a clock. Expected half-way values
// come from easedHalf. The last test leaves RenderLight out and passes an EvaluatedLight straight
// to lightPosition().
const TimePoint t0 = TimePoint() + 10s;

// Returned mutable so that a test can edit single properties; untouched ones keep their defaults.
// Moving it into Changed or `impl` ends the editing.
Mutable<style::Light::Impl> lightDescription() { return makeMutable<style::Light::Impl>(); }

PropertyEvaluationParameters evaluationAt(TimePoint now, float z = 0) {
    PropertyEvaluationParameters p;
    p.z = z;
    p.now = now;
    return p;
}

// A light whose description changed at t0 from the default to `after`.
struct Changed {
    // The order matters: the default light is evaluated a second before the change, then the
    // description is swapped, and only then does transition() start from t0 with the new
    // description in place. `defaults` plays the style-wide transition options.
    explicit Changed(Immutable<style::Light::Impl> after, style::TransitionOptions defaults = {})
        : light(lightDescription()) {
        light.evaluate(evaluationAt(t0 - 1s));
        light.impl = std::move(after);
        light.transition(TransitionParameters{t0, defaults});
    }
    // The reference shows the light's latest evaluation, so a test that compares two moments
    // should copy what it needs before calling again.
    const EvaluatedLight& at(TimePoint now, float z = 0) {
        light.evaluate(evaluationAt(now, z));
        return light.getEvaluated();
    }
    RenderLight light;
};

// The ease (0, 0), (0.25, 1) at 0.5: the curve parameter is sqrt(3) - 1 and
// the eased value (3 - 2s) s^2.
const float easedHalf = [] {
    // With those control points, time is 0.75 s^2 + 0.25 s^3. Setting it to 0.5 gives s^3 + 3 s^2
    // - 2 = 0, whose root between 0 and 1 is sqrt(3) - 1, about 0.732. The eased value is then
    // about 0.823, well past half.
    const double s = std::sqrt(3.0) - 1.0;
    return float((3.0 - 2.0 * s) * s * s);
}();

} // namespace

TEST(RenderLight, AStyleWithoutALightEvaluatesToTheDefaults) {
    RenderLight light(lightDescription());
    light.evaluate(evaluationAt(t0));
    const EvaluatedLight& e = light.getEvaluated();
    EXPECT_EQ(e.anchor, style::LightAnchorType::Viewport);
    EXPECT_FLOAT_EQ(e.position.radial, 1.15f);
    EXPECT_FLOAT_EQ(e.position.azimuthal, 210.0f);
    EXPECT_FLOAT_EQ(e.position.polar, 30.0f);
    // The Cartesian part follows from the spherical one with the azimuth turned by 90 degrees: x =
    // 1.15 cos(300) sin(30) = 0.2875, y = 1.15 sin(300) sin(30) = -0.498, z = 1.15 cos(30) =
    // 0.996.
    EXPECT_FLOAT_EQ(e.position.x, 0.28749993f);
    EXPECT_FLOAT_EQ(e.position.y, -0.49796462f);
    EXPECT_FLOAT_EQ(e.position.z, 0.99592918f);
    EXPECT_EQ(e.color, Color::white());
    EXPECT_FLOAT_EQ(e.intensity, 0.5f);
    EXPECT_FALSE(light.hasTransition());
}

TEST(RenderLight, WithoutTransitionOptionsANewLightAppliesInTheSameFrame) {
    auto after = lightDescription();
    after->Intensity.value = 1.0f;
    after->Color.value = Color{1, 0, 0, 1};
    after->Anchor.value = style::LightAnchorType::Map;
    Changed changed(std::move(after));
    // Evaluated at the very moment of the change: with no duration and no delay the new values
    // hold at once and nothing is left running.
    const EvaluatedLight& e = changed.at(t0);
    EXPECT_FLOAT_EQ(e.intensity, 1.0f);
    EXPECT_EQ(e.color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(e.anchor, style::LightAnchorType::Map);
    EXPECT_FALSE(changed.light.hasTransition());
}

TEST(RenderLight, IntensityEasesFromTheOldValueOverTheDurationAfterTheDelay) {
    struct Case {
        const char* name;
        style::TransitionOptions own;
        style::TransitionOptions styleWide;
        Duration elapsed;
        float expected;
        bool stillRunning;
    };
    // The default intensity 0.5 eases to 1, so half time gives 0.5 + 0.5 x 0.823, about 0.912.
    const float half = 0.5f + 0.5f * easedHalf;
    // Options list the duration, then the delay. The delay comes off the elapsed time first: (250
    // - 100) / 300 is half time again. A property's own duration or delay wins, and one it leaves
    // out comes from the style-wide options. At exactly 300 ms the transition already counts as
    // ended.
    const Case cases[] = {
        {"start", {300ms}, {}, 0ms, 0.5f, true},
        {"half time", {300ms}, {}, 150ms, half, true},
        {"end", {300ms}, {}, 300ms, 1.0f, false},
        {"after the end", {300ms}, {}, 2s, 1.0f, false},
        {"within the delay", {300ms, 100ms}, {}, 50ms, 0.5f, true},
        {"half time after the delay", {300ms, 100ms}, {}, 250ms, half, true},
        {"style-wide duration", {}, {300ms}, 150ms, half, true},
        {"own duration over the style-wide one", {300ms}, {1s}, 150ms, half, true},
        {"own delay with the style-wide duration", {std::nullopt, 100ms}, {300ms}, 250ms, half, true},
    };
    for (const Case& c : cases) {
        auto after = lightDescription();
        after->Intensity.value = 1.0f;
        after->Intensity.options = c.own;
        Changed changed(std::move(after), c.styleWide);
        EXPECT_NEAR(changed.at(t0 + c.elapsed).intensity, c.expected, 0.002f) << c.name;
        EXPECT_EQ(changed.light.hasTransition(), c.stillRunning) << c.name;
    }
}

TEST(RenderLight, TheAnchorKeepsTheOldValueUntilTheTransitionEnds) {
    auto after = lightDescription();
    after->Anchor.value = style::LightAnchorType::Map;
    after->Anchor.options = {300ms};
    Changed changed(std::move(after));
    EXPECT_EQ(changed.at(t0 + 150ms).anchor, style::LightAnchorType::Viewport);
    // An anchor has no values in between, so it switches in one step at the end, not half way.
    EXPECT_EQ(changed.at(t0 + 299ms).anchor, style::LightAnchorType::Viewport);
    EXPECT_EQ(changed.at(t0 + 300ms).anchor, style::LightAnchorType::Map);
}

TEST(RenderLight, APositionMovesThroughItsCartesianPart) {
    // The same position as the default light's, which is where the transition starts.
    const style::Position from(std::array<float, 3>{{1.15f, 210.0f, 30.0f}});
    const style::Position to(std::array<float, 3>{{1.0f, 90.0f, 60.0f}});
    auto after = lightDescription();
    after->Position.value = to;
    after->Position.options = {300ms};
    Changed changed(std::move(after));
    const style::Position mid = changed.at(t0 + 150ms).position;
    // While a position is moving only x, y and z are meaningful; the spherical fields read 0. Code
    // that runs during a transition must therefore use the Cartesian part.
    EXPECT_EQ(mid.radial, 0.0f);
    EXPECT_EQ(mid.azimuthal, 0.0f);
    EXPECT_EQ(mid.polar, 0.0f);
    // For x the target is cos(180) sin(60) = -0.866, so the half-time value is 0.2875 - 1.1535 x
    // 0.823, about -0.662.
    EXPECT_NEAR(mid.x, from.x + (to.x - from.x) * easedHalf, 1e-3);
    EXPECT_NEAR(mid.y, from.y + (to.y - from.y) * easedHalf, 1e-3);
    EXPECT_NEAR(mid.z, from.z + (to.z - from.z) * easedHalf, 1e-3);
    const style::Position end = changed.at(t0 + 300ms).position;
    // Once the transition ends the target itself is returned, with its spherical fields filled in
    // again.
    EXPECT_FLOAT_EQ(end.radial, 1.0f);
    EXPECT_FLOAT_EQ(end.x, to.x);
}

TEST(RenderLight, AChangeDuringATransitionStartsFromTheRunningValue) {
    auto first = lightDescription();
    first->Intensity.value = 1.0f;
    first->Intensity.options = {300ms};
    Changed changed(std::move(first));
    auto second = lightDescription();
    second->Intensity.value = 0.0f;
    second->Intensity.options = {300ms};
    changed.light.impl = std::move(second);
    // Starts while the first transition is at half time, near 0.912. The second has its own 300
    // ms, so it runs until t0 + 450 ms, by which time the first, due at t0 + 300 ms, has ended
    // too.
    changed.light.transition(TransitionParameters{t0 + 150ms, {}});
    // At the start of the second transition the value is still the first's
    // half-way value; once both have ended only the last value is left.
    EXPECT_NEAR(changed.at(t0 + 150ms).intensity, 0.5f + 0.5f * easedHalf, 0.002f);
    EXPECT_TRUE(changed.light.hasTransition());
    EXPECT_FLOAT_EQ(changed.at(t0 + 450ms).intensity, 0.0f);
    EXPECT_FALSE(changed.light.hasTransition());
}

TEST(RenderLight, ZoomFunctions) {
    auto after = lightDescription();
    after->Intensity.value = style::PropertyValue<float>(style::CameraFunction<float>(
        style::ExponentialStops<float>({{0.0f, 0.2f}, {10.0f, 0.8f}}, 1.0f)));
    // Interval stops do not blend: a stop's value holds until the next stop is reached.
    after->Anchor.value = style::PropertyValue<style::LightAnchorType>(style::CameraFunction<style::LightAnchorType>(
        style::IntervalStops<style::LightAnchorType>(
            {{5.0f, style::LightAnchorType::Map}, {10.0f, style::LightAnchorType::Viewport}})));
    Changed changed(std::move(after));
    struct Case {
        float zoom;
        float intensity;
        style::LightAnchorType anchor;
    };
    // Intensity is linear at 0.06 a zoom level, so zoom 9.9 gives 0.2 + 0.594 = 0.794, and it
    // stays at the end values outside 0..10. The anchor still reads Map at 9.9, as its next stop
    // is at 10.
    const Case cases[] = {
        {-1.0f, 0.2f, style::LightAnchorType::Map},      // below all stops: the first
        {5.0f, 0.5f, style::LightAnchorType::Map},       // between stops, at a stop
        {9.9f, 0.794f, style::LightAnchorType::Map},     // just below the next interval stop
        {12.0f, 0.8f, style::LightAnchorType::Viewport}, // above all stops: the last
    };
    for (const Case& c : cases) {
        // The time stays at t0 and the change had no duration, so only the zoom can alter the
        // result.
        const EvaluatedLight& e = changed.at(t0, c.zoom);
        EXPECT_NEAR(e.intensity, c.intensity, 1e-4) << c.zoom;
        EXPECT_EQ(e.anchor, c.anchor) << c.zoom;
    }
}

TEST(RenderLight, TheViewportAnchoredLightTurnsWithTheMap) {
    EvaluatedLight light;
    light.position = style::Position(std::array<float, 3>{{1.0f, 0.0f, 90.0f}}); // (0, 1, 0) up to rounding
    // Keeps the position as computed, so the expected values carry the same rounding as the input.
    const std::array<float, 3> p = {{light.position.x, light.position.y, light.position.z}};
    struct Case {
        style::LightAnchorType anchor;
        double bearing; // degrees
        std::array<float, 3> expected;
    };
    // The camera angle is minus the bearing; the light turns by minus the angle.
    const Case cases[] = {
        {style::LightAnchorType::Map, 0, p},
        {style::LightAnchorType::Map, 90, p},
        {style::LightAnchorType::Viewport, 0, p},
        {style::LightAnchorType::Viewport, 90, {{-p[1], p[0], p[2]}}},
        {style::LightAnchorType::Viewport, 180, {{-p[0], -p[1], p[2]}}},
    };
    for (const Case& c : cases) {
        light.anchor = c.anchor;
        const TransformState state = test::cameraAt({256, 256}, 0, 0, 2, c.bearing);
        const std::array<float, 3> got = lightPosition(light, state);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-5) << c.bearing << " axis " << i;
    }
}
