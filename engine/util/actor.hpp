#pragma once

// Owner of an object driven by messages. The object is constructed with a
// reference to itself first, then the given arguments; the actor closes the
// mailbox before destroying the object, so no message runs afterwards.

#include "engine/util/actor_ref.hpp"
#include "engine/util/mailbox.hpp"
#include "engine/util/message.hpp"
#include "engine/util/scheduler.hpp"

#include <memory>

namespace navgl {

template <class Object>
class Actor {
public:
    template <class... Args>
    explicit Actor(Scheduler& scheduler, Args&&... args)
        : mailbox(std::make_shared<Mailbox>(scheduler)),
          object(self(), std::forward<Args>(args)...) {}

    ~Actor() { mailbox->close(); }

    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;
    Actor(Actor&&) = delete;
    Actor& operator=(Actor&&) = delete;

    template <typename Fn, class... Args>
    void invoke(Fn fn, Args&&... args) {
        mailbox->push(actor::makeMessage(object, fn, std::forward<Args>(args)...));
    }

    ActorRef<std::decay_t<Object>> self() { return ActorRef<std::decay_t<Object>>(object, mailbox); }

private:
    std::shared_ptr<Mailbox> mailbox;
    Object object;
};

} // namespace navgl
