#pragma once

// A scheduler drains mailboxes on its thread(s): run loops, the worker pool
// and the dedicated actor threads.

#include "engine/base/export.hpp"

#include <memory>

namespace navgl {

class Mailbox;

class QOV_EXPORT Scheduler {
public:
    virtual ~Scheduler() = default;

    // Arranges for Mailbox::maybeReceive to be called once with the reference
    // on one of the scheduler's threads.
    virtual void schedule(std::weak_ptr<Mailbox>) = 0;

    // The calling thread's current scheduler (null when it has none). Only run
    // loops set it: to themselves while they live.
    static void SetCurrent(Scheduler*);
    static Scheduler* GetCurrent();
};

} // namespace navgl
