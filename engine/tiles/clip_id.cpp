/*
 * Works out stencil clips and sub-tile masks for the overlapping render tiles of a frame. For
 * clips, update() runs once per source and takes the next free stencil bits, spreadSpareBits() may
 * then widen them, and getClipIDs() reads the finished values from the pool. The generator refers
 * to the clips inside the render tiles, so those tiles must stay in place while it is used.
 * updateTileMasks() works without the generator.
 */
#include "engine/tiles/clip_id.hpp"

#include "engine/tiles/render_tile.hpp"
#include "engine/util/log.hpp"

#include <algorithm>
#include <atomic>

namespace navgl {

namespace {

using RenderTiles = std::vector<std::reference_wrapper<RenderTile>>;

// The scans below rely on this order: world copies one after another and, within one, shallower
// tiles before deeper ones, so a tile's descendants come after it.
RenderTiles sortedByID(const RenderTiles& tiles) {
    RenderTiles sorted = tiles;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const RenderTile& a, const RenderTile& b) { return a.id < b.id; });
    return sorted;
}

// The first tile of the next world copy after `tile`.
RenderTiles::const_iterator endOfWrap(const RenderTiles& sorted, const UnwrappedTileID& id) {
    const UnwrappedTileID next(int16_t(id.wrap + 1), CanonicalTileID(0, 0, 0));
    return std::lower_bound(sorted.begin(), sorted.end(), next,
                            [](const RenderTile& t, const UnwrappedTileID& key) { return t.id < key; });
}

// Zoom 0 contains everything, itself included; at other zooms a tile is not inside itself. For a =
// 3/5/2 and b = 1/1/0 the shift is 2, and 5 >> 2 = 1 and 2 >> 2 = 0 match b.
bool isInside(const CanonicalTileID& a, const CanonicalTileID& b) {
    if (b.z == 0) return true;
    if (b.z >= a.z) return false;
    const int shift = a.z - b.z;
    return (a.x >> shift) == b.x && (a.y >> shift) == b.y;
}

bool isInside(const UnwrappedTileID& a, const UnwrappedTileID& b) {
    return a.wrap == b.wrap && isInside(a.canonical, b.canonical);
}

std::atomic<bool> overflowReported{false};

// Adds to `mask` the parts of `ref` that no candidate from `it` on draws, splitting `ref` in four
// when a candidate lies inside it. With root 1/1/0 and a used tile 2/2/0 the mask becomes (1,1,0),
// (1,0,1) and (1,1,1).
void maskStep(const CanonicalTileID& root, const UnwrappedTileID& ref, RenderTiles::const_iterator it,
              RenderTiles::const_iterator end, TileMask& mask) {
    for (; it != end; ++it) {
        const RenderTile& candidate = *it;
        if (!candidate.used || candidate.id.wrap != ref.wrap) {
            continue;
        }
        if (candidate.id == ref) {
            return; // drawn by the candidate
        }
        if (isInside(candidate.id, ref)) {
            for (const UnwrappedTileID& child : ref.children()) {
                // Resuming at `it` is enough: the candidates passed over do not draw inside `ref`,
                // so they cannot touch its children.
                maskStep(root, child, it, end, mask);
            }
            return;
        }
    }
    const uint8_t diff = uint8_t(ref.canonical.z - root.z);
    mask.emplace(diff, ref.canonical.x - (root.x << diff), ref.canonical.y - (root.y << diff));
}

} // namespace

void ClipIDGenerator::update(const RenderTiles& renderTiles) {
    const RenderTiles sorted = sortedByID(renderTiles);

    std::size_t size = 0;
    for (auto it = sorted.begin(); it != sorted.end(); ++it) {
        RenderTile& tile = *it;
        if (!tile.used || !tile.needsClipping) {
            continue;
        }
        tile.clip = ClipID();
        clips.push_back(&tile.clip);
        Leaf leaf{{}, std::ref(tile.clip)};

        const auto end = endOfWrap(sorted, tile.id);
        for (auto child = std::next(it); child != end; ++child) {
            const RenderTile& c = *child;
            if (!isInside(c.id, tile.id)) {
                continue;
            }
            // Shallower tiles come first, so a covering ancestor is already in the set: of 2/0/0
            // and 3/0/0 inside 1/0/0 only 2/0/0 is kept.
            const bool covered = std::any_of(leaf.children.begin(), leaf.children.end(),
                                             [&](const CanonicalTileID& k) { return isInside(c.id.canonical, k); });
            if (!covered) {
                leaf.children.insert(c.id.canonical);
            }
        }

        // A tile whose id and children match a pool entry copies that entry's clip, and needs no
        // new reference if the clip has one.
        const auto range = pool.equal_range(tile.id);
        for (auto entry = range.first; entry != range.second; ++entry) {
            if (entry->second.children == leaf.children) {
                tile.clip = entry->second.clip.get();
                break;
            }
        }
        if (tile.clip.reference == 0) {
            ++size;
        }
        pool.emplace_hint(range.second, tile.id, std::move(leaf));
    }

    if (size > 0) {
        // 0 means unassigned, so references start at 1: three tiles need ceilLog2(4) = 2 bits,
        // four need 3.
        const uint32_t bitCount = util::ceilLog2(size + 1);
        const uint8_t mask = uint8_t(((1u << bitCount) - 1) << bitOffset);
        uint8_t count = 1;
        for (RenderTile& tile : sorted) {
            if (!tile.used) {
                continue;
            }
            tile.clip.mask |= mask;
            clips.push_back(&tile.clip);
            if (tile.clip.reference == 0) {
                tile.clip.reference = uint8_t(uint32_t(count) << bitOffset);
                ++count;
            }
        }
        ranges.push_back({bitOffset, uint8_t(bitCount)});
        bitOffset = uint8_t(bitOffset + bitCount);
    }

    if (bitOffset > 8 && !overflowReported.exchange(true)) {
        Log::record(EventSeverity::Error, Event::OpenGL, "stencil mask overflow");
    }
}

void ClipIDGenerator::spreadSpareBits() {
    if (bitOffset >= 8) return;
    uint32_t spare = 8u - bitOffset;
    std::vector<BitRange> spread;
    uint8_t offset = 0;
    for (const BitRange& range : ranges) {
        // Ranges of 1 and 2 bits leave five spare; both grow to 3 bits, at offsets 0 and 3.
        const uint32_t extra = std::min<uint32_t>(range.count < minimumBits ? minimumBits - range.count : 0, spare);
        spare -= extra;
        spread.push_back({offset, uint8_t(range.count + extra)});
        offset = uint8_t(offset + range.count + extra);
    }
    if (offset == bitOffset) return;

    // update() can record a clip twice. Moving one twice would read already moved bits at their
    // old offsets, so duplicates go first.
    std::sort(clips.begin(), clips.end());
    clips.erase(std::unique(clips.begin(), clips.end()), clips.end());
    for (ClipID* clip : clips) {
        // Built apart from *clip, because old and new ranges can overlap. With 1 and 2 bits
        // widened to 3 each, mask 0b110 and reference 0b100 become 0b111000 and 0b010000.
        ClipID moved;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const uint32_t bits = (1u << ranges[i].count) - 1;
            if ((clip->mask >> ranges[i].offset) & bits) {
                moved.mask = uint8_t(moved.mask | (((1u << spread[i].count) - 1) << spread[i].offset));
            }
            moved.reference =
                uint8_t(moved.reference | (((uint32_t(clip->reference) >> ranges[i].offset) & bits) << spread[i].offset));
        }
        *clip = moved;
    }
    ranges = std::move(spread);
    bitOffset = offset;
}

void updateTileMasks(const RenderTiles& renderTiles) {
    const RenderTiles sorted = sortedByID(renderTiles);
    for (auto it = sorted.begin(); it != sorted.end(); ++it) {
        RenderTile& tile = *it;
        if (!tile.used) {
            continue;
        }
        TileMask mask;
        // Of several used tiles with one id, the earlier ones get an empty mask and the last one
        // draws.
        maskStep(tile.id.canonical, tile.id, std::next(it), endOfWrap(sorted, tile.id), mask);
        tile.setMask(std::move(mask));
    }
}

namespace util {

uint32_t ceilLog2(uint64_t x) {
    static const uint64_t masks[6] = {0xFFFFFFFF00000000ULL, 0x00000000FFFF0000ULL, 0x000000000000FF00ULL,
                                      0x00000000000000F0ULL, 0x000000000000000CULL, 0x0000000000000002ULL};
    // A value that is no power of two rounds up by one; the loop then adds the position of its
    // highest set bit. For 5 that is 1 + 2 = 3.
    uint32_t y = (x & (x - 1)) == 0 ? 0 : 1;
    uint32_t j = 32;
    for (const uint64_t m : masks) {
        const uint32_t k = (x & m) == 0 ? 0 : j;
        y += k;
        x >>= k;
        j >>= 1;
    }
    return y;
}

} // namespace util
namespace {

using ClipMap = std::map<UnwrappedTileID, ClipID>;

bool isAncestorOrSelfZoom0(const UnwrappedTileID& p, const UnwrappedTileID& e) {
    return p.wrap == e.wrap && (p.canonical.z == 0 || e.canonical.isChildOf(p.canonical));
}

// Whether all four children of `id` (or, in turn, theirs) are entries in
// [first, last).
bool coveredByChildren(const UnwrappedTileID& id, ClipMap::const_iterator first, ClipMap::const_iterator last) {
    for (const auto& child : id.children()) {
        first = std::find_if(first, last, [&](const auto& entry) { return !(entry.first < child); });
        if (first == last) return false;
        if (first->first != child) return coveredByChildren(child, first, last);
    }
    return true;
}

} // namespace

std::map<UnwrappedTileID, ClipID> ClipIDGenerator::getClipIDs() const {
    ClipMap result;
    for (const auto& entry : pool) {
        const ClipID& clip = entry.second.clip.get();
        auto inserted = result.emplace(entry.first, clip);
        if (!inserted.second) {
            inserted.first->second.mask |= clip.mask;
            inserted.first->second.reference |= clip.reference;
        }
    }
    for (auto it = result.begin(); it != result.end(); ++it) {
        // Walks from the nearest ancestor outwards. Bits in both masks keep the tile's own value,
        // and since e.mask grows on the way, a nearer ancestor wins over a farther one. Mask 0b011
        // with reference 0b010 under an ancestor's 0b111 and 0b101 gives 0b111 and 0b110.
        for (auto p = std::make_reverse_iterator(it); p != result.rend(); ++p) {
            if (!isAncestorOrSelfZoom0(p->first, it->first)) continue;
            ClipID& e = it->second;
            e.reference = uint8_t(e.reference | (~(e.mask & p->second.mask) & p->second.reference));
            e.mask = uint8_t(e.mask | p->second.mask);
        }
    }
    for (auto it = result.begin(); it != result.end();) {
        const UnwrappedTileID nextWrap(int16_t(it->first.wrap + 1), CanonicalTileID(0, 0, 0));
        // A tile is judged before any deeper one is erased, so the entries below it are still in
        // the map.
        if (coveredByChildren(it->first, std::next(it), result.lower_bound(nextWrap))) {
            it = result.erase(it);
        } else {
            ++it;
        }
    }
    return result;
}

} // namespace navgl
