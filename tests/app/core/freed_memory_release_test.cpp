#include "app/core/freed_memory_release.hpp"

#include "engine/base/freed_memory.hpp"
#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

using qov::FreedMemoryRelease;

namespace {

// A period that no wait of these tests reaches.
constexpr int kNever = 600000;

class FreedMemoryReleaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!navgl::canGiveFreedMemoryBack()) GTEST_SKIP() << "this allocator keeps what it is given back";
    }
};

} // namespace

// A request is served once the map has rested: with no frame to draw (the
// camera put back where it was), too.
TEST_F(FreedMemoryReleaseTest, ARequestIsServedOnceTheMapRests) {
    FreedMemoryRelease release(FreedMemoryRelease::Timing{20, kNever});
    qovtest::SignalCounter released(&release, &FreedMemoryRelease::released);
    release.frameDrawn(true); // before any request: asks nothing
    release.requestWhenIdle();
    EXPECT_TRUE(release.busy());
    ASSERT_TRUE(released.wait());
    EXPECT_EQ(release.releases(), 1);
    EXPECT_FALSE(release.busy());
}

// Panning asks at every step and draws frame after frame: one release
// once it stops, not one a frame.
TEST_F(FreedMemoryReleaseTest, ABurstOfRequestsAndFramesIsServedOnce) {
    FreedMemoryRelease release(FreedMemoryRelease::Timing{20, kNever});
    qovtest::SignalCounter released(&release, &FreedMemoryRelease::released);
    for (int step = 0; step < 200; ++step) {
        release.requestWhenIdle();
        release.frameDrawn(step % 2 == 0);
    }
    ASSERT_TRUE(released.wait());
    qovtest::runFor(200);
    EXPECT_EQ(release.releases(), 1);
    EXPECT_FALSE(release.busy());
}

// While the map keeps drawing (a live position), a Clear or a style change
// is served a while after the first whole frame drawn after it; frames
// still loading tiles start no such wait, and a moved camera waits for the
// map to rest.
TEST_F(FreedMemoryReleaseTest, AClearIsServedAfterAWholeFrameWhileTheMapKeepsDrawing) {
    struct Case {
        const char* what;
        bool soon;
        bool wholeFrame;
        bool served;
    };
    for (const Case& c : {Case{"clear, whole frame", true, true, true}, Case{"clear, tiles loading", true, false, false},
                          Case{"camera moved, whole frame", false, true, false}}) {
        SCOPED_TRACE(c.what);
        FreedMemoryRelease release(FreedMemoryRelease::Timing{kNever, 20});
        qovtest::SignalCounter released(&release, &FreedMemoryRelease::released);
        if (c.soon) release.requestSoon();
        else release.requestWhenIdle();
        release.frameDrawn(c.wholeFrame);
        if (c.served) {
            ASSERT_TRUE(released.wait());
            EXPECT_TRUE(qovtest::waitFor([&] { return !release.busy(); }));
        } else {
            qovtest::runFor(200);
            EXPECT_EQ(released.count(), 0);
            EXPECT_TRUE(release.busy());
        }
    }
}

// A request that comes after the last whole frame is not served by that
// frame's wait: what it frees goes with the next frame.
TEST_F(FreedMemoryReleaseTest, ARequestAfterTheLastWholeFrameWaitsForTheNext) {
    FreedMemoryRelease release(FreedMemoryRelease::Timing{kNever, 20});
    qovtest::SignalCounter released(&release, &FreedMemoryRelease::released);
    release.requestSoon();
    release.frameDrawn(true);
    release.requestSoon();
    qovtest::runFor(200);
    EXPECT_EQ(released.count(), 0);
    release.frameDrawn(true);
    EXPECT_TRUE(released.wait());
}

// What the map's threads let go only after a Clear's release is taken by
// one more release a while after it; then nothing is asked any more.
TEST_F(FreedMemoryReleaseTest, AClearsReleaseIsFollowedByOneMore) {
    FreedMemoryRelease release(FreedMemoryRelease::Timing{20, 20});
    qovtest::SignalCounter released(&release, &FreedMemoryRelease::released);
    release.requestSoon();
    release.frameDrawn(true);
    ASSERT_TRUE(released.wait(2));
    EXPECT_TRUE(qovtest::waitFor([&] { return !release.busy(); }));
    qovtest::runFor(200);
    EXPECT_EQ(released.count(), 2);
    EXPECT_FALSE(release.busy());
}
