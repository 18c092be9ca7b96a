#pragma once

// Runs one object on a thread of its own, with a run loop of its own. Other
// threads reach the object only through messages posted via actor(). The
// object is constructed and destroyed on that thread.

#include "engine/util/actor.hpp"
#include "engine/util/mailbox.hpp"
#include "engine/util/platform.hpp"
#include "engine/util/run_loop.hpp"
#include "engine/util/scheduler.hpp"

#include <atomic>
#include <cassert>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace navgl {
namespace util {

template <class Object>
class Thread : public Scheduler {
public:
    // Returns once the object exists on the new thread. An exception from the
    // object's constructor is rethrown here after the thread has ended.
    template <class... Args>
    Thread(const std::string& name, Args&&... args) {
        std::promise<void> running;
        std::future<void> runningFuture = running.get_future();

        // The arguments are used only before `running` is fulfilled, while
        // this constructor still waits, so capturing them by reference is safe.
        thread = std::thread([&] {
            platform::setCurrentThreadName(name);
            platform::prepareCurrentThread();

            util::RunLoop runLoop(util::RunLoop::Type::New);
            loop.store(&runLoop);

            try {
                object = std::make_unique<Actor<Object>>(*this, std::forward<Args>(args)...);
            } catch (...) {
                loop.store(nullptr);
                running.set_exception(std::current_exception());
                return;
            }
            running.set_value();

            runLoop.run();
            loop.store(nullptr);
        });

        try {
            runningFuture.get();
        } catch (...) {
            thread.join();
            throw;
        }
    }

    ~Thread() override {
        if (paused) {
            resume();
        }

        std::promise<void> stopped;
        std::future<void> stoppedFuture = stopped.get_future();

        loop.load()->invoke([&] {
            object.reset();
            stopped.set_value();
        });

        stoppedFuture.get();

        loop.load()->stop();
        thread.join();
    }

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    ActorRef<std::decay_t<Object>> actor() { return object->self(); }

    // Returns once the thread has stopped taking work; it stays stopped until
    // resume(). Called by the owner only, never while paused.
    void pause() {
        assert(!paused);
        paused = std::make_unique<std::promise<void>>();
        resumed = std::make_unique<std::promise<void>>();

        std::future<void> pausedFuture = paused->get_future();

        loop.load()->invoke([this] {
            std::future<void> resumedFuture = resumed->get_future();
            paused->set_value();
            resumedFuture.wait();
        });

        pausedFuture.get();
    }

    void resume() {
        assert(paused);
        resumed->set_value();
        resumed.reset();
        paused.reset();
    }

    void schedule(std::weak_ptr<Mailbox> mailbox) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(mailbox));
        }
        loop.load()->invoke([this] { receive(); });
    }

private:
    void receive() {
        std::weak_ptr<Mailbox> mailbox;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (queue.empty()) {
                return;
            }
            mailbox = std::move(queue.front());
            queue.pop_front();
        }
        Mailbox::maybeReceive(std::move(mailbox));
    }

    std::mutex mutex;
    std::deque<std::weak_ptr<Mailbox>> queue;
    std::thread thread;
    std::unique_ptr<Actor<Object>> object;

    std::unique_ptr<std::promise<void>> paused;
    std::unique_ptr<std::promise<void>> resumed;

    std::atomic<util::RunLoop*> loop{nullptr};
};

} // namespace util
} // namespace navgl
