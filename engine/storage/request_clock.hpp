#pragma once

// The time source of the network side: the wall clock that expiry and retry
// times are measured against, and the single-shot timers that wait for them.
// The system clock with event-loop timers serves the engine; tests give a
// clock they move by hand.

#include "engine/base/export.hpp"
#include "engine/util/chrono.hpp"

#include <functional>
#include <memory>

namespace navgl {

class QOV_EXPORT RequestClock {
public:
    class QOV_EXPORT Timer {
    public:
        virtual ~Timer();
        // Fires once on the thread that made the timer, `delay` from now
        // (0 or more, never Duration::max()); replaces any earlier start.
        virtual void start(Duration delay, std::function<void()> callback) = 0;
        virtual void stop() = 0;
    };

    virtual ~RequestClock();
    virtual Timestamp now() const = 0;
    // A monotonic reading for measuring spans (the pace of a transfer):
    // only differences between two readings mean anything.
    virtual Duration monotonic() const = 0;
    virtual std::unique_ptr<Timer> makeTimer() = 0;

    // The system clock and timers on the calling thread's event loop.
    static std::shared_ptr<RequestClock> system();
};

} // namespace navgl
