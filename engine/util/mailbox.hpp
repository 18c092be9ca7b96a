#pragma once

// The message queue of one engine object, drained one message at a time on
// the threads of its scheduler.

#include "engine/base/export.hpp"

#include <memory>
#include <mutex>
#include <queue>

namespace navgl {

class Scheduler;
class Message;

class QOV_EXPORT Mailbox : public std::enable_shared_from_this<Mailbox> {
public:
    explicit Mailbox(Scheduler&);
    ~Mailbox();

    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    // Queues the message; a closed mailbox destroys it unrun.
    void push(std::unique_ptr<Message>);
    // Closes for good. Waits for a message running on another thread; may be
    // called from inside a message of this mailbox.
    void close();
    // Runs at most one message. Reached only through maybeReceive.
    void receive();

    static void maybeReceive(std::weak_ptr<Mailbox>);

private:
    Scheduler& scheduler;

    std::recursive_mutex receivingMutex;
    std::mutex pushingMutex;

    bool closed{false};

    std::mutex queueMutex;
    std::queue<std::unique_ptr<Message>> queue;
};

} // namespace navgl
