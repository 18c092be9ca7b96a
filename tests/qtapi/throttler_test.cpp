// The update throttle on the Qt event loop.

#include "qtapi/throttler.hpp"
#include "tests/support/wait.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

using navgl::util::Throttler;

namespace {

constexpr int64_t ms = 1000000;

using qovtest::runFor;
using qovtest::waitFor;

TEST(Throttler, BurstsRunOnceAtTheStartAndOnceAtTheEnd) {
    int runs = 0;
    Throttler throttle(100 * ms, [&] { ++runs; });
    throttle.invoke();
    EXPECT_EQ(runs, 1) << "the first request runs at once";
    for (int i = 0; i < 5; ++i) throttle.invoke();
    EXPECT_EQ(runs, 1) << "requests inside the interval wait";
    QElapsedTimer clock;
    clock.start();
    waitFor([&] { return runs == 2; });
    EXPECT_EQ(runs, 2) << "one run for the whole burst";
    EXPECT_GE(clock.elapsed(), 80);
    runFor(250); // nothing may run within the period
    EXPECT_EQ(runs, 2) << "no further run without a request";

    runFor(120); // the interval itself: more than one after the last run
    throttle.invoke();
    EXPECT_EQ(runs, 3) << "a request after the interval runs at once";
}

TEST(Throttler, SlowRunsYieldToTheEventLoop) {
    int runs = 0;
    Throttler throttle(20 * ms, [&] {
        ++runs;
        QThread::msleep(30); // paced: a run slower than the interval
    });
    throttle.invoke();
    ASSERT_EQ(runs, 1);
    runFor(30); // past the interval, which the slow run outlasted
    throttle.invoke();
    EXPECT_EQ(runs, 1) << "after a slow run the next request waits for the event loop";
    QCoreApplication::processEvents();
    waitFor([&] { return runs == 2; }, 200);
    EXPECT_EQ(runs, 2);

    int quickRuns = 0;
    Throttler neverDefer(20 * ms, [&] {
        ++quickRuns;
        QThread::msleep(30); // paced: a run slower than the interval
    }, true);
    neverDefer.invoke();
    neverDefer.invoke();
    EXPECT_EQ(quickRuns, 2) << "with neverDefer a slow run does not delay the next request";
}

TEST(Throttler, CancelDropsTheArmedRun) {
    int runs = 0;
    Throttler throttle(50 * ms, [&] { ++runs; });
    throttle.invoke();
    throttle.invoke();
    throttle.cancel();
    runFor(120); // nothing may run after the cancel within the period
    EXPECT_EQ(runs, 1) << "the cancelled run never happens";
    throttle.invoke();
    EXPECT_EQ(runs, 2) << "the interval has passed since the last start: runs at once";
}

TEST(Throttler, AFailingDeferredRunIsReportedAndTheThrottleGoesOn) {
    int runs = 0;
    Throttler throttle(10 * ms, [&] {
        if (++runs == 2) throw std::runtime_error("redraw failed");
    });
    throttle.invoke();
    throttle.invoke(); // deferred; throws from the timer
    waitFor([&] { return runs == 2; });
    ASSERT_EQ(runs, 2);
    runFor(20); // the interval since the failed run
    throttle.invoke();
    waitFor([&] { return runs == 3; });
    EXPECT_EQ(runs, 3);
}

} // namespace
