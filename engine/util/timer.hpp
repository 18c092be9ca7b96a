#pragma once

// A one-shot or repeating timer on the creating thread's event loop.
//
// Durations are nanoseconds, Duration::max() meaning never. A negative
// timeout fires at once; a timeout of never does not arm the timer; anything
// longer than the event loop can hold (about 24.8 days) runs for that longest
// time instead.

#include "engine/base/export.hpp"
#include "engine/util/chrono.hpp"
#include "engine/util/noncopyable.hpp"

#include <functional>
#include <memory>

namespace navgl {
namespace util {

class QOV_EXPORT Timer : private noncopyable {
public:
    Timer();
    ~Timer();

    void start(Duration timeout, Duration repeat, std::function<void()>&& callback);
    void stop();

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace util
} // namespace navgl
