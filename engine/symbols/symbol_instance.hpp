#pragma once

// Symbol instances: one candidate label of a feature at one anchor, with its
// line, collision boxes and quads; and the choice of anchors for a feature by
// the layout's placement and the feature's type.

#include "engine/base/export.hpp"
#include "engine/base/geometry.hpp"
#include "engine/style/types.hpp"
#include "engine/symbols/anchor.hpp"
#include "engine/symbols/collision_feature.hpp"
#include "engine/symbols/quads.hpp"
#include "engine/symbols/shaping.hpp"
#include "engine/symbols/tile_atlases.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace navgl {

struct SymbolInstance {
    Anchor anchor;
    GeometryCoordinates line;
    uint32_t index = 0;
    bool hasText = false;
    bool hasIcon = false;
    SymbolQuads glyphQuads;
    std::optional<SymbolQuad> iconQuad;
    CollisionBoxSet textCollisionFeature;
    CollisionBoxSet iconCollisionFeature;
    uint8_t writingModes = 0;  // 1: horizontal glyphs, 2: vertical glyphs
    uint64_t featureIndex = 0;
    std::array<float, 2> textOffset{{0, 0}};  // ems
    std::array<float, 2> iconOffset{{0, 0}};  // pixels
};

// The layout values of one feature that its instances share, evaluated for
// the feature (sizes at the layout's zoom + 1, the maximum text size at 18).
struct SymbolFeatureLayout {
    style::SymbolPlacementType placement = style::SymbolPlacementType::Point;
    float textSize = 16;
    float iconSize = 1;
    float maxTextSize = 16;
    float symbolSpacing = 250;  // pixels
    bool symbolSpacingOpt = false;
    bool symbolAvoidEdges = false;
    float textPadding = 2;
    float iconPadding = 2;
    float textMaxAngle = 45;  // degrees
    style::AlignmentType textRotationAlignment = style::AlignmentType::Map;
    style::AlignmentType iconRotationAlignment = style::AlignmentType::Map;
    std::array<float, 2> textOffset{{0, 0}};
    std::array<float, 2> iconOffset{{0, 0}};
};

// What the instances of one feature share, in tile units where lengths.
struct SymbolFeatureParams {
    style::SymbolPlacementType placement = style::SymbolPlacementType::Point;
    float textSize = 16;  // layout pixels, accessibility scale applied
    float textBoxScale = 1;
    float iconBoxScale = 1;
    float maxTextBoxScale = 1;
    float symbolSpacing = 0;
    float textRepeatDistance = 0;
    bool avoidEdges = false;
    float textPadding = 0;
    float iconPadding = 0;
    float maxAngle = 0;  // radians
    style::SymbolPlacementType textPlacement = style::SymbolPlacementType::Point;
    style::SymbolPlacementType iconPlacement = style::SymbolPlacementType::Point;
    bool viewportText = false;
    std::array<float, 2> textOffset{{0, 0}};
    std::array<float, 2> iconOffset{{0, 0}};
};

// A symbol spacing below one pixel (or not a number) counts as one pixel, so
// that anchor sampling along a line always advances.
QOV_EXPORT float effectiveSymbolSpacing(float spacingPixels);

QOV_EXPORT SymbolFeatureParams symbolFeatureParams(const SymbolFeatureLayout& layout,
                                                   const std::optional<ShapedIcon>& shapedIcon,
                                                   float tilePixelRatio, float textSizeScale, float iconSizeScale);

struct AnchorOnLine {
    Anchor anchor;
    GeometryCoordinates line;
};

// The candidate anchors of a feature: sampled along its clipped lines for
// line placement, else the pole of inaccessibility of each polygon, the first
// point of each line string, or every point.
QOV_EXPORT std::vector<AnchorOnLine> featureAnchors(FeatureType type, const GeometryCollection& geometry,
                                                    const SymbolFeatureParams& params,
                                                    const ShapedText& horizontal, const ShapedText& vertical,
                                                    const std::optional<ShapedIcon>& shapedIcon,
                                                    float overscaling);

// Keeps line labels of equal text apart by at least the repeat distance.
class QOV_EXPORT LabelRepeatFilter {
public:
    // True when an anchor kept for the same text lies closer than
    // repeatDistance; otherwise the anchor is kept and false returned.
    bool anchorIsTooClose(const std::u16string& text, float repeatDistance, const Anchor& anchor);

private:
    std::map<std::u16string, std::vector<Anchor>> compareText_;
};

QOV_EXPORT SymbolInstance makeSymbolInstance(const Anchor& anchor, const GeometryCoordinates& line,
                                             const ShapedText& horizontal, const ShapedText& vertical,
                                             const std::optional<ShapedIcon>& shapedIcon,
                                             const SymbolQuadLayout& quadLayout, const SymbolFeatureParams& params,
                                             bool addToBuffers, uint32_t index, const GlyphPositionMap& positions,
                                             const IndexedSubfeature& subfeature, uint64_t featureIndex);

// Appends the instances of one feature: anchors, the repeat filter for line
// labels with text, edge avoidance and the tile bounds. Instances outside the
// tile get no quads unless the map mode is still. A feature that fails (its
// geometry or text out of bounds, memory exhausted) adds nothing, is logged
// and gives false; the instances of earlier features stay.
QOV_EXPORT bool addFeatureInstances(std::vector<SymbolInstance>& instances, LabelRepeatFilter& repeatFilter,
                                    FeatureType type, const GeometryCollection& geometry,
                                    const std::optional<std::u16string>& text, const ShapedText& horizontal,
                                    const ShapedText& vertical, const std::optional<ShapedIcon>& shapedIcon,
                                    const SymbolQuadLayout& quadLayout, const SymbolFeatureParams& params,
                                    const GlyphPositionMap& positions, IndexedSubfeature subfeature,
                                    uint64_t featureIndex, float overscaling, bool stillMapMode);

} // namespace navgl
