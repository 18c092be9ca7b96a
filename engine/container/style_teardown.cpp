/*
 * Passes parts from pushing threads to one worker, started by the first push that needs it,
 * through a queue guarded by a mutex. One condition variable wakes the worker, the other tells
 * waiters that it has run dry. Parts are destroyed with the mutex released, so a slow destructor
 * does not block other pushes.
 */
#include "engine/container/style_teardown.hpp"

#include "engine/util/platform.hpp"

#include <system_error>

namespace navgl {
namespace style {

StyleTeardown::StyleTeardown(bool background_) : background(background_) {}

StyleTeardown::~StyleTeardown() {
    {
        // Without the mutex the worker could test its predicate, miss the flag and sleep through
        // the notification, and join() would never return.
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
}

void StyleTeardown::setBackground(bool inBackground) {
    std::lock_guard<std::mutex> lock(mutex);
    background = inBackground;
}

void StyleTeardown::push(std::unique_ptr<Garbage> garbage) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!background) {
        lock.unlock();
        garbage.reset();
        return;
    }
    queue.push_back(std::move(garbage));
    if (!thread.joinable()) {
        // The mutex is still held, so on failure back() is this call's own entry.
        try {
            thread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to be had: take the parts down here after all.
            std::unique_ptr<Garbage> mine = std::move(queue.back());
            queue.pop_back();
            lock.unlock();
            mine.reset();
            return;
        }
    }
    lock.unlock();
    wake.notify_one();
}

void StyleTeardown::waitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [this] { return queue.empty() && !busy; });
}

void StyleTeardown::run() {
    platform::setCurrentThreadName("StyleTeardown");
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
        wake.wait(lock, [this] { return !queue.empty() || stopping; });
        if (queue.empty()) return; // stopping, and nothing is left
        std::unique_ptr<Garbage> next = std::move(queue.front());
        queue.pop_front();
        // Covers the part that has left the queue but is not yet destroyed; waitUntilIdle() would
        // otherwise return too early.
        busy = true;
        lock.unlock();
        next.reset(); // destructors do not throw
        lock.lock();
        busy = false;
        if (queue.empty()) idle.notify_all();
    }
}

} // namespace style
} // namespace navgl
