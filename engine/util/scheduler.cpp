/*
 * Keeps one scheduler pointer per thread; SetCurrent changes the calling thread's entry and
 * GetCurrent reads it back, without owning the scheduler.
 */
#include "engine/util/scheduler.hpp"

#include "engine/util/thread_local.hpp"

namespace navgl {

namespace {

util::ThreadLocal<Scheduler>& current() {
    static util::ThreadLocal<Scheduler> scheduler;
    return scheduler;
}

} // namespace

void Scheduler::SetCurrent(Scheduler* scheduler) {
    current().set(scheduler);
}

Scheduler* Scheduler::GetCurrent() {
    return current().get();
}

} // namespace navgl
