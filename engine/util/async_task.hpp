#pragma once

// A coalescing wake-up: send() from any thread makes the creating thread run
// the function soon; sends made before the run starts merge into one run.

#include "engine/base/export.hpp"
#include "engine/util/noncopyable.hpp"

#include <functional>
#include <memory>

namespace navgl {
namespace util {

class QOV_EXPORT AsyncTask : private noncopyable {
public:
    explicit AsyncTask(std::function<void()>&& fn);
    ~AsyncTask();

    void send();

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace util
} // namespace navgl
