#pragma once

// The rendered-feature index of one geometry tile: the box of every ring or
// line of every indexed feature in a 16 × 16 grid over the tile, with the
// feature's place in its source layer and the bucket that drew it. A query
// finds the boxes near a geometry, checks each candidate against the layers
// that draw its bucket and returns the features, latest inserted first, in
// longitude and latitude.
//
// Built by the tile's worker while it lays out buckets, then only read on the
// render thread.

#include "engine/base/geometry.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/base/value.hpp"
#include "engine/style/filter.hpp"
#include "engine/style/types.hpp"
#include "engine/tiledata/grid_index.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace navgl {

class GeometryTileData;
class GeometryTileFeature;

struct IndexedSubfeature {
    uint64_t index = 0;          // position of the feature in its source layer
    std::string sourceLayerName;
    std::string bucketName;      // id of the bucket's leading layer
    uint64_t sortIndex = 0;      // order of insertion; larger is later
};

// Options of a rendered-feature query: the layers to query (read by the
// renderer) and a filter every returned feature must pass.
struct RenderedQueryOptions {
    std::optional<std::vector<std::string>> layerIDs;
    std::optional<style::Filter> filter;
};

// What a feature query asks of a render layer (RenderLayer implements it),
// so that the index needs nothing of the renderer.
class QueryRenderLayer {
public:
    virtual ~QueryRenderLayer() = default;
    virtual const std::string& getID() const = 0;
    // Symbol layers are not tested for intersection; their features come from
    // the collision tile.
    virtual bool isSymbolLayer() const = 0;
    // Whether the feature drawn by this layer meets the query geometry (tile
    // units); false by default in the renderer's base layer.
    virtual bool queryIntersectsFeature(const GeometryCoordinates& queryGeometry,
                                        const GeometryTileFeature& feature, float zoom, float bearing,
                                        float pixelsToTileUnits) const = 0;
};

// What a feature query asks of the collision tile of a tile's symbol
// placement (CollisionTile implements it): the placed symbols it holds.
class QueryCollisionTile {
public:
    virtual ~QueryCollisionTile() = default;
    // The entries of the placed symbols whose boxes meet the query geometry
    // at `scale` relative to the placement.
    virtual std::vector<IndexedSubfeature> queryRenderedSymbols(const GeometryCoordinates& queryGeometry,
                                                                float scale) const = 0;
};

using QueryResult = std::unordered_map<std::string, std::vector<Feature>>;

class FeatureIndex {
public:
    FeatureIndex();

    // One entry per ring or line, all with the same sort index, so that a
    // query that meets several rings of a feature reports it once.
    void insert(const GeometryCollection& geometries, std::size_t index, const std::string& sourceLayerName,
                const std::string& bucketName);

    void setBucketLayerIDs(const std::string& bucketName, const std::vector<std::string>& layerIDs);

    // Adds to `result`, per layer id, the features near `queryGeometry` (tile
    // units). `tileSize` is the tile's size in screen pixels at its overscaled
    // zoom and `scale` 2^(camera zoom − overscaled zoom); `collisionTile` may
    // be null; `additionalQueryRadius` is in screen pixels. The symbols of
    // the collision tile are read from `symbolData` when given (the data they
    // were placed from, while a newer layout waits for its placement), else
    // from `data`.
    void query(QueryResult& result, const GeometryCoordinates& queryGeometry, float bearing, double tileSize,
               double scale, const RenderedQueryOptions& options, const GeometryTileData& data,
               const CanonicalTileID& tileID, const std::vector<const QueryRenderLayer*>& layers,
               const QueryCollisionTile* collisionTile, float additionalQueryRadius,
               const GeometryTileData* symbolData = nullptr) const;

    // The query geometry moved against a layer's translate property (screen
    // pixels), turned with the map for the viewport anchor; nothing when the
    // translation is zero. Coordinates saturate at the 16-bit limits.
    static std::optional<GeometryCoordinates> translateQueryGeometry(const GeometryCoordinates& queryGeometry,
                                                                     const std::array<float, 2>& translate,
                                                                     style::TranslateAnchorType anchor,
                                                                     float bearing, float pixelsToTileUnits);

    // The query box widening, in tile units, for `radius` screen pixels: at
    // most one tile side.
    static int16_t queryPadding(float radius, float pixelsToTileUnits);

private:
    void addFeature(QueryResult& result, const IndexedSubfeature& entry, const GeometryCoordinates& queryGeometry,
                    const RenderedQueryOptions& options, const GeometryTileData& data,
                    const CanonicalTileID& tileID, const std::vector<const QueryRenderLayer*>& layers,
                    float bearing, float pixelsToTileUnits) const;

    GridIndex<IndexedSubfeature> grid;
    uint32_t sortIndex = 0;
    std::unordered_map<std::string, std::vector<std::string>> bucketLayerIDs;
};

} // namespace navgl
