#pragma once

// Runs a job on a thread of its own while the caller goes on; where no
// thread is to be had, the job runs when its result is asked for. get()
// gives back what the job returned or threw; the future of a started job
// waits for it when it is destroyed.

#include <future>
#include <system_error>
#include <utility>

namespace navgl {
namespace util {

template <class Job>
auto runBeside(Job job) -> std::future<decltype(job())> {
    try {
        return std::async(std::launch::async, job);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(job));
    }
}

} // namespace util
} // namespace navgl
