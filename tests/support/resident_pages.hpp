#pragma once

// How many pages of a range of the process's memory the system holds
// resident (mincore(2)): what a test of freed memory looks at.

#include <cstddef>
#include <cstdint>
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

} // namespace qovtest
