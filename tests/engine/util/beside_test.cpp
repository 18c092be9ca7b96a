/*
 * Checks how work started beside a thread treats processor affinity and hands back its outcome.
 * Linux scheduler calls read and narrow the affinity of the calling thread, which gives each check
 * its starting state and its expected answer. The first test pins a fresh thread before asking it
 * to leave a processor; the second compares a job's thread and processors with its caller's, then
 * lets a job throw.
 */
#include "engine/util/beside.hpp"

#include <gtest/gtest.h>

#include <sched.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace beside = navgl::util::beside;
using navgl::util::runBeside;

namespace {

// Pid 0 means the calling thread, so the answer depends on where this runs. The list is in
// ascending order, and is empty if the kernel call fails.
std::vector<int> allowedProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> processors;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return processors;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &set)) processors.push_back(i);
    return processors;
}

bool allowOnly(const std::vector<int>& processors) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int processor : processors) CPU_SET(processor, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

} // namespace

// On a thread of its own, so the test's own thread keeps its processors.
TEST(RunBeside, LeavesTheProcessorItWasStartedOnOnlyWhenItMay) {
    const std::vector<int> processors = allowedProcessors();
    if (processors.size() < 2) GTEST_SKIP() << "one processor: there is nowhere to go";
    const std::vector<int> two = {processors[0], processors[1]};
    enum Leave { Here, Elsewhere, Unknown };
    const struct {
        const char* name;
        std::vector<int> allowed;
        Leave leave;
        bool moves;
    } cases[] = {
        {"its own processor, another allowed", two, Here, true},
        {"its own processor, the only one allowed", {processors[0]}, Here, false},
        {"a processor it does not run on", two, Elsewhere, false},
        {"an unknown processor", two, Unknown, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::thread([&c] {
            ASSERT_TRUE(allowOnly(c.allowed));
            const int here = sched_getcpu();
            const int other = here == c.allowed.front() ? c.allowed.back() : c.allowed.front();
            // -1 stands for a processor that could not be told. With a single allowed processor
            // front and back are the same, so `other` is only meaningful for the pairs.
            const int left = c.leave == Here ? here : c.leave == Elsewhere ? other : -1;
            const int after = beside::leaveProcessor(left);
            if (c.moves) {
                EXPECT_EQ(after, other);
            } else if (c.allowed.size() == 1) {
                EXPECT_EQ(after, here);
            }
            // Whether it moved or not, every processor it had stays allowed.
            EXPECT_EQ(allowedProcessors(), c.allowed);
        }).join();
    }
}

TEST(RunBeside, GivesTheJobsResultOrErrorFromAThreadWithTheCallersProcessors) {
    const std::thread::id caller = std::this_thread::get_id();
    auto answer = runBeside([caller] {
        EXPECT_NE(std::this_thread::get_id(), caller);
        return allowedProcessors();
    });
    EXPECT_EQ(answer.get(), allowedProcessors());

    // The return type is spelled out because a lambda that only throws would otherwise deduce
    // void.
    auto failure = runBeside([]() -> int { throw std::runtime_error("no disk"); });
    try {
        failure.get();
        ADD_FAILURE() << "no error came back";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "no disk");
    }
}
