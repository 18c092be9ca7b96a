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
    constexpr std::size_t kBlock = 64 * 1024; // served from the arena, not mapped on its own
    constexpr int kBlocks = 64;
    std::mutex mutex;
    std::condition_variable changed;
    bool freed = false, checked = false;
    char* first = nullptr;
    char* last = nullptr;
    std::thread worker([&] {
        std::vector<char*> blocks;
        blocks.reserve(kBlocks); // nothing of the vector's between the blocks
        for (int i = 0; i < kBlocks; ++i) {
            blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
            std::memset(blocks.back(), 1, kBlock);
        }
        char* guard = static_cast<char*>(std::malloc(kBlock)); // keeps the freed run off the heap's top
        std::memset(guard, 1, kBlock);
        std::unique_lock<std::mutex> lock(mutex);
        first = blocks.front();
        last = blocks.back() + kBlock;
        for (char* block : blocks) std::free(block);
        freed = true;
        changed.notify_all();
        changed.wait(lock, [&] { return checked; });
        std::free(guard);
    });
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return freed; });
    // The run the blocks were, less a page at each end for the allocator's
    // own headers.
    const char* begin = first + 2 * sysconf(_SC_PAGESIZE);
    const char* end = last - 2 * sysconf(_SC_PAGESIZE);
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
