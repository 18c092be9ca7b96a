#include "engine/util/thread_pool.hpp"

#include "engine/util/mailbox.hpp"
#include "engine/util/platform.hpp"

#include <cstdint>

#include <string>

namespace navgl {

ThreadPool::ThreadPool(std::size_t count)
    : releaseWaker([this] {
          // Under the lock: a worker between its check and its wait still
          // sees the new count.
          std::lock_guard<std::mutex> lock(mutex);
          cv.notify_all();
      }) {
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
    std::uint64_t released = freedMemoryReleases();
    while (true) {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return !queue.empty() || terminate || freedMemoryReleases() != released; });
        if (terminate) {
            return;
        }
        if (queue.empty()) {
            // Idle after a release: what this worker's arena keeps goes too.
            released = freedMemoryReleases();
            lock.unlock();
            giveThisThreadsFreedMemoryBack();
            continue;
        }
        std::weak_ptr<Mailbox> mailbox = std::move(queue.front());
        queue.pop();
        lock.unlock();

        Mailbox::maybeReceive(std::move(mailbox));
    }
}

} // namespace navgl
