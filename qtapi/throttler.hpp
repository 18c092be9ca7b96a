#pragma once

// Runs one stored function at most once per interval however often it is
// asked to. A request inside the interval becomes one run at its end, and
// further requests until then join that run. When a run itself took at least
// the interval, the next request runs from the next pass of the event loop
// instead of inside the caller, so slow redraws do not starve the loop.
//
// GUI thread only: the thread whose event loop drives the timer.

#include "engine/base/export.hpp"
#include "engine/util/timer.hpp"

#include <cstdint>
#include <functional>

namespace navgl {
namespace util {

class QOV_EXPORT Throttler {
public:
    Throttler(int64_t intervalNanoseconds, std::function<void()> function, bool neverDefer = false);

    // Runs now, or arms the timer for the end of the interval.
    void invoke();
    // Drops an armed run; the last run's start is kept.
    void cancel();

private:
    void run();
    static int64_t now();

    const int64_t interval;
    std::function<void()> function;
    Timer timer;
    bool pending = false;
    int64_t lastRunStart;
    bool deferNext = false;
    const bool neverDefer;
};

} // namespace util
} // namespace navgl
