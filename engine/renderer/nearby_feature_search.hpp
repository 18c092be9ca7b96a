#pragma once

// The search the renderer runs for the charted features near a screen point
// (Renderer::findFeaturesAtPoint): it is handed the data of the tile drawn
// there, or of its nearest drawn ancestor, and the point in that tile's units,
// with the number of zoom levels the map stands above that tile's own zoom
// (0 for a tile of the map's zoom, 4 for a zoom-11 tile drawn at zoom 15).
// The chart symbology implements it (FindNearbyFeaturesOnTile) and fills the
// record it keeps with the features (FeaturesAtPoint).

#include "engine/base/export.hpp"

#include <cstdint>

namespace navgl {

class GeometryTileData;
struct FeaturesAtPoint;

class QOV_EXPORT FindNearbyFeatures {
public:
    virtual ~FindNearbyFeatures() = default;
    // No tile drawn at the point: `data` is null, x and y are -1 and
    // `overzoom` is 0.
    virtual void find(const GeometryTileData* data, int32_t x, int32_t y, int overzoom, FeaturesAtPoint* result) = 0;
};

} // namespace navgl
