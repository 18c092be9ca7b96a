#include "engine/util/mailbox.hpp"

#include "engine/util/message.hpp"
#include "engine/util/scheduler.hpp"

namespace navgl {

Mailbox::Mailbox(Scheduler& scheduler_) : scheduler(scheduler_) {}

Mailbox::~Mailbox() = default;

void Mailbox::push(std::unique_ptr<Message> message) {
    std::unique_lock<std::mutex> pushingLock(pushingMutex);
    if (closed) {
        pushingLock.unlock();
        message.reset();
        return;
    }
    std::lock_guard<std::mutex> queueLock(queueMutex);
    const bool wasEmpty = queue.empty();
    queue.push(std::move(message));
    if (wasEmpty) {
        scheduler.schedule(shared_from_this());
    }
}

void Mailbox::close() {
    std::lock_guard<std::recursive_mutex> receivingLock(receivingMutex);
    std::lock_guard<std::mutex> pushingLock(pushingMutex);
    closed = true;
}

void Mailbox::receive() {
    std::lock_guard<std::recursive_mutex> receivingLock(receivingMutex);
    // `closed` changes only under both the receiving and the pushing lock,
    // so reading it under the receiving lock is enough.
    if (closed) {
        return;
    }

    std::unique_ptr<Message> message;
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> queueLock(queueMutex);
        if (queue.empty()) {
            return;
        }
        message = std::move(queue.front());
        queue.pop();
        wasEmpty = queue.empty();
    }

    (*message)();

    // A message may have closed its own mailbox: nothing more to schedule.
    if (!wasEmpty && !closed) {
        scheduler.schedule(shared_from_this());
    }
    message.reset();
}

void Mailbox::maybeReceive(std::weak_ptr<Mailbox> mailbox) {
    if (auto locked = mailbox.lock()) {
        locked->receive();
    }
}

} // namespace navgl
