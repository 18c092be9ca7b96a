#pragma once

// The collision index of one placement pass of a tile: for each label, in
// priority order, the smallest scale from which it shows without overlapping
// the labels placed before it; and the labels under a query geometry. Works
// in a frame turned by the camera's angle and stretched for its pitch.

#include "engine/base/export.hpp"
#include "engine/symbols/collision_feature.hpp"
#include "engine/tiledata/feature_index.hpp"
#include "engine/tiles/tile.hpp"

#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <array>
#include <tuple>
#include <vector>

namespace navgl {

class QOV_EXPORT CollisionTile : public QueryCollisionTile {
public:
    explicit CollisionTile(PlacementConfig config);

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
    using TreePoint = boost::geometry::model::point<float, 2, boost::geometry::cs::cartesian>;
    using TreeBox = boost::geometry::model::box<TreePoint>;
    using Entry = std::tuple<TreeBox, CollisionBox, IndexedSubfeature>;
    using Tree = boost::geometry::index::rtree<Entry, boost::geometry::index::linear<16, 4>>;

    CollisionPoint rotate(const std::array<float, 4>& m, CollisionPoint p) const;
    TreeBox treeBox(CollisionPoint q, const CollisionBox& box) const;
    float scaleClearOf(CollisionPoint q, const CollisionBox& box, float boxMax, CollisionPoint qb,
                       const CollisionBox& blocking) const;

    Tree placedTree;
    Tree ignoredTree;
};

} // namespace navgl
