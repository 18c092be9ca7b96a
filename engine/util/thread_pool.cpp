#include "engine/util/thread_pool.hpp"

#include "engine/util/mailbox.hpp"
#include "engine/util/platform.hpp"

#include <string>

namespace navgl {

ThreadPool::ThreadPool(std::size_t count) {
    threads.reserve(count);
    try {
        for (std::size_t i = 0; i < count; ++i) {
            threads.emplace_back([this, i] { worker(i + 1); });
        }
    } catch (...) {
        // A thread could not start: end the ones that did before reporting.
        stopWorkers();
        throw;
    }
}

ThreadPool::~ThreadPool() {
    stopWorkers();
}

void ThreadPool::stopWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        terminate = true;
    }
    cv.notify_all();
    for (auto& thread : threads) {
        thread.join();
    }
}

void ThreadPool::schedule(std::weak_ptr<Mailbox> mailbox) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push(std::move(mailbox));
    }
    cv.notify_one();
}

void ThreadPool::worker(std::size_t number) {
    platform::setCurrentThreadName("Worker " + std::to_string(number));
    while (true) {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return !queue.empty() || terminate; });
        if (terminate) {
            return;
        }
        std::weak_ptr<Mailbox> mailbox = std::move(queue.front());
        queue.pop();
        lock.unlock();

        Mailbox::maybeReceive(std::move(mailbox));
    }
}

} // namespace navgl
