#pragma once

// What the geometry tile worker's layout and placement passes call besides
// the tile data: the bucket of a standard layer, the chart bucket builders
// and the symbol layouts.
//
// `createLayerBucket` is the one place where a layer type gets its standard
// bucket (fill, line, circle, fill-extrusion). `ChartBucketBuilders` stands
// in for the chart symbology's builders until they are joined to the pass
// (its defaults build nothing); `TileSymbolLayout` is what the pass needs of
// a symbol layout, and `standardSymbolLayouts` gives the symbols library's.

#include "engine/base/export.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/renderer/render_layer.hpp"
#include "engine/style/filter.hpp"
#include "engine/style/image_types.hpp"
#include "engine/symbols/glyph.hpp"
#include "engine/symbols/tile_atlases.hpp"
#include "engine/tiledata/feature_index.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"
#include "engine/tiles/bucket.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace navglh {
class SharedTileWorkderData;
}

namespace navgl {

class CollisionTile;

struct BucketParameters {
    OverscaledTileID tileID;
    uint32_t mode = 0; // the map mode
    float pixelRatio = 1;
};

// The layers of one layout group, leader first, with their render layers
// (null for a type that has none yet).
struct LayoutGroupMember {
    Immutable<style::Layer::Impl> impl;
    RenderLayer* renderLayer = nullptr;
};
using LayoutGroup = std::vector<LayoutGroupMember>;

// The standard bucket of a group, empty for a layer type without one.
QOV_EXPORT std::shared_ptr<Bucket> createLayerBucket(const LayoutGroup& group, const BucketParameters& parameters);

// The kinds of value a chart builder reads from a feature attribute.
enum class AttributeKind : uint8_t { Number, String, Bool };

struct AttributeRule {
    std::string key;
    AttributeKind kind;
};

// Whether the value has the kind (any of the three numeric types counts
// as a number).
QOV_EXPORT bool valueHasKind(const Value& value, AttributeKind kind);

// The chart routes, by the marker that begins the leader's id.
enum class ChartRoute : uint8_t { Instruction, CompositeFill, DownloadGrid, CompositeLine, Heatmap };

// The route a group takes by its leader's type and id; empty for a
// standard layer (and for every symbol layer).
QOV_EXPORT std::optional<ChartRoute> chartRouteFor(style::LayerType type, const std::string& layerID);

class QOV_EXPORT ChartBucketBuilders {
public:
    virtual ~ChartBucketBuilders();

    // The attributes each feature must carry, with their kinds, for the
    // route's builder; the pass hands the builder only features that do.
    virtual std::vector<AttributeRule> requiredAttributes(ChartRoute) const { return {}; }

    virtual std::shared_ptr<Bucket> buildInstructionBucket(const std::atomic<bool>& obsolete,
                                                           const GeometryTileLayer& layer,
                                                           const style::Filter& filter,
                                                           const BucketParameters& parameters,
                                                           const LayoutGroup& group) const;
    // `grid` for the download grid; `index` and `addToIndex` for the
    // features drawn (the pass never asks to index them).
    virtual std::shared_ptr<Bucket> buildCompositeFillBucket(const std::atomic<bool>& obsolete,
                                                             const GeometryTileLayer& layer,
                                                             const style::Filter& filter,
                                                             const BucketParameters& parameters,
                                                             const LayoutGroup& group, bool grid,
                                                             FeatureIndex& index, bool addToIndex) const;
    virtual std::shared_ptr<Bucket> buildCompositeLineBucket(const std::atomic<bool>& obsolete,
                                                             const GeometryTileLayer& layer,
                                                             const style::Filter& filter,
                                                             const BucketParameters& parameters,
                                                             const LayoutGroup& group) const;
    virtual std::shared_ptr<Bucket> buildHeatmapBucket(const std::atomic<bool>& obsolete,
                                                       const GeometryTileLayer& layer,
                                                       const BucketParameters& parameters,
                                                       const std::shared_ptr<const navglh::SharedTileWorkderData>& shared,
                                                       const LayoutGroup& group) const;
};

// The symbol layout of one symbol group.
class QOV_EXPORT TileSymbolLayout {
public:
    virtual ~TileSymbolLayout();
    virtual void prepare(const GlyphMap& glyphs, const GlyphPositions& glyphPositions, const ImageMap& images,
                         const ImagePositions& iconPositions) = 0;
    virtual bool hasSymbolInstances() const = 0;
    virtual std::shared_ptr<Bucket> place(CollisionTile& collisionTile) = 0;
    // The layout property "clear-collision-cache".
    virtual bool clearsCollisionCache() const = 0;
    // The ids of the layers of the group.
    virtual std::vector<std::string> layerIDs() const = 0;
    // The tile's glyph and icon atlases, after every preparation; the
    // buckets placed afterwards draw from them.
    virtual void setAtlases(std::shared_ptr<const AlphaImage> glyphs, std::shared_ptr<const PremultipliedImage> icons);
};

using SymbolLayoutFactory = std::function<std::unique_ptr<TileSymbolLayout>(
    const BucketParameters&, const LayoutGroup&, std::unique_ptr<GeometryTileLayer>, GlyphDependencies& glyphNeeds,
    ImageDependencies& imageNeeds)>;

// The symbols library's layout for symbol groups whose render layers are
// symbol layers (other groups get none).
QOV_EXPORT SymbolLayoutFactory standardSymbolLayouts();

// What the worker calls; shared by all tiles of a map and never changed
// once handed out.
struct TileWorkerHooks {
    std::shared_ptr<const ChartBucketBuilders> chartBuilders;
    SymbolLayoutFactory symbolLayouts; // empty: symbol groups get no layout
};

} // namespace navgl
