/*
 * Binds a callable to stored arguments and lets its run and its cancellation shut each other out.
 * WorkTask::make wraps both in a WorkTaskImpl, whose call operator and cancel take the same mutex
 * and meet at the canceled flag. A WorkRequest holds such a task and cancels it when destroyed, so
 * once the request is gone the callable no longer starts.
 */
#pragma once

// A work item posted to a run loop, and the request whose destruction cancels
// it. Cancelling waits for a run in progress on another thread.

#include "engine/base/export.hpp"
#include "engine/util/async_request.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>

namespace navgl {

class QOV_EXPORT WorkTask {
public:
    virtual ~WorkTask() = default;
    virtual void operator()() = 0;
    virtual void cancel() = 0;

    template <class Fn, class... Args>
    static std::shared_ptr<WorkTask> make(Fn&&, Args&&...);
};

namespace actor {
QOV_EXPORT void reportUncaughtException(const char* where) noexcept;
} // namespace actor

template <class F, class P>
class WorkTaskImpl : public WorkTask {
public:
    WorkTaskImpl(F f, P p, std::shared_ptr<std::atomic<bool>> canceled_)
        : canceled(std::move(canceled_)), func(std::move(f)), params(std::move(p)) {}

    void operator()() override {
        // Held for the whole run, which is what makes cancel on another thread wait. It is
        // recursive because the callable may destroy its own WorkRequest, and cancel then locks it
        // again on this thread.
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (!*canceled) {
            try {
                invoke(std::make_index_sequence<std::tuple_size<P>::value>{});
            } catch (...) {
                actor::reportUncaughtException("work item");
            }
        }
    }

    void cancel() override {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        *canceled = true;
    }

private:
    template <std::size_t... I>
    void invoke(std::index_sequence<I...>) {
        // The arguments are moved out of the tuple, so a task is good for one run: a second would
        // pass moved-from values.
        func(std::move(std::get<I>(params))...);
    }

    std::recursive_mutex mutex;
    std::shared_ptr<std::atomic<bool>> canceled;
    F func;
    P params;
};

template <class Fn, class... Args>
std::shared_ptr<WorkTask> WorkTask::make(Fn&& fn, Args&&... args) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    // make_tuple stores decayed copies, so the task doesn't depend on the caller's variables; an
    // argument wrapped in std::ref stays a reference.
    auto tuple = std::make_tuple(std::forward<Args>(args)...);
    return std::make_shared<WorkTaskImpl<std::decay_t<Fn>, decltype(tuple)>>(
        std::forward<Fn>(fn), std::move(tuple), flag);
}

class QOV_EXPORT WorkRequest : public AsyncRequest {
public:
    using Task = std::shared_ptr<WorkTask>;
    explicit WorkRequest(Task);
    ~WorkRequest() override;

private:
    std::shared_ptr<WorkTask> task;
};

} // namespace navgl
