#pragma once

// The collision boxes of one label: one box around a point label, or a chain
// of square boxes along the line under a line label with padding boxes past
// both ends, each valid up to a maximum scale.

#include "engine/base/export.hpp"
#include "engine/base/geometry.hpp"
#include "engine/style/types.hpp"
#include "engine/symbols/anchor.hpp"
#include "engine/symbols/shaping.hpp"
#include "engine/tiledata/feature_index.hpp"

#include <array>
#include <limits>
#include <optional>
#include <vector>

namespace navgl {

struct CollisionPoint {
    float x = 0;
    float y = 0;
};

struct CollisionBox {
    CollisionPoint anchor;
    CollisionPoint offset;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float maxScale = std::numeric_limits<float>::infinity();
    float placementScale = 0;

    // maxScale corrected for a box whose offset along its line turns with
    // the rotation (m0, m1, m2, m3) and is stretched by yStretch.
    float adjustedMaxScale(const std::array<float, 4>& rotationMatrix, float yStretch) const;
};

class QOV_EXPORT CollisionBoxSet {
public:
    CollisionBoxSet() = default;
    CollisionBoxSet(const GeometryCoordinates& line, const Anchor& anchor, float top, float bottom, float left,
                    float right, float boxScale, float padding, bool alongLine, IndexedSubfeature subfeature,
                    bool isText);

    std::vector<CollisionBox> boxes;
    IndexedSubfeature indexedFeature;

private:
    void boxesAlongLine(const GeometryCoordinates& line, GeometryCoordinate p, int32_t segment,
                        float labelLength, float boxSize);
};

QOV_EXPORT CollisionBoxSet textCollisionFeature(const GeometryCoordinates& line, const Anchor& anchor,
                                                const ShapedText& shapedText, float boxScale, float padding,
                                                style::SymbolPlacementType placement,
                                                const IndexedSubfeature& subfeature);

QOV_EXPORT CollisionBoxSet iconCollisionFeature(const GeometryCoordinates& line, const Anchor& anchor,
                                                const std::optional<ShapedIcon>& shapedIcon, float boxScale,
                                                float padding, style::SymbolPlacementType placement,
                                                const IndexedSubfeature& subfeature);

} // namespace navgl
