/*
 * Packs a member function, its target object and the arguments into something a mailbox can queue
 * and run later. makeMessage builds a plain message, whose escaping exceptions are logged, or,
 * given a promise, one that delivers the result or exception through it. The target is held by
 * reference and must outlive the run; the arguments are moved out by the call, so a message is
 * good for one run.
 */
#pragma once

// One posted call of a member function with stored arguments.

#include "engine/base/export.hpp"

#include <future>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace navgl {

class QOV_EXPORT Message {
public:
    virtual ~Message() = default;
    virtual void operator()() = 0;
};

namespace actor {
// Logs an exception that escaped a message, so that it does not end the
// receiving thread. Called from inside a catch block only.
QOV_EXPORT void reportUncaughtException(const char* where) noexcept;
} // namespace actor

template <class Object, class MemberFn, class ArgsTuple>
class MessageImpl : public Message {
public:
    MessageImpl(Object& object_, MemberFn memberFn_, ArgsTuple argsTuple_)
        : object(object_), memberFn(memberFn_), argsTuple(std::move(argsTuple_)) {}

    void operator()() override {
        try {
            invoke(std::make_index_sequence<std::tuple_size<ArgsTuple>::value>());
        } catch (...) {
            actor::reportUncaughtException("message");
        }
    }

private:
    // The indices unpack the tuple: two stored arguments become a call with get<0> and get<1>.
    // Moving them lets move-only arguments such as a unique_ptr through.
    template <std::size_t... I>
    void invoke(std::index_sequence<I...>) {
        (object.*memberFn)(std::move(std::get<I>(argsTuple))...);
    }

    Object& object;
    MemberFn memberFn;
    ArgsTuple argsTuple;
};

template <class ResultType, class Object, class MemberFn, class ArgsTuple>
class AskMessageImpl : public Message {
public:
    AskMessageImpl(std::promise<ResultType> promise_, Object& object_, MemberFn memberFn_,
                   ArgsTuple argsTuple_)
        : object(object_),
          memberFn(memberFn_),
          argsTuple(std::move(argsTuple_)),
          promise(std::move(promise_)) {}

    // The result, or the exception the call raised, goes into the promise.
    void operator()() override {
        try {
            // set_value of a promise<void> takes no value, so a void call needs its own branch.
            if constexpr (std::is_void<ResultType>::value) {
                invoke(std::make_index_sequence<std::tuple_size<ArgsTuple>::value>());
                promise.set_value();
            } else {
                promise.set_value(
                    invoke(std::make_index_sequence<std::tuple_size<ArgsTuple>::value>()));
            }
        } catch (...) {
            try {
                // Throws if the promise already holds a result or has no shared state; that is
                // logged instead of reaching the receiving thread.
                promise.set_exception(std::current_exception());
            } catch (...) {
                actor::reportUncaughtException("ask message");
            }
        }
    }

private:
    template <std::size_t... I>
    ResultType invoke(std::index_sequence<I...>) {
        return (object.*memberFn)(std::move(std::get<I>(argsTuple))...);
    }

    Object& object;
    MemberFn memberFn;
    ArgsTuple argsTuple;
    // Destroying the message unrun, as a closed mailbox does, makes the future report
    // broken_promise instead of waiting forever.
    std::promise<ResultType> promise;
};

namespace actor {

template <class MemberFn, class Object, class... Args>
std::unique_ptr<Message> makeMessage(Object& object, MemberFn memberFn, Args&&... args) {
    // make_tuple decays the arguments to values, so the message doesn't refer to the caller's
    // variables unless std::ref is passed.
    auto tuple = std::make_tuple(std::forward<Args>(args)...);
    return std::make_unique<MessageImpl<Object, MemberFn, decltype(tuple)>>(object, memberFn,
                                                                           std::move(tuple));
}

// An rvalue promise cannot bind to the Object& of the overload above, so passing one first selects
// this overload.
template <class ResultType, class MemberFn, class Object, class... Args>
std::unique_ptr<Message> makeMessage(std::promise<ResultType>&& promise, Object& object,
                                     MemberFn memberFn, Args&&... args) {
    auto tuple = std::make_tuple(std::forward<Args>(args)...);
    return std::make_unique<AskMessageImpl<ResultType, Object, MemberFn, decltype(tuple)>>(
        std::move(promise), object, memberFn, std::move(tuple));
}

} // namespace actor
} // namespace navgl
