#pragma once

// Which tiles of a zoom level cover the viewport or a coordinate box,
// nearest to the centre of the area first; the zoom of tiles a camera zoom
// needs; and the tile count of a box. Pure functions, callable from any
// thread.

#include "engine/base/export.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/camera/geo.hpp"
#include "engine/style/types.hpp"

#include <cstdint>
#include <vector>

namespace navgl {

class TransformState;

namespace util {

// The tile zoom for a camera zoom and a tile size (512-pixel tiles: the
// camera zoom; 256: one more). Raster and video sources round, others floor.
QOV_EXPORT int32_t coveringZoomLevel(double zoom, style::SourceType type, uint16_t tileSize);

// The tiles at zoom z under the viewport (empty for an empty viewport).
QOV_EXPORT std::vector<UnwrappedTileID> tileCover(const TransformState& state, int32_t z);
// The tiles at zoom z inside a box; empty for an inverted box or one wholly
// beyond the Mercator limit.
QOV_EXPORT std::vector<UnwrappedTileID> tileCover(const LatLngBounds& bounds, int32_t z);

// How many tiles of tileSize pixels at the zoom the box touches.
QOV_EXPORT uint64_t tileCount(const LatLngBounds& bounds, uint8_t zoom, uint16_t tileSize);

} // namespace util
} // namespace navgl
