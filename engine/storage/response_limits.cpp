/*
 * Keeps the current limits behind one shared pointer that is read and swapped atomically, so a
 * reader keeps the snapshot it took even after a replacement.
 */
#include "engine/storage/response_limits.hpp"

#include <atomic>

namespace navgl {

namespace {

// Made on first use. Access goes through std::atomic_load and std::atomic_store, since a plain
// read could race with a replacement.
ResponseLimitsPtr& current() {
    static ResponseLimitsPtr limits = std::make_shared<const ResponseLimits>();
    return limits;
}

} // namespace

uint64_t ResponseLimits::forKind(Resource::Kind kind) const {
    switch (kind) {
    case Resource::Tile: return tileBytes;
    case Resource::Style: return styleBytes;
    case Resource::Source: return sourceBytes;
    case Resource::Glyphs: return glyphBytes;
    case Resource::SpriteJSON: return spriteJsonBytes;
    case Resource::SpriteImage: return spriteImageBytes;
    case Resource::Image: return imageBytes;
    case Resource::Unknown: break;
    }
    // Unknown and values outside the enum end here.
    return otherBytes;
}

ResponseLimitsPtr responseLimits() {
    return std::atomic_load(&current());
}

void setResponseLimits(ResponseLimitsPtr limits) {
    if (!limits) {
        limits = std::make_shared<const ResponseLimits>();
    }
    std::atomic_store(&current(), std::move(limits));
}

} // namespace navgl
