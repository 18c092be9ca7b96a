#pragma once

// Helpers over tile geometry (signed 16-bit points, 8192 units per tile side):
// polygon repair, ring area and classification, the hole limit of the fill
// buckets, and the conversion of a tile feature to longitude and latitude.

#include "engine/base/geometry.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/base/value.hpp"

#include <cstdint>
#include <vector>

namespace navgl {

class GeometryTileFeature;

// The valid form of a polygon feature's rings: their even-odd union, as each
// resulting polygon's outer ring followed by its holes. Self-intersections are
// resolved, degenerate rings disappear, every ring is closed, outer rings have
// a positive signedArea() and holes a negative one.
GeometryCollection fixupPolygons(const GeometryCollection& rings);

// Twice the ring's area, positive for a ring that runs clockwise in tile
// coordinates (y grows southwards); 0 for an empty ring.
double signedArea(const GeometryCoordinates& ring);

// Splits rings into polygons: a ring with the orientation of the first ring of
// non-zero area begins a new polygon, the others are its holes; rings of zero
// area are dropped. One ring or none gives one polygon of the rings unchanged.
std::vector<GeometryCollection> classifyRings(const GeometryCollection& rings);

// Keeps the outer ring and the `maxHoles` holes of largest absolute area.
void limitHoles(GeometryCollection& polygon, uint32_t maxHoles);

// The feature in longitude and latitude for the tile `tileID`, with its
// properties and identifier. A feature of unknown type gives the point
// (NaN, NaN); a point feature without geometry gives an empty geometry.
Feature convertFeature(const GeometryTileFeature& feature, const CanonicalTileID& tileID);

} // namespace navgl
