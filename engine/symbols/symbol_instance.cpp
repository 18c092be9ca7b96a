/*
 * Turns one feature's shaped text and icon into symbol instances, each with an anchor, collision
 * features and, where needed, quads. `symbolFeatureParams` first converts the layout values into
 * tile units, and its result is passed to `addFeatureInstances`. That function takes candidate
 * anchors from `featureAnchors`, drops repeated or unwanted ones, and builds the rest with
 * `makeSymbolInstance`. The `LabelRepeatFilter` carries state from feature to feature, so the
 * order in which features are added affects which labels remain.
 */
#include "engine/symbols/symbol_instance.hpp"

#include "engine/symbols/line_labels.hpp"
#include "engine/tessellate/pole_of_inaccessibility.hpp"
#include "engine/tiledata/tile_geometry.hpp"
#include "engine/util/log.hpp"

#include <cmath>

namespace navgl {

namespace {

constexpr float tileExtent = 8192;
// One layout pixel at zoom without overscaling.
constexpr double poleOfInaccessibilityPrecision = 8192.0 / 512.0;

} // namespace

// Keeps the spacing at 1 pixel or more, so anchors along a line always advance. The comparison is
// false for NaN, which therefore also gives 1.
float effectiveSymbolSpacing(float spacingPixels) { return spacingPixels >= 1 ? spacingPixels : 1.0f; }

// Lengths are multiplied by `tilePixelRatio` to get from pixels to tile units; offsets are passed
// through unchanged. With a text size of 16 and a ratio of 16, `textBoxScale` is 16 / 24 × 16,
// about 10.67.
SymbolFeatureParams symbolFeatureParams(const SymbolFeatureLayout& layout,
                                        const std::optional<ShapedIcon>& shapedIcon, float tilePixelRatio,
                                        float textSizeScale, float iconSizeScale) {
    using P = style::SymbolPlacementType;
    SymbolFeatureParams p;
    p.placement = layout.placement;
    p.textSize = layout.textSize * textSizeScale;
    const float iconSize = layout.iconSize * iconSizeScale;
    p.textBoxScale = p.textSize / 24 * tilePixelRatio;
    p.iconBoxScale = iconSize * tilePixelRatio;
    // Built from the largest text size instead of the current one. `featureAnchors` spaces line
    // labels with it, so their anchors do not depend on `textSize`.
    p.maxTextBoxScale = textSizeScale * layout.maxTextSize * tilePixelRatio / 24;

    float spacing = layout.symbolSpacing;
    if (layout.symbolSpacingOpt && layout.placement == P::Line && shapedIcon) {
        // Spaces the icons by their own width, so that they follow each other without a gap: 40
        // texture pixels at pixel ratio 2 give a spacing of 20.
        spacing = float(shapedIcon->image.textureRect[2]) / shapedIcon->image.pixelRatio;
    }
    p.symbolSpacing = effectiveSymbolSpacing(spacing) * tilePixelRatio;
    p.avoidEdges = layout.symbolAvoidEdges && layout.placement == P::Point;
    p.textPadding = layout.textPadding * tilePixelRatio;
    p.iconPadding = layout.iconPadding * tilePixelRatio;
    p.maxAngle = float(double(layout.textMaxAngle) * M_PI / 180.0);
    // Text follows the line only with map alignment and line placement together. Otherwise it is
    // laid out as point text, even when its anchors come from a line. The icon below follows the
    // same rule.
    p.textPlacement =
        layout.textRotationAlignment == style::AlignmentType::Map && layout.placement == P::Line ? P::Line : P::Point;
    p.iconPlacement =
        layout.iconRotationAlignment == style::AlignmentType::Map && layout.placement == P::Line ? P::Line : P::Point;
    p.viewportText = layout.textRotationAlignment == style::AlignmentType::Viewport;
    // Uses the spacing already converted to tile units: 250 pixels at a ratio of 16 make 4000, so
    // equal texts must be at least 2000 apart.
    p.textRepeatDistance = p.symbolSpacing / 2;
    p.textOffset = layout.textOffset;
    p.iconOffset = layout.iconOffset;
    return p;
}

// Line placement ignores the feature type and spreads anchors along the clipped lines. Otherwise
// the type decides: one anchor inside each polygon, one at the first vertex of each line, or one
// at each point. Every anchor carries the line that its collision features are later built from.
// An unknown type or empty geometry gives an empty result.
std::vector<AnchorOnLine> featureAnchors(FeatureType type, const GeometryCollection& geometry,
                                         const SymbolFeatureParams& params, const ShapedText& horizontal,
                                         const ShapedText& vertical, const std::optional<ShapedIcon>& shapedIcon,
                                         float overscaling) {
    std::vector<AnchorOnLine> result;
    if (params.placement == style::SymbolPlacementType::Line) {
        // Vertical text takes precedence when both forms exist; `makeSymbolInstance` makes the
        // same choice for the collision feature, and the two should stay in step.
        const ShapedText& text = vertical.hasText() ? vertical : horizontal;
        const float iconLeft = shapedIcon ? shapedIcon->left : 0;
        const float iconRight = shapedIcon ? shapedIcon->right : 0;
        // Clipping to the tile square can cut one line into several, and each piece is given
        // anchors of its own and kept with them.
        for (const auto& line : clipLineGeometry(geometry, 0, 0, 8192, 8192)) {
            for (const Anchor& a : lineLabelAnchors(line, params.symbolSpacing, params.maxAngle, float(text.left),
                                                    float(text.right), iconLeft, iconRight, 24,
                                                    params.maxTextBoxScale, overscaling, params.viewportText)) {
                result.push_back({a, line});
            }
        }
        return result;
    }
    switch (type) {
    case FeatureType::Polygon:
        for (const GeometryCollection& polygon : classifyRings(geometry)) {
            // A ring without area has no inside to label.
            if (polygon.empty() || signedArea(polygon[0]) == 0) continue;
            std::vector<tessellate::Ring> rings;
            for (const auto& ring : polygon) {
                tessellate::Ring r;
                r.reserve(ring.size());
                for (const auto& p : ring) r.push_back({double(p.x), double(p.y)});
                rings.push_back(std::move(r));
            }
            // Finds the inner point farthest from the outline, to within 16 tile units (8192 /
            // 512). Unlike a centroid, it stays inside concave shapes and out of holes.
            const auto pole = tessellate::poleOfInaccessibility(rings, poleOfInaccessibilityPrecision);
            result.push_back({Anchor(float(pole.point.x), float(pole.point.y), 0, 0.5f), polygon[0]});
        }
        break;
    case FeatureType::LineString:
        for (const auto& line : geometry) {
            if (line.empty()) continue;
            result.push_back({Anchor(float(line[0].x), float(line[0].y), 0, 0.5f), line});
        }
        break;
    case FeatureType::Point:
        for (const auto& points : geometry) {
            for (const auto& p : points) {
                result.push_back({Anchor(float(p.x), float(p.y), 0, 0.5f), GeometryCoordinates{p}});
            }
        }
        break;
    case FeatureType::Unknown:
        break;
    }
    return result;
}

// Tests and records in one call: an accepted anchor is remembered under its text, a refused one is
// not. With a distance of 100 and anchors at x = 0, 80 and 160, the second is refused and the
// third accepted, since it is compared only with the first. An anchor exactly at the distance is
// accepted.
bool LabelRepeatFilter::anchorIsTooClose(const std::u16string& text, float repeatDistance, const Anchor& anchor) {
    auto it = compareText_.find(text);
    if (it == compareText_.end()) {
        it = compareText_.emplace(text, std::vector<Anchor>{}).first;
    } else {
        for (const Anchor& other : it->second) {
            const float dx = other.x - anchor.x, dy = other.y - anchor.y;
            if (std::sqrt(dx * dx + dy * dy) < repeatDistance) return true;
        }
    }
    it->second.push_back(anchor);
    return false;
}

// Collision features are made in every case, but quads only when `addToBuffers` is set. An
// instance can thus have `hasText` true and no glyph quads; it still takes part in collisions
// without being drawn.
SymbolInstance makeSymbolInstance(const Anchor& anchor, const GeometryCoordinates& line,
                                  const ShapedText& horizontal, const ShapedText& vertical,
                                  const std::optional<ShapedIcon>& shapedIcon, const SymbolQuadLayout& quadLayout,
                                  const SymbolFeatureParams& params, bool addToBuffers, uint32_t index,
                                  const GlyphPositionMap& positions, const IndexedSubfeature& subfeature,
                                  uint64_t featureIndex) {
    SymbolInstance s;
    s.anchor = anchor;
    s.line = line;
    s.index = index;
    s.hasText = horizontal.hasText() || vertical.hasText();
    s.hasIcon = shapedIcon.has_value();
    s.textCollisionFeature = textCollisionFeature(line, anchor, vertical.hasText() ? vertical : horizontal,
                                                  params.textBoxScale, params.textPadding, params.textPlacement,
                                                  subfeature);
    s.iconCollisionFeature = iconCollisionFeature(line, anchor, shapedIcon, params.iconBoxScale, params.iconPadding,
                                                  params.iconPlacement, subfeature);
    s.featureIndex = featureIndex;
    s.textOffset = params.textOffset;
    s.iconOffset = params.iconOffset;
    if (addToBuffers) {
        if (shapedIcon) s.iconQuad = makeIconQuad(*shapedIcon, quadLayout, params.textSize, horizontal);
        // Both writing modes share one list, horizontal quads first and vertical ones after them.
        for (const ShapedText* shaped : {&horizontal, &vertical}) {
            if (!shaped->hasText()) continue;
            auto quads = makeGlyphQuads(*shaped, quadLayout, params.textPlacement, positions);
            s.glyphQuads.insert(s.glyphQuads.end(), quads.begin(), quads.end());
        }
    }
    // Bit 1 stands for horizontal text and bit 2 for vertical, so a label with both has 3 and an
    // icon alone has 0.
    s.writingModes = uint8_t((horizontal.hasText() ? 1 : 0) | (vertical.hasText() ? 2 : 0));
    return s;
}

// Either adds all of the feature's remaining instances or, after an exception, removes those
// already added and returns false. True does not mean that anything was added, since a feature may
// have no usable anchors.
bool addFeatureInstances(std::vector<SymbolInstance>& instances, LabelRepeatFilter& repeatFilter, FeatureType type,
                         const GeometryCollection& geometry, const std::optional<std::u16string>& text,
                         const ShapedText& horizontal, const ShapedText& vertical,
                         const std::optional<ShapedIcon>& shapedIcon, const SymbolQuadLayout& quadLayout,
                         const SymbolFeatureParams& params, const GlyphPositionMap& positions,
                         IndexedSubfeature subfeature, uint64_t featureIndex, float overscaling,
                         bool stillMapMode) {
    const std::size_t before = instances.size();
    // All instances of the feature share this sort index, the position of its first one, while
    // `index` is each instance's own position in the vector.
    subfeature.sortIndex = before;
    try {
        const bool line = params.placement == style::SymbolPlacementType::Line;
        for (const AnchorOnLine& a :
             featureAnchors(type, geometry, params, horizontal, vertical, shapedIcon, overscaling)) {
            // Repeats are filtered only for line placement with text. Icons without text and point
            // labels may stand as close together as their anchors do.
            if (line && text && repeatFilter.anchorIsTooClose(*text, params.textRepeatDistance, a.anchor)) continue;
            const float x = a.anchor.x, y = a.anchor.y;
            // The range is half open: an anchor exactly at 8192 is outside, and the neighbouring
            // tile sees the same place as 0. Two adjacent tiles therefore do not both draw it.
            const bool withinTile = x >= 0 && x < tileExtent && y >= 0 && y < tileExtent;
            if (params.avoidEdges && !withinTile && x != tileExtent && y != tileExtent) continue;
            // Outside anchors still become instances, so that labels reaching in from beyond the
            // edge can collide with those inside. In still mode they get quads as well.
            const bool addToBuffers = withinTile || stillMapMode;
            instances.push_back(makeSymbolInstance(a.anchor, a.line, horizontal, vertical, shapedIcon, quadLayout,
                                                   params, addToBuffers, uint32_t(instances.size()), positions,
                                                   subfeature, featureIndex));
        }
    } catch (const std::exception& e) {
        // One bad feature costs its own labels, not the tile's.
        instances.erase(instances.begin() + std::ptrdiff_t(before), instances.end());
        Log::record(EventSeverity::Warning, Event::ParseTile,
                    "symbol feature " + std::to_string(featureIndex) + " skipped: " + e.what());
        return false;
    }
    return true;
}

} // namespace navgl
