#pragma once

// Textured quads of a label: one per placed glyph and one for the icon, as
// corner offsets in pixels around the anchor with the atlas rectangle to
// sample; and the check that a label can follow a line without bending too
// sharply.

#include "engine/base/export.hpp"
#include "engine/base/geometry.hpp"
#include "engine/style/types.hpp"
#include "engine/symbols/anchor.hpp"
#include "engine/symbols/shaping.hpp"
#include "engine/symbols/tile_atlases.hpp"

#include <array>
#include <vector>

namespace navgl {

struct QuadPoint {
    float x = 0;
    float y = 0;
};

struct SymbolQuad {
    QuadPoint tl, tr, bl, br;
    std::array<uint16_t, 4> tex{{0, 0, 0, 0}};
    WritingMode writingMode = WritingMode::Horizontal;
    QuadPoint glyphOffset;
};

using SymbolQuads = std::vector<SymbolQuad>;

// The evaluated layout values the quad builders read.
struct SymbolQuadLayout {
    float textRotate = 0;                     // degrees
    std::array<float, 2> textOffset{{0, 0}};  // ems
    style::AlignmentType textRotationAlignment = style::AlignmentType::Map;
    style::IconTextFitType iconTextFit = style::IconTextFitType::None;
    std::array<float, 4> iconTextFitPadding{{0, 0, 0, 0}};  // top, right, bottom, left
};

QOV_EXPORT SymbolQuad makeIconQuad(const ShapedIcon& icon, const SymbolQuadLayout& layout, float layoutTextSize,
                                   const ShapedText& shapedText);

QOV_EXPORT SymbolQuads makeGlyphQuads(const ShapedText& shapedText, const SymbolQuadLayout& layout,
                                      style::SymbolPlacementType placement, const GlyphPositionMap& positions);

// True when the label of `labelLength` centred at the anchor stays on the
// line and turns by at most maxAngle within any stretch of windowSize.
QOV_EXPORT bool fitsMaxAngle(const GeometryCoordinates& line, const Anchor& anchor, float labelLength,
                             float windowSize, float maxAngle);

} // namespace navgl
