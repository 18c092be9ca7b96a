#include "engine/base/freed_memory.hpp"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

// A sanitizer's allocator stands in for glibc's and keeps what it is
// handed back to its own quarantine: malloc_trim reaches no arena there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QOV_ALLOCATOR_REPLACED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QOV_ALLOCATOR_REPLACED 1
#endif
#endif

#if defined(__GLIBC__) && !defined(QOV_ALLOCATOR_REPLACED)
#define QOV_GLIBC_TRIM 1
#endif

namespace navgl {

bool canGiveFreedMemoryBack() noexcept {
#ifdef QOV_GLIBC_TRIM
    return true;
#else
    return false;
#endif
}

bool giveFreedMemoryBack() noexcept {
#ifdef QOV_GLIBC_TRIM
    // A pad of 0: the tops of the heaps go back whole, and the free pages
    // inside them are released as well.
    return malloc_trim(0) == 1;
#else
    return false;
#endif
}

} // namespace navgl
