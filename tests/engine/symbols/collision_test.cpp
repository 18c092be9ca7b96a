/*
 * Checks how labels become collision boxes and how a collision tile finds the smallest scale at
 * which a label can be shown. A CollisionBoxSet is built around an anchor, computePlacementScale
 * weighs it against the boxes already in the tile, and insertBoxes then stores it at the resulting
 * scale. Labels inserted earlier therefore take priority over later ones. queryRenderedSymbols
 * finds stored labels by area and scale. The tile tests use a flat, unrotated camera, so expected
 * scales can be worked out by hand.
 */
#include "engine/symbols/collision_tile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace navgl;

namespace {

// As a box's maxScale, infinity means that the box counts however far the scale grows.
constexpr float inf = std::numeric_limits<float>::infinity();

IndexedSubfeature feature(uint64_t index) {
    IndexedSubfeature f;
    // The index is what the queries return, so each label in a tile gets its own number to be
    // recognised by.
    f.index = index;
    f.sourceLayerName = "soundg";
    f.bucketName = "labels";
    f.sortIndex = index;
    return f;
}

// A point label of 20 × 20 tile units at (x, y).
CollisionBoxSet pointLabel(float x, float y, uint64_t index) {
    // The extents are vertical first, then horizontal, followed by the box scale. The first false
    // asks for a single box instead of a row along a line, which is why the line can be empty.
    return CollisionBoxSet({}, Anchor(x, y, 0, 0.5f), -10, 10, -10, 10, 1, 0, false, feature(index), true);
}

PlacementConfig flatCamera() {
    PlacementConfig c;
    // Equal distances give a perspective ratio of 1, which leaves the tile's scale limits at 0.5
    // and 2.
    c.cameraToCenterDistance = 100;
    c.cameraToTileDistance = 100;
    return c;
}

GeometryCoordinates square(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // The ring is closed: its first point is repeated at the end.
    return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
}

} // namespace

TEST(CollisionFeature, PointAndEmptyLabels) {
    const CollisionBoxSet point = pointLabel(100, 200, 1);
    ASSERT_EQ(point.boxes.size(), 1u);
    EXPECT_EQ(point.boxes[0].maxScale, inf);
    EXPECT_FLOAT_EQ(point.boxes[0].offset.x, 0);
    EXPECT_FLOAT_EQ(point.boxes[0].x1, -10);

    EXPECT_TRUE(iconCollisionFeature({}, Anchor(1, 1, 0, 0.5f), std::nullopt, 1, 2,
                                     style::SymbolPlacementType::Point, feature(1))
                    .boxes.empty());
    EXPECT_TRUE(textCollisionFeature({}, Anchor(1, 1, 0, 0.5f), ShapedText{}, 1, 0,
                                     style::SymbolPlacementType::Point, feature(1))
                    .boxes.empty());
}

TEST(CollisionFeature, BoxesAlongALine) {
    const GeometryCoordinates line{{0, 100}, {1000, 100}};
    // The last argument is the index of the line segment that holds the anchor. Walking along the
    // line starts there, so it has to match the position.
    const Anchor anchor(500, 100, 0, 0.5f, 0);
    // Length 96, height 24: 8 label boxes and 4 padding boxes on each side.
    const CollisionBoxSet set(line, anchor, -12, 12, -48, 48, 1, 0, true, feature(1), true);
    // Boxes are as wide as the label is high, 24, so the 8 that cover a length of 96 overlap one
    // another.
    ASSERT_EQ(set.boxes.size(), 16u);
    int infinite = 0;
    for (std::size_t i = 0; i < set.boxes.size(); ++i) {
        const CollisionBox& b = set.boxes[i];
        EXPECT_FLOAT_EQ(b.x2 - b.x1, 24);
        EXPECT_FLOAT_EQ(b.anchor.y, 100);
        if (i < 4 || i >= 12) {
            // Padding boxes matter only below scale 1, where the label covers more tile units than
            // its own length at scale 1.
            EXPECT_LE(b.maxScale, 0.99f) << i;
        }
        if (b.maxScale == inf) ++infinite;
    }
    // One box holds at every scale. The others drop out as the scale grows, because the label then
    // covers less of the line.
    EXPECT_EQ(infinite, 1);
    // The label itself runs from 500 - 48 = 452 to 500 + 48 = 548.
    EXPECT_LT(set.boxes.front().anchor.x, 452);  // padding reaches past the label
    EXPECT_GT(set.boxes.back().anchor.x, 548);

    // No room before the anchor: no boxes at all.
    const CollisionBoxSet cramped(line, Anchor(20, 100, 0, 0.5f, 0), -12, 12, -48, 48, 1, 0, true, feature(1), true);
    // Half the label is 48 long, but only 20 units of line lie before the anchor.
    EXPECT_TRUE(cramped.boxes.empty());
    // Only the padding lacks room: the boxes before the start are left out.
    const CollisionBoxSet nearStart(line, Anchor(50, 100, 0, 0.5f, 0), -12, 12, -48, 48, 1, 0, true, feature(1),
                                    true);
    // Here the label starts at 50 - 48 = 2 and still fits on the line; just the padding would
    // begin before 0.
    EXPECT_FALSE(nearStart.boxes.empty());
    EXPECT_LT(nearStart.boxes.size(), 16u);
    for (const auto& b : nearStart.boxes) EXPECT_GE(b.anchor.x, 0);

    // A flat label still gets boxes of 10 × box scale.
    const CollisionBoxSet flat(line, anchor, -1, 1, -48, 48, 2, 0, true, feature(1), true);
    ASSERT_FALSE(flat.boxes.empty());
    EXPECT_FLOAT_EQ(flat.boxes[0].x2 - flat.boxes[0].x1, 20);
    // Zero height: nothing.
    EXPECT_TRUE(CollisionBoxSet(line, anchor, 0, 0, -48, 48, 1, 0, true, feature(1), true).boxes.empty());
}

TEST(CollisionFeature, CoincidentPointsGiveFiniteBoxes) {
    // The walk back ends on the first, zero-length segment, where the first
    // label box lies.
    const GeometryCoordinates line{{400, 100}, {400, 100}, {1000, 100}};
    const CollisionBoxSet set(line, Anchor(436, 100, 0, 0.5f, 1), -12, 12, -48, 48, 1, 0, true, feature(1), true);
    ASSERT_FALSE(set.boxes.empty());
    for (const auto& b : set.boxes) {
        // Interpolating along a segment of length zero can divide 0 by 0. The resulting NaN makes
        // ordinary comparisons false, so it is tested for directly.
        EXPECT_TRUE(std::isfinite(b.anchor.x) && std::isfinite(b.anchor.y));
    }
    EXPECT_FLOAT_EQ(set.boxes[0].anchor.x, 400);
}

TEST(CollisionFeature, AdjustedMaxScale) {
    CollisionBox b;
    b.maxScale = 2;
    const std::array<float, 4> identity{{1, 0, 0, 1}};
    EXPECT_FLOAT_EQ(b.adjustedMaxScale(identity, 3), 2);  // zero offset
    b.offset = {0, 10};
    EXPECT_FLOAT_EQ(b.adjustedMaxScale(identity, 1), 2);
    // The offset points along y, the stretched direction, so a stretch of 3 triples the limit: 2 ×
    // 3 = 6. With a zero offset there is nothing to stretch and the limit stays at 2.
    EXPECT_FLOAT_EQ(b.adjustedMaxScale(identity, 3), 6);
}

TEST(CollisionTile, Construction) {
    const CollisionTile flat(flatCamera());
    EXPECT_FLOAT_EQ(flat.perspectiveRatio, 1);
    EXPECT_FLOAT_EQ(flat.yStretch, 1);
    EXPECT_FLOAT_EQ(flat.minScale, 0.5f);
    EXPECT_FLOAT_EQ(flat.maxScale, 2.0f);
    // The sign of the zero does not matter, since -0.0f equals 0.0f; this is the identity, no
    // rotation.
    EXPECT_EQ(flat.rotationMatrix, (std::array<float, 4>{{1, -0.0f, 0, 1}}));

    PlacementConfig near = flatCamera();
    near.cameraToTileDistance = 0;
    const CollisionTile n(near);
    EXPECT_FLOAT_EQ(n.perspectiveRatio, 0.5f);
    // The limit is divided by the perspective ratio: 2 / 0.5 = 4.
    EXPECT_FLOAT_EQ(n.maxScale, 4.0f);

    PlacementConfig pitched = flatCamera();
    pitched.pitch = float(M_PI / 3);
    // The stretch is 1 / cos(pitch), and the cosine of 60 degrees is 0.5.
    EXPECT_NEAR(CollisionTile(pitched).yStretch, 2, 1e-4);
    // An unset camera (0 ÷ 0) keeps a stretch of 1.
    EXPECT_FLOAT_EQ(CollisionTile(PlacementConfig{}).yStretch, 1);
}

TEST(CollisionTile, HigherPriorityLabelWins) {
    CollisionTile tile(flatCamera());
    CollisionBoxSet first = pointLabel(100, 100, 1);
    const float s1 = tile.computePlacementScale(first, false, false);
    EXPECT_FLOAT_EQ(s1, tile.minScale);
    tile.insertBoxes(first, s1, false);
    // insertBoxes also writes the scale into the caller's own boxes, so the set passed in cannot
    // be const.
    EXPECT_FLOAT_EQ(first.boxes[0].placementScale, s1);

    // The same place: blocked at every scale, and inserting it adds nothing.
    CollisionBoxSet second = pointLabel(100, 100, 2);
    const float s2 = tile.computePlacementScale(second, false, false);
    // A result at or above maxScale means that the label does not fit anywhere in the tile's
    // range.
    EXPECT_GE(s2, tile.maxScale);
    tile.insertBoxes(second, s2, false);

    // 15 units apart, 20 wide: clear from a scale of 20 / 15.
    CollisionBoxSet third = pointLabel(115, 100, 3);
    // Anchors move apart with the scale while labels keep their size: at scale s the distance is
    // 15s, which reaches 20 at s = 1.33.
    EXPECT_NEAR(tile.computePlacementScale(third, false, false), 20.0f / 15.0f, 1e-5);
    // Boxes apart at scale 1 are not weighed against each other.
    EXPECT_FLOAT_EQ(tile.computePlacementScale(pointLabel(130, 100, 4), false, false), tile.minScale);
    // Overlap allowed: the minimum whatever the tree holds.
    EXPECT_FLOAT_EQ(tile.computePlacementScale(second, true, false), tile.minScale);

    const auto hits = tile.queryRenderedSymbols(square(90, 90, 110, 110), 1);
    // Two labels were placed here, but the second was blocked and never stored, so only the first
    // is found.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].index, 1u);
}

TEST(CollisionTile, AvoidEdges) {
    const CollisionTile tile(flatCamera());
    // The label reaches from -5 to 15 and crosses the tile edge. It clears the edge only at 10 / 5
    // = 2, already the maximum scale, and so counts as blocked.
    EXPECT_GE(tile.computePlacementScale(pointLabel(5, 100, 1), false, true), tile.maxScale);
    EXPECT_GE(tile.computePlacementScale(pointLabel(100, 8190, 1), false, true), tile.maxScale);
    EXPECT_FLOAT_EQ(tile.computePlacementScale(pointLabel(100, 100, 1), false, true), tile.minScale);
    EXPECT_FLOAT_EQ(tile.computePlacementScale(pointLabel(5, 100, 1), false, false), tile.minScale);
}

TEST(CollisionTile, IgnoredPlacementAndQueryScales) {
    CollisionTile tile(flatCamera());
    CollisionBoxSet ignored = pointLabel(100, 100, 1);
    // With true the label is stored for queries but does not block others: the next label at the
    // same spot still gets the minimum scale, and the query further down finds this one.
    tile.insertBoxes(ignored, tile.minScale, true);
    CollisionBoxSet other = pointLabel(100, 100, 2);
    EXPECT_FLOAT_EQ(tile.computePlacementScale(other, false, false), tile.minScale);

    CollisionBoxSet late = pointLabel(400, 400, 3);
    // The label is placed from scale 1.5 on, so a query at 1 misses it and one at 1.6 finds it.
    tile.insertBoxes(late, 1.5f, false);

    EXPECT_EQ(tile.queryRenderedSymbols(square(90, 90, 110, 110), 1).size(), 1u);
    EXPECT_TRUE(tile.queryRenderedSymbols(square(390, 390, 410, 410), 1).empty());  // below its scale
    EXPECT_EQ(tile.queryRenderedSymbols(square(390, 390, 410, 410), 1.6f).size(), 1u);
    EXPECT_TRUE(tile.queryRenderedSymbols({}, 1).empty());

    // A box past its maximum scale is not found.
    CollisionBoxSet limited = pointLabel(700, 700, 4);
    // The label is visible from 0.5 up to 1, so 0.9 lies inside its range and 1.5 past it.
    limited.boxes[0].maxScale = 1;
    tile.insertBoxes(limited, 0.5f, false);
    EXPECT_EQ(tile.queryRenderedSymbols(square(690, 690, 710, 710), 0.9f).size(), 1u);
    EXPECT_TRUE(tile.queryRenderedSymbols(square(690, 690, 710, 710), 1.5f).empty());

    // A label with several boxes is reported once.
    const GeometryCoordinates line{{0, 1000}, {2000, 1000}};
    CollisionBoxSet along(line, Anchor(1000, 1000, 0, 0.5f, 0), -12, 12, -48, 48, 1, 0, true, feature(5), true);
    tile.insertBoxes(along, 0.5f, false);
    // The area covers several boxes of the same label, which must be merged into one hit.
    EXPECT_EQ(tile.queryRenderedSymbols(square(900, 980, 1100, 1020), 1).size(), 1u);
}
