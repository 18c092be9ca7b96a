#pragma once

// How many pages of a range of the process's memory the system holds
// resident (mincore(2)), and blocks of a thread's arena to free: what a test
// of freed memory looks at.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace qovtest {

// The whole pages of [begin, end) that are resident; 0 when none or when
// the system cannot tell.
inline std::size_t residentPages(const char* begin, const char* end) {
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (std::uintptr_t(begin) + page - 1) / page * page;
    const std::uintptr_t last = std::uintptr_t(end) / page * page;
    if (last <= first) return 0;
    std::vector<unsigned char> pages((last - first) / page);
    if (mincore(reinterpret_cast<void*>(first), last - first, pages.data()) != 0) return 0;
    std::size_t resident = 0;
    for (unsigned char p : pages) resident += p & 1;
    return resident;
}

// 64 blocks of 64 KiB taken one after the other from the calling thread's
// arena (each under the allocator's mapping threshold) and written, so that
// their pages are resident in one run; what is left of them is freed, the
// newest first, when the object goes.
class ArenaBlocks {
public:
    static constexpr std::size_t kBlock = 64 * 1024;
    static constexpr int kBlocks = 64;

    ArenaBlocks() {
        blocks.reserve(kBlocks); // nothing of the vector's between the blocks
        for (int i = 0; i < kBlocks; ++i) {
            blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
            std::memset(blocks.back(), 1, kBlock);
        }
        first = blocks.front();
        last = blocks.back() + kBlock;
    }
    ~ArenaBlocks() { freeNewestFirst(); }
    ArenaBlocks(const ArenaBlocks&) = delete;
    ArenaBlocks& operator=(const ArenaBlocks&) = delete;

    // The run the blocks are, less `headPages` pages at its start and two at
    // its end for the allocator's own headers.
    const char* begin(int headPages = 2) const { return first + headPages * sysconf(_SC_PAGESIZE); }
    const char* end() const { return last - 2 * sysconf(_SC_PAGESIZE); }

    void freeNewestFirst() {
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
        blocks.clear();
    }
    void freeOldestFirst() {
        for (char* block : blocks) std::free(block);
        blocks.clear();
    }

private:
    std::vector<char*> blocks;
    char* first = nullptr;
    char* last = nullptr;
};

} // namespace qovtest
