#pragma once

// Takes the parts of a replaced style down away from the thread that
// replaced it. Destroying thousands of layers with their properties and
// expressions takes milliseconds that a style switch must not spend on the
// GUI thread; the parts handed here are destroyed in order on a thread of
// this object's own ("StyleTeardown"), started on first use.
//
// What is handed over must be safe to destroy on another thread: plain data
// and shared immutable records, no Qt objects, nothing bound to the handing
// thread (file requests, binding peers): those are released by the caller
// first. The destructor destroys what is still queued and joins the thread.

#include "engine/base/export.hpp"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace navgl {
namespace style {

class QOV_EXPORT StyleTeardown {
public:
    // With `background` false, parts are destroyed at once on the calling
    // thread (for hosts without threads, and to measure the difference).
    explicit StyleTeardown(bool background = true);
    ~StyleTeardown();
    StyleTeardown(const StyleTeardown&) = delete;
    StyleTeardown& operator=(const StyleTeardown&) = delete;

    template <class T>
    void dispose(T parts) {
        push(std::make_unique<Holder<T>>(std::move(parts)));
    }

    // Blocks until everything handed over so far is destroyed.
    void waitUntilIdle();

    bool inBackground() const { return background; }
    void setBackground(bool inBackground);

private:
    struct Garbage {
        virtual ~Garbage() = default;
    };
    template <class T>
    struct Holder final : Garbage {
        explicit Holder(T parts_) : parts(std::move(parts_)) {}
        T parts;
    };

    void push(std::unique_ptr<Garbage> garbage);
    void run();

    bool background;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::unique_ptr<Garbage>> queue;
    bool busy = false;
    bool stopping = false;
    std::thread thread;
};

} // namespace style
} // namespace navgl
