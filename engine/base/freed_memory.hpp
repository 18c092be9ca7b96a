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

#include "engine/base/export.hpp"

namespace navgl {

// True where the allocator can give freed memory back on request.
QOV_EXPORT bool canGiveFreedMemoryBack() noexcept;

// Gives the allocator's free pages back to the system; true when some were
// given back, false when there were none or the platform has no such call.
QOV_EXPORT bool giveFreedMemoryBack() noexcept;

} // namespace navgl
