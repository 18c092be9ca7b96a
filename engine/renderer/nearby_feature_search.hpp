#pragma once

// The search the renderer runs for the charted features near a screen point
// (Renderer::findFeaturesAtPoint): it is handed the data of the tile drawn
// there, or of its nearest drawn ancestor, and the point in that tile's units,
// with the number of zoom levels the map stands above that tile's own zoom
// (0 for a tile of the map's zoom, 4 for a zoom-11 tile drawn at zoom 15).
// A search that reaches a distance past the point is also handed the drawn
// tiles of the same zoom beside that one whose edge lies within its reach, so
// that a mark just across a tile border is found from either side.
// The chart symbology implements it (FindNearbyFeaturesOnTile) and fills the
// record it keeps with the features (FeaturesAtPoint).

#include "engine/base/export.hpp"

#include <cstdint>
#include <vector>

namespace navgl {

class GeometryTileData;
struct FeaturesAtPoint;

// A drawn tile beside the one under the point, with the point in its units
// (outside 0 to 8191 on the side where that tile lies).
struct NearbyTile {
    const GeometryTileData* data = nullptr;
    int32_t x = 0, y = 0;
};

class QOV_EXPORT FindNearbyFeatures {
public:
    virtual ~FindNearbyFeatures() = default;
    // No tile drawn at the point: `data` is null, x and y are -1 and
    // `overzoom` is 0.
    virtual void find(const GeometryTileData* data, int32_t x, int32_t y, int overzoom, FeaturesAtPoint* result) = 0;
    // How far past the point, in units of a tile drawn `overzoom` levels
    // above its zoom, the search finds features; 0 (the default) asks for
    // the tile under the point alone.
    virtual double reachInTileUnits(int /*overzoom*/) const { return 0; }
    // The tile under the point and those beside it within reach.
    virtual void findAround(const GeometryTileData* data, int32_t x, int32_t y, int overzoom,
                            const std::vector<NearbyTile>& /*beside*/, FeaturesAtPoint* result) {
        find(data, x, y, overzoom, result);
    }
};

} // namespace navgl
