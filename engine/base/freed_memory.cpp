#include "engine/base/freed_memory.hpp"

#include <atomic>
#include <cstdlib> // defines __GLIBC__ where the C library is glibc
#include <mutex>
#include <utility>
#include <vector>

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

namespace {

std::atomic<std::uint64_t> releases{0};

// The wakers, called with the list locked so that none is called after
// its destructor returned.
std::mutex& wakersMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::pair<std::uint64_t, std::function<void()>>>& wakers() {
    static std::vector<std::pair<std::uint64_t, std::function<void()>>> list;
    return list;
}

std::uint64_t nextWaker = 0;

// What `keepFreedMemory` asked for (negative: never asked), guarded by its
// mutex, which also keeps one thread's lifting of the settings from
// overlapping another's.
std::mutex& keptMutex() {
    static std::mutex mutex;
    return mutex;
}
long keptTrimThreshold = -1;
long keptTopPad = -1;

} // namespace

bool canGiveFreedMemoryBack() noexcept {
#ifdef QOV_GLIBC_TRIM
    return true;
#else
    return false;
#endif
}

bool giveFreedMemoryBack() noexcept {
    releases.fetch_add(1);
    try {
        std::lock_guard<std::mutex> lock(wakersMutex());
        for (const auto& waker : wakers()) {
            try {
                waker.second();
            } catch (...) {
                // A waker that failed leaves its memory for the next time.
            }
        }
    } catch (...) {
        // Without the lock nothing is woken: the walk below still runs.
    }
#ifdef QOV_GLIBC_TRIM
    // A pad of 0: the tops of the heaps go back whole, and the free pages
    // inside them are released as well.
    return malloc_trim(0) == 1;
#else
    return false;
#endif
}

bool giveFreedPagesBack() noexcept {
#ifdef QOV_GLIBC_TRIM
    return malloc_trim(0) == 1;
#else
    return false;
#endif
}

void keepFreedMemory(long trimThreshold, long topPad) noexcept {
#ifdef __GLIBC__
    try {
        std::lock_guard<std::mutex> lock(keptMutex());
        if (trimThreshold >= 0 && mallopt(M_TRIM_THRESHOLD, int(trimThreshold)) == 1) keptTrimThreshold = trimThreshold;
        if (topPad >= 0 && mallopt(M_TOP_PAD, int(topPad)) == 1) keptTopPad = topPad;
    } catch (...) {
        // Without the lock the allocator keeps its settings.
    }
#else
    (void)trimThreshold;
    (void)topPad;
#endif
}

std::uint64_t freedMemoryReleases() noexcept { return releases.load(); }

bool giveThisThreadsFreedMemoryBack() noexcept {
#ifdef QOV_GLIBC_TRIM
    try {
        std::lock_guard<std::mutex> lock(keptMutex());
        if (keptTrimThreshold < 0 && keptTopPad < 0) return false;
        // With nothing to keep, freeing a block this large into the arena
        // (above the 64 KiB at which glibc looks at the arena's top) gives
        // its top back; it is taken from the arena, below the 128 KiB from
        // which glibc maps blocks on their own by default.
        mallopt(M_TRIM_THRESHOLD, 0);
        mallopt(M_TOP_PAD, 0);
        // Through a volatile: a block freed unused may be left out.
        void* volatile block = std::malloc(96 * 1024);
        std::free(block);
        // What was kept, or glibc's own defaults (128 KiB each).
        mallopt(M_TRIM_THRESHOLD, int(keptTrimThreshold >= 0 ? keptTrimThreshold : 128 * 1024));
        mallopt(M_TOP_PAD, int(keptTopPad >= 0 ? keptTopPad : 128 * 1024));
        return true;
    } catch (...) {
        return false;
    }
#else
    return false;
#endif
}

FreedMemoryWaker::FreedMemoryWaker(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(wakersMutex());
    id = ++nextWaker;
    wakers().emplace_back(id, std::move(wake));
}

FreedMemoryWaker::~FreedMemoryWaker() {
    std::lock_guard<std::mutex> lock(wakersMutex());
    auto& list = wakers();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->first == id) {
            list.erase(it);
            break;
        }
    }
}

} // namespace navgl
