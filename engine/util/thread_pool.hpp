#pragma once

// The worker pool that runs background mailboxes: a fixed set of threads
// sharing one FIFO of mailboxes that asked to be scheduled. Must not be
// destroyed from one of its own workers. After each release of freed memory
// (`giveFreedMemoryBack`) every worker, once the FIFO is empty, gives back
// the free top of its own arena, which the release cannot reach.

#include "engine/base/export.hpp"
#include "engine/base/freed_memory.hpp"
#include "engine/util/scheduler.hpp"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace navgl {

class QOV_EXPORT ThreadPool : public Scheduler {
public:
    explicit ThreadPool(std::size_t count);
    ~ThreadPool() override;

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void schedule(std::weak_ptr<Mailbox>) override;

private:
    void worker(std::size_t number);
    void stopWorkers();

    std::vector<std::thread> threads;
    std::queue<std::weak_ptr<Mailbox>> queue;
    std::mutex mutex;
    std::condition_variable cv;
    bool terminate{false};
    // Last, so that it is gone before what it touches.
    FreedMemoryWaker releaseWaker;
};

} // namespace navgl
