#pragma once

// Keeping overlapping tiles of one frame from drawing over each other.
//
// Vector-drawing sources give every render tile a stencil clip id: a mask of
// stencil bits and the reference value those bits must hold. Bits are
// shared out among the clipped sources of a frame by one generator. Raster
// sources instead give every render tile the mask of its sub-tiles that no
// deeper drawn tile covers.

#include "engine/base/export.hpp"
#include "engine/base/tile_id.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace navgl {

class RenderTile;

// The sub-tiles of a tile that are to be drawn, relative to the tile: z
// counts levels below it, x and y from its north-west sub-tile. {(0, 0, 0)}
// is the whole tile; the empty set draws nothing.
using TileMask = std::set<CanonicalTileID>;

struct ClipID {
    uint8_t mask = 0;
    // 0 means none assigned yet.
    uint8_t reference = 0;

    friend bool operator==(const ClipID& a, const ClipID& b) { return a.mask == b.mask && a.reference == b.reference; }
    friend bool operator!=(const ClipID& a, const ClipID& b) { return !(a == b); }
};

class QOV_EXPORT ClipIDGenerator {
public:
    struct Leaf {
        // The topmost deeper render tiles found inside the tile.
        std::set<CanonicalTileID> children;
        // The render tile's own clip, so later changes show through.
        std::reference_wrapper<ClipID> clip;
    };

    // Assigns the clip ids of one source's render tiles and takes stencil bits for them.
    void update(const std::vector<std::reference_wrapper<RenderTile>>& renderTiles);

    // Once the frame's sources are all updated: widens the bits of each
    // source, in their order, to at least `minimumBits` while the eight
    // stencil bits last, and moves the clips' bits along. The bits added to
    // a source's masks are clear in every reference, so the clips pass and
    // fail where they did; but a source's masks then stay the same while the
    // number of its tiles changes a little, and the driver's fragment
    // programs, made for each stencil test, are made once for all of them.
    void spreadSpareBits();
    static constexpr uint8_t minimumBits = 3;

    // The clip of every tile that needs a mask drawn, in tile order: tiles
    // of one id merged, each tile's reference taking in its ancestors' bits,
    // and tiles wholly covered by their children left out.
    std::map<UnwrappedTileID, ClipID> getClipIDs() const;

    uint8_t getBitOffset() const { return bitOffset; }
    const std::multimap<UnwrappedTileID, Leaf>& getPool() const { return pool; }

private:
    struct BitRange {
        uint8_t offset;
        uint8_t count;
    };

    uint8_t bitOffset = 0;
    std::multimap<UnwrappedTileID, Leaf> pool;
    // The bits each source took, in order, and every clip that holds them.
    std::vector<BitRange> ranges;
    std::vector<ClipID*> clips;
};

// Gives every render tile in use the mask of its parts that no deeper tile in
// use draws.
QOV_EXPORT void updateTileMasks(const std::vector<std::reference_wrapper<RenderTile>>& renderTiles);

namespace util {
// The smallest k with 2^k >= x (0 for 0 and 1).
QOV_EXPORT uint32_t ceilLog2(uint64_t x);
} // namespace util

} // namespace navgl
