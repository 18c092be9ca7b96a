#pragma once

// The symbol layout of one group of symbol layers (same source layer, same
// layout) in one geometry tile. The tile worker drives it in three steps:
//
//     SymbolLayout layout(parameters, group, std::move(sourceLayer), imageDeps, glyphDeps);
//     // ... fetch the glyphs and images named in glyphDeps and imageDeps ...
//     layout.prepare(glyphMap, glyphAtlas.positions, imageMap, imageAtlas.positions);
//     if (layout.hasSymbolInstances()) bucket = layout.place(collisionTile);
//
// Construction evaluates the leader's layout at the tile's zoom and gathers
// the features with a label text or an icon, recording the glyphs and images
// they need; preparation shapes texts and icons into symbol instances;
// placement writes what the collision tile lets show into a new bucket.
// A feature that cannot be laid out (out of bounds, malformed) is skipped
// and logged; it never costs the rest of the tile.

#include "engine/base/export.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/style/image_types.hpp"
#include "engine/style/immutable.hpp"
#include "engine/style/layers/symbol_layer_impl.hpp"
#include "engine/symbols/collision_tile.hpp"
#include "engine/symbols/glyph.hpp"
#include "engine/symbols/shaping.hpp"
#include "engine/symbols/symbol_bucket.hpp"
#include "engine/symbols/symbol_feature.hpp"
#include "engine/symbols/symbol_instance.hpp"
#include "engine/symbols/symbol_layout_parameters.hpp"
#include "engine/symbols/symbol_paint.hpp"
#include "engine/symbols/tile_atlases.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace navgl {

// Token replacement in a label template: "{key}" becomes the feature's
// value as text. In the construction variant null, list and map values give
// "null", in the preparation variant the empty string.
QOV_EXPORT std::string replaceTokens(const std::string& text, const GeometryTileFeature& feature,
                                     bool constructionVariant);
// The longest decimal number at the start of the text after white space;
// 0 when there is none or it lies outside the float range.
QOV_EXPORT float readLeadingNumber(const std::string& text);

class QOV_EXPORT SymbolLayout {
public:
    // Throws std::out_of_range for an empty group.
    SymbolLayout(const SymbolLayoutParameters& parameters, std::vector<SymbolLayerMember> group,
                 std::unique_ptr<GeometryTileLayer> sourceLayer, ImageDependencies& imageDependencies,
                 GlyphDependencies& glyphDependencies);
    ~SymbolLayout();
    SymbolLayout(const SymbolLayout&) = delete;
    SymbolLayout& operator=(const SymbolLayout&) = delete;

    void prepare(const GlyphMap& glyphs, const GlyphPositions& glyphPositions, const ImageMap& images,
                 const ImagePositions& imagePositions);
    bool hasSymbolInstances() const { return !symbolInstances.empty(); }
    // Places the instances against the collision tile (which records them)
    // and returns the bucket of what shows.
    std::unique_ptr<SymbolBucket> place(CollisionTile& collisionTile);

    // "clear-collision-cache": the tile empties its collision index after
    // placing this layout.
    bool clearsCollisionCache() const;
    const style::SymbolLayoutProperties& layoutProperties() const;

    SymbolLayerPaint layerPaintProperties;
    std::vector<SymbolInstance> symbolInstances;
    std::vector<SymbolFeature> features;

private:
    void addFeature(std::size_t index, const SymbolFeature& feature, const ShapedText& horizontal,
                    const ShapedText& vertical, const std::optional<ShapedIcon>& shapedIcon,
                    const GlyphPositionMap& positions);
    void addToDebugBuffers(SymbolBucket& bucket, const CollisionTile& collisionTile) const;

    std::vector<SymbolLayerMember> group;
    std::unique_ptr<GeometryTileLayer> sourceLayer;
    std::string sourceLayerName;
    std::string bucketName;
    float overscaling = 1;
    float zoom = 0;
    bool stillMode = false;
    float pixelRatio = 1;
    SymbolBucketLayout bucketLayout;
    uint32_t tileSize = 512;
    float tilePixelRatio = 16;
    bool sdfIcons = false;
    bool iconsNeedLinear = false;
    style::DataDrivenPropertyValue<float> textSize;
    style::DataDrivenPropertyValue<float> iconSize;
    LabelRepeatFilter repeatFilter;
    TextLineSplitter bidi;
};

} // namespace navgl
