// Label fade opacities per zoom tenth: first record, fades in both
// directions, still mode, bounded indices, the first entry of the hidden
// rest, animation window and texture uploads on the recording fake GL.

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
    // An empty range, where `from` is above `to`, succeeds. The bounds test relies on this for (0,
    // -1) and (256, 255).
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
    // Zoom 5.25 falls in tenth 52. The first record has nothing to fade from, so it sets the
    // entries at once despite the duration passed.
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
    // The fade counts from the record that first sees the new zoom, not from the record before it;
    // the second in between does not advance it.
    h.record(t0 + 1s, 6.0f, fade);
    EXPECT_TRUE(entries(h, 0, 50, 255));
    EXPECT_TRUE(entries(h, 51, 60, 0)) << "restarted from 0";
    h.record(t0 + 1s + 150ms, 6.0f, fade);
    // Half of the 300 ms gives 255 * 0.5 = 127.5, cut down to 127.
    EXPECT_TRUE(entries(h, 51, 60, 127));
    EXPECT_TRUE(entries(h, 61, 255, 0));
    h.record(t0 + 1s + 300ms, 6.0f, fade);
    EXPECT_TRUE(entries(h, 51, 60, 255));
    // Without a limit the step would be about 85 million, far beyond the 255 an entry may reach.
    h.record(t0 + 100000s, 6.0f, fade);
    EXPECT_TRUE(entries(h, 0, 60, 255)) << "a fade long over neither overflows nor wraps";
    EXPECT_TRUE(entries(h, 61, 255, 0));
}

TEST(FrameHistory, ZoomingOutFadesFromTheCurrentOpacity) {
    FrameHistory h;
    h.record(t0, 5.0f, fade);
    h.record(t0 + 1s, 6.0f, fade);
    h.record(t0 + 1s + 150ms, 6.0f, fade); // entries 51..60 at 127
    // Same instant as the record before, so no time has passed and turning round must not make the
    // opacity jump.
    h.record(t0 + 1s + 150ms, 5.0f, fade);
    EXPECT_TRUE(entries(h, 51, 60, 127)) << "restart from where they were";
    // 75 ms after the turn the step is 255 * 0.25 = 63.75, cut to 63.
    h.record(t0 + 1s + 225ms, 5.0f, fade);
    EXPECT_TRUE(entries(h, 51, 60, 64)); // 127 - 63
    // The full 300 ms step of 255 exceeds the 127 left, so the result has to stop at 0.
    h.record(t0 + 1s + 450ms, 5.0f, fade);
    EXPECT_TRUE(entries(h, 51, 60, 0));
    EXPECT_TRUE(entries(h, 0, 50, 255));
}

TEST(FrameHistory, StillModeSetsEveryEntryAtOnce) {
    FrameHistory h;
    const float zooms[] = {3.0f, 12.7f, 0.0f, 22.0f};
    for (float zoom : zooms) {
        // The time never advances: with a zero duration each record must settle the whole table by
        // itself, both upwards and downwards.
        h.record(t0, zoom, Duration::zero());
        // Multiplying as double matters: 12.7f is slightly below 12.7 and gives entry 126, while a
        // float product would round up to 127.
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
        // Shows entries 0 to 40 first, so the cases with -1 prove that entries are switched off
        // and not merely left untouched.
        h.record(t0, 4.0f, Duration::zero());
        h.record(t0 + 1s, c.zoom, Duration::zero());
        EXPECT_TRUE(entries(h, 0, c.lastShown, 255)) << c.zoom;
        EXPECT_TRUE(entries(h, c.lastShown + 1, 255, 0)) << c.zoom;
        EXPECT_EQ(h.isVisible(c.zoom), c.lastShown >= 0) << c.zoom;
    }
}

// The symbols from this entry up are not drawn at all: it lies above every
// entry still fading in or out, whichever way the camera went.
TEST(FrameHistory, TheHiddenRestStartsAboveEveryEntryNotYetZero) {
    struct Step {
        Duration at;
        float zoom;
        // 256, one past the last entry, means that nothing is hidden.
        int firstHidden;
        const char* what;
    };
    // The steps share one history and build on each other, so their order matters. Entries 51 and
    // 52 were fully shown by the first record and fade out from 255, while 53 to 60 start from
    // 127.
    const Step steps[] = {
        {0ms, 5.25f, 53, "first record: entries 0 to 52 shown"},
        {1s, 6.0f, 53, "zoomed in: 53 to 60 start their fade from 0"},
        {1s + 150ms, 6.0f, 61, "half-way in"},
        {1s + 150ms, 5.0f, 61, "zoomed out: 51 to 60 fade out from half-way"},
        {1s + 225ms, 5.0f, 61, "still fading out"},
        {1s + 450ms, 5.0f, 51, "faded out"},
        {2s, 30.0f, 51, "zoomed in beyond the table: the new entries start at 0"},
        {3s, 30.0f, 256, "all shown"},
        {4s, std::numeric_limits<float>::quiet_NaN(), 256, "no zoom: everything fades out"},
        {5s, std::numeric_limits<float>::quiet_NaN(), 0, "nothing left"},
    };
    FrameHistory h;
    for (const Step& step : steps) {
        h.record(t0 + step.at, step.zoom, fade);
        EXPECT_EQ(h.firstHiddenEntry(), step.firstHidden) << step.what;
        // The two checks pin the boundary from both sides. Each is skipped where it would have no
        // entry to read: 256 has none from it up, 0 has none below.
        if (step.firstHidden < 256) { EXPECT_TRUE(entries(h, step.firstHidden, 255, 0)) << step.what; }
        if (step.firstHidden > 0) { EXPECT_NE(h.opacity(step.firstHidden - 1), 0) << step.what; }
    }
}

TEST(FrameHistory, VisibleReadsTheEntryOfTheZoomTenth) {
    FrameHistory h;
    h.record(t0, 5.37f, Duration::zero());
    EXPECT_TRUE(h.isVisible(5.37f));  // entry 53
    // Recording 5.37 shows entries up to 53, and 5.3 reads that same entry.
    EXPECT_TRUE(h.isVisible(5.3f));
    EXPECT_FALSE(h.isVisible(5.4f));  // entry 54
}

TEST(FrameHistory, NeedsAnimationOnlyAfterAChangeOfZoomTenth) {
    FrameHistory h;
    h.record(t0, 5.0f, fade);
    h.record(t0 + 1s, 6.0f, fade);
    EXPECT_TRUE(h.needsAnimation(fade));
    // 6.01 and 6.05 both stay in tenth 60, so neither restarts the window that opened at 1 s. It
    // is still open after 299 ms and closed at exactly 300.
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
    // Drops the calls logged so far; otherwise the texture made by the first upload would fail the
    // last check.
    calls();
    h.record(t0 + 16ms, 5.0f, fade); // nothing changes
    h.upload(*context, 0);
    EXPECT_TRUE(qovtest::fakeGl().callsNamed("glTexImage2D").empty());
    // A zero duration changes entries 51 to 60 at once. With a fade this record would leave them
    // at 0, and there would be no new opacities to send.
    h.record(t0 + 1s, 6.0f, Duration::zero());
    EXPECT_TRUE(h.isDirty());
    h.upload(*context, 0);
    const auto uploads = qovtest::fakeGl().callsNamed("glTexImage2D");
    // Stops here when the count is wrong, since the next check reads the first element.
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].find("0x1906"), std::string::npos) << uploads[0];
    EXPECT_TRUE(qovtest::fakeGl().callsNamed("glGenTextures").empty());
}
