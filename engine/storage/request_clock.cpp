/*
 * Backs the clock interface with system time and event-loop timers; one stateless clock is shared
 * by all callers, while each timer belongs to whoever asked for it.
 */
#include "engine/storage/request_clock.hpp"

#include "engine/util/timer.hpp"

namespace navgl {

RequestClock::Timer::~Timer() = default;
RequestClock::~RequestClock() = default;

namespace {

class SystemTimer final : public RequestClock::Timer {
public:
    void start(Duration delay, std::function<void()> callback) override {
        // The zero is the repeat interval, which makes the timer fire once.
        timer.start(delay, Duration::zero(), std::move(callback));
    }
    void stop() override { timer.stop(); }

private:
    util::Timer timer;
};

class SystemClock final : public RequestClock {
public:
    Timestamp now() const override { return util::now(); }
    Duration monotonic() const override { return Clock::now().time_since_epoch(); }
    std::unique_ptr<Timer> makeTimer() override { return std::make_unique<SystemTimer>(); }
};

} // namespace

std::shared_ptr<RequestClock> RequestClock::system() {
    // Initialised once, even if several threads make the first call together.
    static const std::shared_ptr<RequestClock> clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace navgl
