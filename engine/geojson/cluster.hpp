#pragma once

// Clustering of point features per zoom, served as tiles.
//
// At every zoom from `maxZoom` down to `minZoom`, points (and the clusters of
// the zoom below) that lie within `radius` tile units of each other are merged
// into a cluster at their weighted centre. Above `maxZoom` the points are
// served as given. Cluster features carry the properties "cluster" (true),
// "cluster_id", "point_count" and "point_count_abbreviated".

#include "engine/base/export.hpp"
#include "engine/geojson/geojson.hpp"
#include "engine/geojson/tiler.hpp"

#include <cstdint>
#include <memory>

namespace navgl {
namespace geojson {

struct ClusterOptions {
    uint8_t minZoom = 0;
    uint8_t maxZoom = 16;
    uint16_t radius = 40;   // in tile units
    uint16_t extent = 512;  // tile extent
    uint32_t nodeSize = 64; // leaf size of the spatial index
};

class QOV_EXPORT PointClusterIndex {
public:
    // Takes the point features of the collection; other geometries are skipped.
    PointClusterIndex(const FeatureCollection& features, const ClusterOptions& options = {});
    ~PointClusterIndex();
    PointClusterIndex(const PointClusterIndex&) = delete;
    PointClusterIndex& operator=(const PointClusterIndex&) = delete;

    // Points and clusters of tile z/x/y, in tile units, with a margin of the
    // radius around the tile. Columns wrap around the world.
    TileFeatures getTile(uint8_t z, uint32_t x, uint32_t y) const;

    const ClusterOptions& options() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace geojson
} // namespace navgl
