#pragma once

// A copyable, non-owning reference to an object run by an Actor. Calls
// through it are posted to the object's mailbox; once the actor is gone they
// are dropped (invoke) or fail with "Actor has gone away" (ask).

#include "engine/util/mailbox.hpp"
#include "engine/util/message.hpp"

#include <future>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace navgl {

template <class Object>
class ActorRef {
public:
    ActorRef(Object& object_, std::weak_ptr<Mailbox> weakMailbox_)
        : object(&object_), weakMailbox(std::move(weakMailbox_)) {}

    template <typename Fn, class... Args>
    void invoke(Fn fn, Args&&... args) const {
        if (auto mailbox = weakMailbox.lock()) {
            mailbox->push(actor::makeMessage(*object, fn, std::forward<Args>(args)...));
        }
    }

    // true once the object's mailbox is gone: nothing sent through this
    // reference can reach the object any more.
    bool expired() const { return weakMailbox.expired(); }

    template <typename Fn, class... Args>
    auto ask(Fn fn, Args&&... args) const {
        using ResultType = std::invoke_result_t<Fn, Object&, Args...>;
        std::promise<ResultType> promise;
        auto future = promise.get_future();
        if (auto mailbox = weakMailbox.lock()) {
            mailbox->push(
                actor::makeMessage(std::move(promise), *object, fn, std::forward<Args>(args)...));
        } else {
            promise.set_exception(
                std::make_exception_ptr(std::runtime_error("Actor has gone away")));
        }
        return future;
    }

private:
    Object* object;
    std::weak_ptr<Mailbox> weakMailbox;
};

} // namespace navgl
