#pragma once

// The event loop of an engine thread, riding on Qt's event loop, and that
// thread's scheduler. Posting (invoke, invokeCancellable, schedule) and stop
// may come from any thread; everything else belongs to the loop's thread.

#include "engine/base/export.hpp"
#include "engine/util/async_request.hpp"
#include "engine/util/noncopyable.hpp"
#include "engine/util/scheduler.hpp"
#include "engine/util/work_task.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>

namespace navgl {
namespace util {

using LOOP_HANDLE = void*;

class QOV_EXPORT RunLoop : public Scheduler, private noncopyable {
public:
    enum class Type : uint8_t {
        Default, // the application's event loop of the creating thread
        New,     // an event loop of its own
    };

    enum class Event : uint8_t {
        None = 0,
        Read = 1,
        Write = 2,
        ReadWrite = Read | Write,
    };

    explicit RunLoop(Type type = Type::Default);
    ~RunLoop() override;

    static RunLoop* Get();
    // There is no native loop handle here; always throws.
    static LOOP_HANDLE getLoopHandle();

    void run();
    void runOnce();
    void stop();
    // Runs what is queued for this loop now, as its next turn would, from
    // the loop's own thread (a caller that is about to draw takes what the
    // workers have finished first).
    void runQueued();

    void addWatch(int fd, Event, std::function<void(int, Event)>&& callback);
    void removeWatch(int fd);

    template <class Fn, class... Args>
    void invoke(Fn&& fn, Args&&... args) {
        push(WorkTask::make(std::forward<Fn>(fn), std::forward<Args>(args)...));
    }

    template <class Fn, class... Args>
    std::unique_ptr<AsyncRequest> invokeCancellable(Fn&& fn, Args&&... args) {
        std::shared_ptr<WorkTask> task =
            WorkTask::make(std::forward<Fn>(fn), std::forward<Args>(args)...);
        push(task);
        return std::make_unique<WorkRequest>(task);
    }

    void schedule(std::weak_ptr<Mailbox> mailbox) override;

    class Impl;

private:
    void push(std::shared_ptr<WorkTask>);
    void process();

    using Queue = std::queue<std::shared_ptr<WorkTask>>;

    Queue queue;
    std::mutex mutex;
    std::unique_ptr<Impl> impl;
};

} // namespace util
} // namespace navgl
