/*
 * Builds the collision boxes of a label from its shaped edges, its anchor and its line. The two
 * free functions hand the edges of a text or an icon to the constructor, which makes one box for
 * point placement. For line placement it passes a path to boxesAlongLine: the real line for a
 * text, a straight one through the anchor for an icon. That method walks back from the anchor to
 * find the start, then forward, adding square boxes with their scale limits.
 */
#include "engine/symbols/collision_feature.hpp"

#include "engine/symbols/tile_distance.hpp"

#include <cmath>

namespace navgl {

// Multiplies maxScale by the ratio of the stretched to the unstretched length of the rotated
// offset. With no rotation, offset (3, 4) and yStretch 2 the factor is sqrt((64 + 9) / 25), about
// 1.71; with yStretch 1 it is 1.
float CollisionBox::adjustedMaxScale(const std::array<float, 4>& m, float yStretch) const {
    const float rx = m[0] * offset.x + m[1] * offset.y;
    const float ry = m[2] * offset.x + m[3] * offset.y;
    const float s = rx * rx + ry * ry;
    // A box without offset, as for point labels, would divide by zero.
    if (s == 0) return maxScale;
    return maxScale * std::sqrt((ry * ry * yStretch * yStretch + rx * rx) / s);
}

CollisionBoxSet::CollisionBoxSet(const GeometryCoordinates& line, const Anchor& anchor, float top, float bottom,
                                 float left, float right, float boxScale, float padding, bool alongLine,
                                 IndexedSubfeature subfeature, bool isText)
    : indexedFeature(std::move(subfeature)) {
    // Four zero edges mean nothing to place. The check comes before the padding, which would
    // otherwise make a box out of nothing; indexedFeature is set all the same.
    if (top == 0 && bottom == 0 && left == 0 && right == 0) return;
    const float y1 = top * boxScale - padding;
    const float y2 = bottom * boxScale + padding;
    const float x1 = left * boxScale - padding;
    const float x2 = right * boxScale + padding;

    if (!alongLine) {
        CollisionBox box;
        box.anchor = {anchor.x, anchor.y};
        box.x1 = x1;
        box.y1 = y1;
        box.x2 = x2;
        box.y2 = y2;
        boxes.push_back(box);
        return;
    }

    const float height = y2 - y1;
    if (height <= 0) return;
    const GeometryCoordinate anchorPoint{int16_t(anchor.x), int16_t(anchor.y)};
    // The lower limit keeps flat labels from being cut into many tiny boxes: height 6 at boxScale
    // 1 gives size 10. The size is above zero here, as the division by the step needs.
    const float boxSize = std::max(height, 10 * boxScale);
    const float length = x2 - x1;

    if (isText) {
        boxesAlongLine(line, anchorPoint, anchor.segment, length, boxSize);
        return;
    }
    // An icon lies along the straight direction of its segment.
    double dx = 0, dy = 0;
    const long s = anchor.segment;
    // Without a valid segment, or with one of no length, the direction stays (0, 0).
    if (s >= 0 && std::size_t(s) + 1 < line.size()) {
        const int16_t ix = int16_t(line[s + 1].x - line[s].x);
        const int16_t iy = int16_t(line[s + 1].y - line[s].y);
        const double len = std::sqrt(double(ix) * ix + double(iy) * iy);
        if (len != 0) {
            dx = ix / len;
            dy = iy / len;
        }
    }
    // Reaches a full label length to each side of the anchor, leaving room for padding boxes. For
    // direction (0.6, 0.8) and length 20 the ends lie at (-12, -16) and (12, 16) from it.
    const int16_t ex = int16_t(dx * length), ey = int16_t(dy * length);
    GeometryCoordinates straight{{int16_t(anchorPoint.x - ex), int16_t(anchorPoint.y - ey)},
                                 {int16_t(anchorPoint.x + ex), int16_t(anchorPoint.y + ey)}};
    boxesAlongLine(straight, anchorPoint, 0, length, boxSize);
}

void CollisionBoxSet::boxesAlongLine(const GeometryCoordinates& line, GeometryCoordinate p, int32_t segment,
                                     float labelLength, float boxSize) {
    // Boxes overlap by half. Length 40 and size 20 give step 10, four label boxes and two padding
    // boxes at each end; a label shorter than one step gets none.
    const float step = boxSize / 2;
    const int nBoxes = int(std::floor(labelLength / step));
    const int nPitchPaddingBoxes = nBoxes / 2;
    const float firstBoxOffset = -boxSize / 2;
    const float labelStartDistance = -labelLength / 2;
    const float paddingStartDistance = labelStartDistance - labelLength / 8;

    if (line.size() < 2 || segment < 0 || std::size_t(segment) + 1 >= line.size()) return;
    long index = long(segment) + 1;
    // Distances run along the line, with the anchor at -boxSize / 2 rather than at 0.
    float anchorDistance = firstBoxOffset;
    do {
        --index;
        if (index < 0) {
            // If the line begins inside the label, no box is added at all. If only the padding
            // lacks room, the walk starts at the first point.
            if (anchorDistance > labelStartDistance) return;  // no room before the anchor
            index = 0;
            break;
        }
        anchorDistance -= tileDistance(p, line[index]);
        p = line[index];
    } while (anchorDistance > paddingStartDistance);

    float segLength = tileDistance(line[index], line[index + 1]);
    for (int i = -nPitchPaddingBoxes; i < nBoxes + nPitchPaddingBoxes; ++i) {
        const float boxOffset = float(i) * step;
        float boxDistanceToAnchor = labelStartDistance + boxOffset;
        // Padding boxes lie twice as far apart as the label's own.
        if (boxOffset < 0) boxDistanceToAnchor += boxOffset;
        if (boxOffset > labelLength) boxDistanceToAnchor += boxOffset - labelLength;
        // Padding boxes that would lie before the starting point are left out.
        if (boxDistanceToAnchor < anchorDistance) continue;

        bool ended = false;
        // Box distances only grow with i, so the walk never has to turn back. When the line ends,
        // the boxes added so far remain.
        while (anchorDistance + segLength < boxDistanceToAnchor) {
            anchorDistance += segLength;
            ++index;
            if (std::size_t(index) + 1 >= line.size()) {
                ended = true;
                break;
            }
            segLength = tileDistance(line[index], line[index + 1]);
        }
        if (ended) return;

        // Coincident points make a segment of no length: the box sits on them.
        const float t = segLength > 0 ? (boxDistanceToAnchor - anchorDistance) / segLength : 0.0f;
        const auto& a = line[index];
        const auto& b = line[index + 1];
        const CollisionPoint boxAnchor{float(a.x) + t * float(b.x - a.x), float(a.y) + t * float(b.y - a.y)};
        const float distanceToInnerEdge =
            std::max(0.0f, std::fabs(boxDistanceToAnchor - firstBoxOffset) - step / 2);
        // The limit falls with distance from the anchor. For length 40 and size 20, the box at -10
        // has no limit, while the one at 10 has inner edge 15 and limit 20 / 15, about 1.33.
        float maxScale = distanceToInnerEdge == 0
                             ? (labelLength < 0 ? -std::numeric_limits<float>::infinity()
                                                : std::numeric_limits<float>::infinity())
                             : (labelLength / 2) / distanceToInnerEdge;
        // Keeps padding boxes below scale 1, so that they count only when the label covers more of
        // the line than at its normal size.
        if (i < 0 || i >= nBoxes) maxScale = std::min(maxScale, 0.99f);

        CollisionBox box;
        box.anchor = boxAnchor;
        box.offset = {boxAnchor.x - float(p.x), boxAnchor.y - float(p.y)};
        box.x1 = -boxSize / 2;
        box.y1 = -boxSize / 2;
        box.x2 = boxSize / 2;
        box.y2 = boxSize / 2;
        box.maxScale = maxScale;
        boxes.push_back(box);
    }
}

CollisionBoxSet textCollisionFeature(const GeometryCoordinates& line, const Anchor& anchor,
                                     const ShapedText& shapedText, float boxScale, float padding,
                                     style::SymbolPlacementType placement, const IndexedSubfeature& subfeature) {
    return CollisionBoxSet(line, anchor, float(shapedText.top), float(shapedText.bottom), float(shapedText.left),
                           float(shapedText.right), boxScale, padding,
                           placement == style::SymbolPlacementType::Line, subfeature, true);
}

CollisionBoxSet iconCollisionFeature(const GeometryCoordinates& line, const Anchor& anchor,
                                     const std::optional<ShapedIcon>& shapedIcon, float boxScale, float padding,
                                     style::SymbolPlacementType placement, const IndexedSubfeature& subfeature) {
    const bool along = placement == style::SymbolPlacementType::Line;
    // A missing icon is passed as four zero edges, which yields a set without boxes that still
    // carries its subfeature.
    if (!shapedIcon) return CollisionBoxSet(line, anchor, 0, 0, 0, 0, boxScale, padding, along, subfeature, false);
    return CollisionBoxSet(line, anchor, shapedIcon->top, shapedIcon->bottom, shapedIcon->left, shapedIcon->right,
                           boxScale, padding, along, subfeature, false);
}

} // namespace navgl
