#pragma once

// Memory the program has freed but the allocator still holds: glibc keeps
// the free pages of every thread's arena in the process (the tile workers'
// arenas keep up to 32 MiB each on purpose, see fill_bucket.cpp), so a
// process that dropped a large picture stays as large as it was until the
// allocator is told to hand them back.
//
// `giveFreedMemoryBack` asks the allocator to return every free page of
// every arena to the system (glibc's malloc_trim(0)); it costs a walk over
// the free lists of all arenas, with each arena locked while it is walked,
// so call it off the GUI thread and not once a frame. Any thread.
//
// glibc's walk leaves alone the free top of the arenas of threads other
// than the main one, which is where a thread's last large blocks go back
// to (up to the amount `keepFreedMemory` keeps). Only the thread that uses
// the arena can give that back, by `giveThisThreadsFreedMemoryBack`: the
// worker pools do so once they are idle after each `giveFreedMemoryBack`,
// woken through a `FreedMemoryWaker`.

#include "engine/base/export.hpp"

#include <cstdint>
#include <functional>

namespace navgl {

// True where the allocator can give freed memory back on request.
QOV_EXPORT bool canGiveFreedMemoryBack() noexcept;

// Gives the allocator's free pages back to the system; true when some were
// given back, false when there were none or the platform has no such call.
// Counts a release and wakes the registered wakers.
QOV_EXPORT bool giveFreedMemoryBack() noexcept;

// The walk of `giveFreedMemoryBack` alone: no release is counted and no
// waker woken. For one who frees a large structure a part at a time and
// gives each part's pages back, then ends with one `giveFreedMemoryBack`,
// so that the threads that trim their own arenas are woken once, when
// there is something for them to trim.
QOV_EXPORT bool giveFreedPagesBack() noexcept;

// Lets each arena keep up to `trimThreshold` bytes free at its top and
// take `topPad` bytes more than asked whenever it grows (glibc's
// M_TRIM_THRESHOLD and M_TOP_PAD, for the whole process); a negative value
// leaves that setting as it is.
QOV_EXPORT void keepFreedMemory(long trimThreshold, long topPad) noexcept;

// How many times `giveFreedMemoryBack` has been called in this process.
QOV_EXPORT std::uint64_t freedMemoryReleases() noexcept;

// Gives back the free top of the calling thread's arena, all of it, though
// `keepFreedMemory` asked to keep some; true when there was such a setting
// to lift (else the allocator keeps nothing there beyond its own default).
QOV_EXPORT bool giveThisThreadsFreedMemoryBack() noexcept;

// While it lives, `wake` is called (on the thread that gives memory back,
// within `giveFreedMemoryBack`) after each release is counted; it must not
// block for long nor give memory back itself.
class QOV_EXPORT FreedMemoryWaker {
public:
    explicit FreedMemoryWaker(std::function<void()> wake);
    ~FreedMemoryWaker();
    FreedMemoryWaker(const FreedMemoryWaker&) = delete;
    FreedMemoryWaker& operator=(const FreedMemoryWaker&) = delete;

private:
    std::uint64_t id;
};

} // namespace navgl
