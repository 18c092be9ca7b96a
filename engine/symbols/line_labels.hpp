#pragma once

// Geometry of labels along lines: lines of equal text that meet end to start
// are merged, lines are clipped to the tile, and label anchors are sampled
// along them at the symbol spacing, each tested for room and sharpness.

#include "engine/base/export.hpp"
#include "engine/base/geometry.hpp"
#include "engine/symbols/anchor.hpp"
#include "engine/symbols/symbol_feature.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace navgl {

// The 64-bit key of a line end: the label text with one point.
QOV_EXPORT uint64_t lineEndKey(const std::u16string& text, const GeometryCoordinate& point);

// Rewrites the first lines of the features in place: a line that continues
// another of the same text is appended to it, and the emptied feature keeps
// its text with an empty first line.
QOV_EXPORT void mergeLineFeatures(std::vector<SymbolFeature>& features);

// The parts of the lines inside x1 ≤ x < x2, y1 ≤ y < y2.
QOV_EXPORT GeometryCollection clipLineGeometry(const GeometryCollection& lines, int16_t x1, int16_t y1,
                                               int16_t x2, int16_t y2);

QOV_EXPORT Anchors lineLabelAnchors(const GeometryCoordinates& line, float spacing, float maxAngle, float textLeft,
                                    float textRight, float iconLeft, float iconRight, float glyphSize,
                                    float boxScale, float overscaling, bool viewportText);

QOV_EXPORT Anchors sampleLineAnchors(const GeometryCoordinates& line, float offset, float spacing,
                                     float angleWindowSize, float maxAngle, float labelLength, bool continuedLine,
                                     bool placeAtMiddle);

} // namespace navgl
