// Label fade opacities per zoom tenth: first record, fades in both
// directions, still mode, bounded indices, animation window and texture
// uploads on the recording fake GL.

#include "engine/renderer/frame_history.hpp"
#include "tests/engine/gl/fake_context_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace navgl;
using namespace std::chrono_literals;

namespace {

const Duration fade = 300ms;
const TimePoint t0 = TimePoint(10s);

// Opacities of the entries [from, to] all equal `value`.
::testing::AssertionResult entries(const FrameHistory& h, int from, int to, int value) {
    for (int z = from; z <= to; ++z) {
        if (h.opacity(z) != value) {
            return ::testing::AssertionFailure() << "entry " << z << " is " << int(h.opacity(z)) << ", not " << value;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(FrameHistory, FirstRecordShowsEverythingAtOrBelowTheZoom) {
    FrameHistory h;
    h.record(t0, 5.25f, fade);
    EXPECT_TRUE(entries(h, 0, 52, 255));
    EXPECT_TRUE(entries(h, 53, 255, 0));
    // The same frame again keeps them, also entry 0.
    h.record(t0 + 16ms, 5.25f, fade);
    EXPECT_TRUE(entries(h, 0, 52, 255));
    EXPECT_TRUE(entries(h, 53, 255, 0));
}

TEST(FrameHistory, ZoomingInFadesTheNewEntriesInOverTheDuration) {
    FrameHistory h;
    h.record(t0, 5.0f, fade);
    h.record(t0 + 1s, 6.0f, fade);
    EXPECT_TRUE(entries(h, 0, 50, 255));
    EXPECT_TRUE(entries(h, 51, 60, 0)) << "restarted from 0";
    h.record(t0 + 1s + 150ms, 6.0f, fade);
    EXPECT_TRUE(entries(h, 51, 60, 127));
    EXPECT_TRUE(entries(h, 61, 255, 0));
    h.record(t0 + 1s + 300ms, 6.0f, fade);
    EXPECT_TRUE(entries(h, 51, 60, 255));
    h.record(t0 + 100000s, 6.0f, fade);
    EXPECT_TRUE(entries(h, 0, 60, 255)) << "a fade long over neither overflows nor wraps";
    EXPECT_TRUE(entries(h, 61, 255, 0));
}

TEST(FrameHistory, ZoomingOutFadesFromTheCurrentOpacity) {
    FrameHistory h;
    h.record(t0, 5.0f, fade);
    h.record(t0 + 1s, 6.0f, fade);
    h.record(t0 + 1s + 150ms, 6.0f, fade); // entries 51..60 at 127
    h.record(t0 + 1s + 150ms, 5.0f, fade);
    EXPECT_TRUE(entries(h, 51, 60, 127)) << "restart from where they were";
    h.record(t0 + 1s + 225ms, 5.0f, fade);
    EXPECT_TRUE(entries(h, 51, 60, 64)); // 127 - 63
    h.record(t0 + 1s + 450ms, 5.0f, fade);
    EXPECT_TRUE(entries(h, 51, 60, 0));
    EXPECT_TRUE(entries(h, 0, 50, 255));
}

TEST(FrameHistory, StillModeSetsEveryEntryAtOnce) {
    FrameHistory h;
    const float zooms[] = {3.0f, 12.7f, 0.0f, 22.0f};
    for (float zoom : zooms) {
        h.record(t0, zoom, Duration::zero());
        const int i = int(std::floor(double(zoom) * 10.0));
        EXPECT_TRUE(entries(h, 0, i, 255)) << zoom;
        EXPECT_TRUE(entries(h, i + 1, 255, 0)) << zoom;
    }
}

TEST(FrameHistory, IndicesStayWithinTheTable) {
    struct Case {
        float zoom;
        int lastShown; // -1: none
    };
    const Case cases[] = {
        {-3.0f, -1}, {std::numeric_limits<float>::quiet_NaN(), -1}, {25.5f, 255}, {26.0f, 255}, {1e30f, 255},
        {std::numeric_limits<float>::infinity(), 255}, {-std::numeric_limits<float>::infinity(), -1},
    };
    for (const Case& c : cases) {
        FrameHistory h;
        h.record(t0, 4.0f, Duration::zero());
        h.record(t0 + 1s, c.zoom, Duration::zero());
        EXPECT_TRUE(entries(h, 0, c.lastShown, 255)) << c.zoom;
        EXPECT_TRUE(entries(h, c.lastShown + 1, 255, 0)) << c.zoom;
        EXPECT_EQ(h.isVisible(c.zoom), c.lastShown >= 0) << c.zoom;
    }
}

TEST(FrameHistory, VisibleReadsTheEntryOfTheZoomTenth) {
    FrameHistory h;
    h.record(t0, 5.37f, Duration::zero());
    EXPECT_TRUE(h.isVisible(5.37f));  // entry 53
    EXPECT_TRUE(h.isVisible(5.3f));
    EXPECT_FALSE(h.isVisible(5.4f));  // entry 54
}

TEST(FrameHistory, NeedsAnimationOnlyAfterAChangeOfZoomTenth) {
    FrameHistory h;
    h.record(t0, 5.0f, fade);
    h.record(t0 + 1s, 6.0f, fade);
    EXPECT_TRUE(h.needsAnimation(fade));
    h.record(t0 + 1s + 299ms, 6.01f, fade);
    EXPECT_TRUE(h.needsAnimation(fade));
    h.record(t0 + 1s + 300ms, 6.05f, fade); // same tenth
    EXPECT_FALSE(h.needsAnimation(fade));
}

class FrameHistoryUpload : public qovtest::FakeContextTest {};

TEST_F(FrameHistoryUpload, CreatesOnceAndUploadsOnlyChanges) {
    FrameHistory h;
    h.record(t0, 5.0f, fade);
    calls();
    h.upload(*context, 0);
    EXPECT_EQ(qovtest::fakeGl().callsNamed("glGenTextures").size(), 1u);
    EXPECT_FALSE(h.isDirty());
    calls();
    h.record(t0 + 16ms, 5.0f, fade); // nothing changes
    h.upload(*context, 0);
    EXPECT_TRUE(qovtest::fakeGl().callsNamed("glTexImage2D").empty());
    h.record(t0 + 1s, 6.0f, Duration::zero());
    EXPECT_TRUE(h.isDirty());
    h.upload(*context, 0);
    const auto uploads = qovtest::fakeGl().callsNamed("glTexImage2D");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].find("0x1906"), std::string::npos) << uploads[0];
    EXPECT_TRUE(qovtest::fakeGl().callsNamed("glGenTextures").empty());
}
