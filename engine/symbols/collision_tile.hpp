#pragma once

// The collision index of one placement pass of a tile: for each label, in
// priority order, the smallest scale from which it shows without overlapping
// the labels placed before it; and the labels under a query geometry. Works
// in a frame turned by the camera's angle and stretched for its pitch.

#include "engine/base/export.hpp"
#include "engine/symbols/collision_feature.hpp"
#include "engine/tiledata/feature_index.hpp"
#include "engine/tiles/tile.hpp"

#include <array>
#include <memory>
#include <vector>

namespace navgl {

class QOV_EXPORT CollisionTile : public QueryCollisionTile {
public:
    explicit CollisionTile(PlacementConfig config);
    ~CollisionTile() override;
    CollisionTile(const CollisionTile&) = delete;
    CollisionTile& operator=(const CollisionTile&) = delete;

    // The label's placement scale; a value ≥ maxScale means it is not shown.
    float computePlacementScale(const CollisionBoxSet& set, bool allowOverlap, bool avoidEdges) const;
    // Records the label's boxes (changing their placementScale and maxScale).
    void insertBoxes(CollisionBoxSet& set, float placementScale, bool ignorePlacement);

    std::vector<IndexedSubfeature> queryRenderedSymbols(const GeometryCoordinates& queryGeometry,
                                                        float scale) const override;

    const PlacementConfig config;
    float minScale = 0.5f;
    float maxScale = 2.0f;
    float yStretch = 1.0f;
    float perspectiveRatio = 1.0f;
    std::array<float, 4> rotationMatrix{{1, 0, 0, 1}};
    std::array<float, 4> reverseRotationMatrix{{1, 0, 0, 1}};

private:
    float scaleClearOf(CollisionPoint q, const CollisionBox& box, float boxMax, CollisionPoint qb,
                       const CollisionBox& blocking) const;

    // The R-trees of placed and of ignored boxes (Boost.Geometry, linear
    // split, 4 to 16 entries a node).
    struct Trees;
    std::unique_ptr<Trees> trees_;
};

} // namespace navgl
