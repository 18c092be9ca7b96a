#include "engine/base/freed_memory.hpp"

#include "tests/support/resident_pages.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

// Memory a worker thread freed sits in that thread's arena, between blocks
// still in use (so freeing it shrinks no heap): it stays in the process
// until it is given back, and then leaves it, whichever thread asks.
TEST(FreedMemory, GivesBackWhatAnotherThreadFreed) {
    if (!navgl::canGiveFreedMemoryBack()) GTEST_SKIP() << "this allocator keeps what it is given back";
    std::mutex mutex;
    std::condition_variable changed;
    bool freed = false, checked = false;
    const char* begin = nullptr;
    const char* end = nullptr;
    std::thread worker([&] {
        qovtest::ArenaBlocks blocks;
        qovtest::ArenaBlocks guard; // keeps the freed run off the heap's top
        std::unique_lock<std::mutex> lock(mutex);
        begin = blocks.begin();
        end = blocks.end();
        blocks.freeOldestFirst();
        freed = true;
        changed.notify_all();
        changed.wait(lock, [&] { return checked; });
    });
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return freed; });
    ASSERT_LT(begin, end) << "the blocks are not one run";
    const std::size_t before = qovtest::residentPages(begin, end);
    const bool gaveBack = navgl::giveFreedMemoryBack();
    const std::size_t after = qovtest::residentPages(begin, end);
    checked = true;
    changed.notify_all();
    lock.unlock();
    worker.join();
    EXPECT_GT(before, 0u) << "the freed blocks were never in memory";
    EXPECT_TRUE(gaveBack);
    EXPECT_EQ(after, 0u) << "of " << before << " pages freed";
}
