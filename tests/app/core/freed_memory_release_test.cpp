#include "app/core/freed_memory_release.hpp"

#include "engine/util/freed_memory.hpp"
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

// A request is served only once the map has drawn a whole frame after it
// and rested: until then nothing can have been freed.
TEST_F(FreedMemoryReleaseTest, WaitsForAWholeFrameAfterTheRequest) {
    FreedMemoryRelease release(FreedMemoryRelease::Timing{20, kNever});
    qovtest::SignalCounter released(&release, &FreedMemoryRelease::released);
    release.frameDrawn(); // before any request: asks nothing
    release.requestSoon();
    qovtest::runFor(200);
    EXPECT_EQ(released.count(), 0);
    EXPECT_TRUE(release.busy());
    release.frameDrawn();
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
        release.frameDrawn();
    }
    ASSERT_TRUE(released.wait());
    qovtest::runFor(200);
    EXPECT_EQ(release.releases(), 1);
    EXPECT_FALSE(release.busy());
}

// While the map keeps drawing (a live position), a Clear or a style change
// is served all the same; a moved camera waits for the map to rest.
TEST_F(FreedMemoryReleaseTest, AClearIsServedWhileTheMapKeepsDrawing) {
    struct Case {
        const char* what;
        bool soon;
    };
    for (const Case& c : {Case{"camera moved", false}, Case{"clear", true}}) {
        SCOPED_TRACE(c.what);
        FreedMemoryRelease release(FreedMemoryRelease::Timing{kNever, 20});
        qovtest::SignalCounter released(&release, &FreedMemoryRelease::released);
        if (c.soon) release.requestSoon();
        else release.requestWhenIdle();
        release.frameDrawn();
        if (c.soon) {
            ASSERT_TRUE(released.wait());
            EXPECT_FALSE(release.busy());
        } else {
            qovtest::runFor(200);
            EXPECT_EQ(released.count(), 0);
            EXPECT_TRUE(release.busy());
        }
    }
}

// A request that comes after the last whole frame is not served by the
// first frame's deadline: what it frees goes with the next frame.
TEST_F(FreedMemoryReleaseTest, ARequestAfterTheLastFrameWaitsForTheNext) {
    FreedMemoryRelease release(FreedMemoryRelease::Timing{kNever, 20});
    qovtest::SignalCounter released(&release, &FreedMemoryRelease::released);
    release.requestSoon();
    release.frameDrawn();
    release.requestSoon();
    qovtest::runFor(200);
    EXPECT_EQ(released.count(), 0);
    release.frameDrawn();
    ASSERT_TRUE(released.wait());
    EXPECT_EQ(release.releases(), 1);
}
