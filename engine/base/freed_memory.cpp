#include "engine/base/freed_memory.hpp"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace navgl {

bool canGiveFreedMemoryBack() noexcept {
#ifdef __GLIBC__
    return true;
#else
    return false;
#endif
}

bool giveFreedMemoryBack() noexcept {
#ifdef __GLIBC__
    // A pad of 0: the tops of the heaps go back whole, and the free pages
    // inside them are released as well.
    return malloc_trim(0) == 1;
#else
    return false;
#endif
}

} // namespace navgl
