/*
 * Merges wake-ups with an atomic flag: the first send posts a queued Qt call to the thread the
 * object lives in, and later ones do nothing until that call begins.
 */
#include "engine/util/async_task.hpp"

#include "engine/util/work_task.hpp"

#include <QMetaObject>
#include <QObject>

#include <atomic>

namespace navgl {
namespace util {

class AsyncTask::Impl : public QObject {
public:
    explicit Impl(std::function<void()>&& fn) : task(std::move(fn)) {}

    void send() {
        if (!queued.test_and_set(std::memory_order_acq_rel)) {
            // Posted into this object's thread; dropped if the object goes first.
            QMetaObject::invokeMethod(this, [this] { runTask(); }, Qt::QueuedConnection);
        }
    }

    void runTask() {
        // Cleared before the task runs, so a send made during the run posts another one and is not
        // lost.
        queued.clear(std::memory_order_release);
        try {
            task();
        } catch (...) {
            // Stops exceptions from escaping into Qt's event loop.
            actor::reportUncaughtException("asynchronous task");
        }
    }

private:
    std::function<void()> task;
    std::atomic_flag queued = ATOMIC_FLAG_INIT;
};

AsyncTask::AsyncTask(std::function<void()>&& fn) : impl(std::make_unique<Impl>(std::move(fn))) {}

AsyncTask::~AsyncTask() = default;

void AsyncTask::send() {
    impl->send();
}

} // namespace util
} // namespace navgl
