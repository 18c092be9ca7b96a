#pragma once

// The drawable geometry of the symbol layers that share one layout in one
// tile: a text part and an icon part, each a list of textured quads with
// static vertices and per-frame (dynamic) vertices, and the debug outlines
// of the collision boxes. Filled on the tile's worker by the symbol layout's
// placement, uploaded once on the GUI thread, then drawn every frame; the
// dynamic vertices of line labels are rewritten per frame.

#include "engine/base/export.hpp"
#include "engine/gl/paint_property_binder.hpp"
#include "engine/gl/program.hpp"
#include "engine/gl/resources.hpp"
#include "engine/style/property_value.hpp"
#include "engine/style/types.hpp"
#include "engine/symbols/symbol_paint.hpp"
#include "engine/symbols/symbol_size_binder.hpp"
#include "engine/tiles/bucket.hpp"
#include "engine/util/image.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace navgl {

struct SymbolQuad;

#pragma pack(push, 1)
struct SymbolVertex {
    int16_t x, y;             // label anchor, tile units
    int16_t offsetX, offsetY; // corner offset, 1/64 pixel
    uint16_t texX, texY;      // atlas corner
    uint16_t minSize, maxSize; // tenths
};
struct SymbolDynamicVertex {
    float x, y;     // glyph anchor: tile units, or label-plane units once projected
    float packed;   // 256 × angle byte + placement zoom in tenths
};
struct CollisionBoxVertex {
    int16_t x, y;             // box anchor
    int16_t anchorX, anchorY; // label anchor
    int16_t extrudeX, extrudeY;
    uint8_t maxZoom, placementZoom; // tenths
};
#pragma pack(pop)
static_assert(sizeof(SymbolVertex) == 16, "symbol vertices are 16 bytes");
static_assert(sizeof(SymbolDynamicVertex) == 12, "dynamic symbol vertices are 12 bytes");
static_assert(sizeof(CollisionBoxVertex) == 14, "collision box vertices are 14 bytes");

// A placement zoom packed with an angle as the shaders read it. The zoom is
// clamped to 0 … 25.5 first, so that its tenths never wrap round a byte.
QOV_EXPORT float packDynamicValue(float angle, float placementZoom);
QOV_EXPORT SymbolDynamicVertex dynamicVertex(float x, float y, float angle, float placementZoom);

struct PlacedLabel {
    std::array<float, 2> anchorPoint{{0, 0}};
    uint16_t segment = 0;
    float lowerSize = 0;
    float upperSize = 0;
    std::array<float, 2> lineOffset{{0, 0}};
    float placementZoom = 0;
    bool useVerticalMode = false;
    GeometryCoordinates line;
    std::vector<float> glyphOffsets;
};

struct QOV_EXPORT SymbolBucketPart {
    static constexpr std::size_t maxSegmentVertices = 65535;

    std::vector<SymbolVertex> vertices;
    std::vector<SymbolDynamicVertex> dynamicVertices;
    std::vector<uint16_t> triangles; // three per triangle
    SegmentVector segments;
    std::vector<PlacedLabel> placedLabels;

    std::optional<gl::VertexBuffer> vertexBuffer;
    std::optional<gl::VertexBuffer> dynamicVertexBuffer;
    std::optional<gl::IndexBuffer> indexBuffer;

    // Appends one quad (tl, tr, bl, br) at the label's anchor with the size
    // range and the placement zoom, and its glyph offset to the label.
    void addQuad(const SymbolQuad& quad, const std::array<float, 2>& anchor, float lowerSize, float upperSize,
                 float placementZoom, PlacedLabel& label);
};

struct QOV_EXPORT CollisionBoxPart {
    std::vector<CollisionBoxVertex> vertices;
    std::vector<uint16_t> lines; // two per line
    SegmentVector segments;
    std::optional<gl::VertexBuffer> vertexBuffer;
    std::optional<gl::IndexBuffer> indexBuffer;

    // Four corners in ring order and the four lines between them.
    void addBox(const std::array<CollisionBoxVertex, 4>& corners);
};

// The evaluated layout values that drawing reads, with "auto" alignments
// already resolved by the layout.
struct SymbolBucketLayout {
    style::SymbolPlacementType placement = style::SymbolPlacementType::Point;
    style::AlignmentType iconRotationAlignment = style::AlignmentType::Viewport;
    style::AlignmentType textRotationAlignment = style::AlignmentType::Viewport;
    style::AlignmentType iconPitchAlignment = style::AlignmentType::Viewport;
    style::AlignmentType textPitchAlignment = style::AlignmentType::Viewport;
    bool iconKeepUpright = false;
    bool textKeepUpright = true;
    std::optional<float> iconSizeConstant; // set when "icon-size" is a constant
};

// Per layer id of the group: (icon paint record, text paint record).
using SymbolLayerPaint = std::map<std::string, std::pair<SymbolGroupPaint, SymbolGroupPaint>>;

class QOV_EXPORT SymbolBucket final : public Bucket {
public:
    // The size values must outlive the bucket when they are feature functions
    // (the layout keeps them in its shared layer description).
    SymbolBucket(SymbolBucketLayout layout, const SymbolLayerPaint& paint,
                 const style::DataDrivenPropertyValue<float>& textSize,
                 const style::DataDrivenPropertyValue<float>& iconSize, float zoom, bool iconsAreSdf,
                 bool iconsNeedLinearSampling);
    ~SymbolBucket() override;

    void upload(gl::Context&) override;
    bool hasData() const override;
    bool hasTextData() const { return !text.segments.empty(); }
    bool hasIconData() const { return !icon.segments.empty(); }
    bool hasCollisionBoxData() const { return !collisionBoxes.segments.empty(); }

    // Brings every layer's binders up to the parts' vertex counts for a
    // feature.
    void appendFeatureValues(const PaintFeature& feature);

    struct LayerBinders {
        PaintPropertyBinders icon;
        PaintPropertyBinders text;
    };

    // The tile's glyph and icon atlases, shared with the tile (set by whoever
    // places the layout); `upload` makes their textures.
    std::shared_ptr<const AlphaImage> glyphAtlasImage;
    std::shared_ptr<const PremultipliedImage> iconAtlasImage;
    std::optional<gl::Texture> glyphAtlasTexture;
    std::optional<gl::Texture> iconAtlasTexture;

    SymbolBucketLayout layout;
    bool iconsAreSdf = false;
    bool iconsNeedLinearSampling = false;
    std::map<std::string, LayerBinders> layerBinders;
    std::unique_ptr<SymbolSizeBinder> textSizeBinder;
    SymbolBucketPart text;
    std::unique_ptr<SymbolSizeBinder> iconSizeBinder;
    SymbolBucketPart icon;
    CollisionBoxPart collisionBoxes;
};

} // namespace navgl
