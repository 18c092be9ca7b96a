#pragma once

// Runs a job on a thread of its own while the caller goes on; where no
// thread is to be had, the job runs when its result is asked for. get()
// gives back what the job returned or threw; the future of a started job
// waits for it when it is destroyed.
//
// The new thread leaves the processor its caller ran on when it may run on
// another one: the kernel often starts a thread on its creator's processor,
// where the two then take turns of a scheduler tick each (4 ms) while other
// processors stay idle, so the caller, which goes on, would lose the time
// the job runs.

#include <future>
#include <system_error>
#include <utility>

#ifdef __linux__
#include <sched.h>
#endif

namespace navgl {
namespace util {

namespace beside {

// In the header: the program, which takes only the library's exported API,
// runs its own jobs beside too.

#ifdef __linux__

// The processor the calling thread runs on; -1 where that is not known.
inline int currentProcessor() { return sched_getcpu(); }

// Moves the calling thread off `processor` when it runs there and may run
// on another processor, then allows it every processor it was allowed
// before. Gives back the processor the thread runs on afterwards (-1 where
// that is not known).
inline int leaveProcessor(int processor) {
    const int here = sched_getcpu();
    if (processor < 0 || here != processor || processor >= CPU_SETSIZE) return here;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return here;
    cpu_set_t others = allowed;
    CPU_CLR(processor, &others);
    if (CPU_COUNT(&others) == 0) return here;
    // The kernel moves the thread at once when its own processor is taken
    // out of its set.
    if (sched_setaffinity(0, sizeof others, &others) != 0) return here;
    const int moved = sched_getcpu();
    sched_setaffinity(0, sizeof allowed, &allowed);
    return moved;
}

#else

inline int currentProcessor() { return -1; }
inline int leaveProcessor(int) { return -1; }

#endif

} // namespace beside

template <class Job>
auto runBeside(Job job) -> std::future<decltype(job())> {
    const int callerProcessor = beside::currentProcessor();
    try {
        return std::async(std::launch::async, [callerProcessor, job]() mutable {
            beside::leaveProcessor(callerProcessor);
            return job();
        });
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(job));
    }
}

} // namespace util
} // namespace navgl
