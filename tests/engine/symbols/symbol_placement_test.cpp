/*
 * Hand-built labels are run through placeSymbolInstances against a CollisionTile, and both the
 * returned placements and the order left in the instances vector are checked. The call may reorder
 * that vector in place, so the tests tell labels apart by index, not by position. A tile remembers
 * what was placed in it, so a later call on the same tile meets the labels of an earlier one. The
 * last test also checks the angle rule that picks the vertical mode.
 */
#include "engine/symbols/symbol_placement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace navgl;

namespace {

PlacementConfig flatCamera(float angle = 0) {
    PlacementConfig c;
    // In radians: the sorting test passes pi for half a turn.
    c.angle = angle;
    c.cameraToCenterDistance = 100;
    c.cameraToTileDistance = 100;
    return c;
}

// A text label of 20 × 20 tile units, with an optional icon of the same box.
SymbolInstance label(float x, float y, uint32_t index, bool icon = false) {
    SymbolInstance s;
    s.anchor = Anchor(x, y, 0, 0.5f);
    s.index = index;
    s.hasText = true;
    s.writingModes = 1;
    IndexedSubfeature f;
    f.index = index;
    // The extents are relative to the anchor, so a label at (100, 200) covers 90 to 110 by 190 to
    // 210.
    s.textCollisionFeature = CollisionBoxSet({}, s.anchor, -10, 10, -10, 10, 1, 0, false, f, true);
    if (icon) {
        s.hasIcon = true;
        s.iconQuad = SymbolQuad{};
        s.iconCollisionFeature = CollisionBoxSet({}, s.anchor, -10, 10, -10, 10, 1, 0, false, f, false);
    }
    return s;
}

} // namespace

TEST(SymbolPlacement, CreationOrderWinsWithoutOverlapFlags) {
    // The first and third boxes coincide, while the second lies 100 units away and touches
    // neither.
    std::vector<SymbolInstance> instances{label(100, 200, 0), label(100, 100, 1), label(100, 200, 2)};
    CollisionTile tile(flatCamera());
    const auto d = placeSymbolInstances(instances, tile, SymbolPlacementFlags{}, 14);
    ASSERT_EQ(d.size(), 3u);
    // A sort by y would have put index 1, at y = 100, in front.
    EXPECT_EQ(instances[0].index, 0u);  // unsorted
    EXPECT_TRUE(d[0].textShown);
    // The zoom is 14 + log2(0.5) = 13.
    EXPECT_FLOAT_EQ(d[0].textPlacementZoom, 13);  // minScale 0.5
    EXPECT_TRUE(d[1].textShown);
    EXPECT_FALSE(d[2].textShown);  // same place as the first
    // Still recorded, at its scale.
    EXPECT_GE(instances[2].textCollisionFeature.boxes[0].placementScale, tile.maxScale);
}

TEST(SymbolPlacement, OverlapFlagsSortAlongTheScreen) {
    // Unturned, the sort key follows y: 100 comes first, and 300.4 and 300.7 both truncate to 300,
    // which leaves them to the tie rule.
    std::vector<SymbolInstance> instances{label(10, 300.4f, 0), label(10, 100, 1), label(10, 300.7f, 2)};
    CollisionTile tile(flatCamera());
    SymbolPlacementFlags flags;
    flags.textAllowOverlap = true;
    placeSymbolInstances(instances, tile, flags, 14);
    EXPECT_EQ(instances[0].index, 1u);
    EXPECT_EQ(instances[1].index, 2u);  // same truncated key: the later first
    EXPECT_EQ(instances[2].index, 0u);

    // Turned half a circle, the order reverses; an anchor of NaN keeps the
    // sort sound.
    std::vector<SymbolInstance> turned{label(10, 100, 0), label(10, 300, 1),
                                       label(std::numeric_limits<float>::quiet_NaN(), 5, 2)};
    // Half a turn negates y, so the keys are about -100 and -300 and the label at 300 goes first.
    // A NaN compares false with everything and would break the ordering a sort relies on; counted
    // as 0, it lands after both.
    CollisionTile half(flatCamera(float(M_PI)));
    placeSymbolInstances(turned, half, flags, 14);
    ASSERT_EQ(turned.size(), 3u);
    EXPECT_EQ(turned[0].index, 1u);
    EXPECT_EQ(turned[1].index, 0u);
    EXPECT_EQ(turned[2].index, 2u);  // its key counts as 0
}

TEST(SymbolPlacement, TextAndIconShareTheirScale) {
    CollisionTile tile(flatCamera());
    // Occupies (100, 100), so the icons in both later calls find their place taken.
    std::vector<SymbolInstance> first{label(100, 100, 0)};
    placeSymbolInstances(first, tile, SymbolPlacementFlags{}, 14);

    // The icon is blocked; the text alone would fit with overlap allowed.
    std::vector<SymbolInstance> both{label(100, 100, 1, true)};
    SymbolPlacementFlags flags;
    flags.textAllowOverlap = true;
    auto d = placeSymbolInstances(both, tile, flags, 14);
    EXPECT_FALSE(d[0].iconShown);
    EXPECT_FALSE(d[0].textShown);  // neither is optional

    std::vector<SymbolInstance> optional{label(100, 100, 2, true)};
    // The blocked icon no longer holds the text back, and the text may overlap.
    flags.iconOptional = true;
    d = placeSymbolInstances(optional, tile, flags, 14);
    EXPECT_TRUE(d[0].textShown);
    EXPECT_FALSE(d[0].iconShown);
}

TEST(SymbolPlacement, VerticalRange) {
    struct Case {
        float anchor, map;
        bool vertical;
    };
    for (const Case& c : std::vector<Case>{{0, 0, false},
                                           {float(M_PI / 2), 0, true},
                                           {0.7f, 0, false},
                                           {0.8f, 0, true},
                                           {0, float(3 * M_PI / 2), true},
                                           {float(M_PI), 0, false},
                                           {float(-M_PI / 2), 0, true}}) {
        // The cases 0.7 and 0.8 straddle pi / 4, about 0.785, where the answer changes. Whole
        // turns don't matter: 3 * pi / 2 on the map side is vertical just like -pi / 2 on the
        // anchor side.
        EXPECT_EQ(isInVerticalRange(c.anchor, c.map), c.vertical) << c.anchor << " " << c.map;
    }
    // Only labels with a vertical shaping use it.
    CollisionTile tile(flatCamera());
    std::vector<SymbolInstance> instances{label(100, 100, 0), label(500, 500, 1)};
    // Both labels stand at a quarter turn, so writingModes alone decides: 1 lacks the vertical
    // bit, 3 has it.
    instances[0].anchor.angle = instances[1].anchor.angle = float(M_PI / 2);
    instances[1].writingModes = 3;
    const auto d = placeSymbolInstances(instances, tile, SymbolPlacementFlags{}, 14);
    EXPECT_FALSE(d[0].useVerticalMode);
    EXPECT_TRUE(d[1].useVerticalMode);
}
