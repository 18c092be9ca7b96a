#pragma once

// A request clock that tests move by hand: timers fire only inside
// advance(), in the order they fall due, and every start is recorded.

#include "engine/storage/request_clock.hpp"

#include <algorithm>
#include <memory>
#include <vector>

namespace navgl {
namespace test {

class ManualClock final : public RequestClock {
public:
    explicit ManualClock(Timestamp start_ = util::now()) : start(start_) {}

    Timestamp now() const override { return start + std::chrono::duration_cast<Seconds>(elapsed); }
    Duration monotonic() const override { return elapsed; }

    std::unique_ptr<Timer> makeTimer() override { return std::make_unique<ManualTimer>(*this); }

    // Moves the clock and fires every timer that falls due on the way.
    void advance(Duration d) {
        const Duration target = elapsed + d;
        while (true) {
            ManualTimer* next = nullptr;
            for (auto* t : timers) {
                if (t->armed && t->due <= target && (!next || t->due < next->due)) next = t;
            }
            if (!next) break;
            elapsed = std::max(elapsed, next->due);
            next->armed = false;
            auto cb = next->callback;
            cb();
        }
        elapsed = target;
    }

    // Delays of every start, in order.
    std::vector<Duration> starts;
    std::size_t armedCount() const {
        return std::size_t(std::count_if(timers.begin(), timers.end(), [](ManualTimer* t) { return t->armed; }));
    }
    Duration lastDelay() const { return starts.empty() ? Duration::min() : starts.back(); }
    // How many times any timer was started.
    std::size_t startCount() const { return starts.size(); }

private:
    struct ManualTimer final : Timer {
        explicit ManualTimer(ManualClock& c) : clock(c) { clock.timers.push_back(this); }
        ~ManualTimer() override { clock.timers.erase(std::find(clock.timers.begin(), clock.timers.end(), this)); }
        void start(Duration delay, std::function<void()> cb) override {
            clock.starts.push_back(delay);
            due = clock.elapsed + delay;
            callback = std::move(cb);
            armed = true;
        }
        void stop() override { armed = false; }
        ManualClock& clock;
        bool armed = false;
        Duration due{};
        std::function<void()> callback;
    };

    Timestamp start;
    Duration elapsed{};
    std::vector<ManualTimer*> timers;
};

} // namespace test
} // namespace navgl
