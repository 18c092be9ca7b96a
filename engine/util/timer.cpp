#include "engine/util/timer.hpp"

#include "engine/util/work_task.hpp"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace navgl {
namespace util {

namespace {

// Whole milliseconds for the event loop's timer: negative becomes 0, more
// than it can hold becomes the largest count it can.
int toTimerMilliseconds(Duration d) {
    if (d.count() <= 0) {
        return 0;
    }
    const int64_t ms = d.count() / 1000000;
    return int(std::min<int64_t>(ms, std::numeric_limits<int>::max()));
}

} // namespace

class Timer::Impl : public QObject {
public:
    Impl() {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, this, [this] { timerFired(); });
    }

    void start(Duration timeout, Duration repeat_, std::function<void()>&& callback_) {
        repeat = (repeat_ == Duration::max()) ? 0 : toTimerMilliseconds(repeat_);
        callback = std::move(callback_);
        timer.stop();
        if (timeout == Duration::max()) {
            return; // never: stays unarmed
        }
        timer.setSingleShot(true);
        timer.start(toTimerMilliseconds(timeout));
    }

    void stop() { timer.stop(); }

private:
    void timerFired() {
        if (repeat != 0) {
            timer.setSingleShot(false);
            timer.start(int(repeat));
        }
        // The callback may restart or destroy this timer: run a copy.
        std::function<void()> fn = callback;
        try {
            if (fn) {
                fn();
            }
        } catch (...) {
            actor::reportUncaughtException("timer callback");
        }
    }

    int64_t repeat = 0;
    std::function<void()> callback;
    QTimer timer;
};

Timer::Timer() : impl(std::make_unique<Impl>()) {}

Timer::~Timer() = default;

void Timer::start(Duration timeout, Duration repeat, std::function<void()>&& callback) {
    impl->start(timeout, repeat, std::move(callback));
}

void Timer::stop() {
    impl->stop();
}

} // namespace util
} // namespace navgl
