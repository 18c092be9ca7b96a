#include "qtapi/throttler.hpp"

#include <QDebug>

#include <chrono>
#include <exception>
#include <limits>

namespace navgl {
namespace util {

namespace {
constexpr int64_t neverRun = std::numeric_limits<int64_t>::min();
}

Throttler::Throttler(int64_t intervalNanoseconds, std::function<void()> function_, bool neverDefer_)
    : interval(intervalNanoseconds), function(std::move(function_)), lastRunStart(neverRun),
      neverDefer(neverDefer_) {}

int64_t Throttler::now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Throttler::invoke() {
    if (pending) return;
    const int64_t remaining = lastRunStart == neverRun ? 0 : lastRunStart + interval - now();
    if (remaining > 0 || deferNext) {
        deferNext = false;
        pending = true;
        const int64_t delay = remaining > 0 ? remaining : 0;
        timer.start(std::chrono::nanoseconds(delay), Duration::zero(), [this] {
            pending = false;
            // The timer's callback is the boundary to the event loop: a
            // failing redraw is reported and the loop goes on.
            try {
                run();
            } catch (const std::exception& e) {
                qWarning() << "Throttled update failed:" << e.what();
            } catch (...) {
                qWarning() << "Throttled update failed: unknown error";
            }
        });
        return;
    }
    run();
}

void Throttler::run() {
    lastRunStart = now();
    function();
    const int64_t took = now() - lastRunStart;
    if (took >= interval && !neverDefer) deferNext = true;
}

void Throttler::cancel() {
    timer.stop();
    pending = false;
    deferNext = false;
}

} // namespace util
} // namespace navgl
