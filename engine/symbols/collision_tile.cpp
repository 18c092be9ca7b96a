/*
 * Turns label anchors into the camera's frame and keeps each shown label's boxes in an R-tree, so
 * that later labels can be tested against earlier ones. A caller first asks computePlacementScale
 * for a scale, then passes it to insertBoxes; the next label collides only with what has been
 * inserted by then, so call order is priority order. scaleClearOf does the pairwise arithmetic for
 * labels and tile edges alike. queryRenderedSymbols reads the same trees back, rebuilding the
 * boxes for the scale it is asked about.
 */
#include "engine/symbols/collision_tile.hpp"

#include "engine/tiles/geometry_tests.hpp"

#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace navgl {

namespace bgi = boost::geometry::index;

namespace {

using TreePoint = boost::geometry::model::point<float, 2, boost::geometry::cs::cartesian>;
using TreeBox = boost::geometry::model::box<TreePoint>;
using Entry = std::tuple<TreeBox, CollisionBox, IndexedSubfeature>;
using Tree = bgi::rtree<Entry, bgi::linear<16, 4>>;

// The matrix is row by row. With the constructor's {c, -s, s, c} and an angle of 90°, the point
// (1, 0) becomes (0, 1).
CollisionPoint rotate(const std::array<float, 4>& m, CollisionPoint p) {
    return {m[0] * p.x + m[1] * p.y, m[2] * p.x + m[3] * p.y};
}

// Only the anchor is rotated; the box offsets already lie along the turned axes. The result is the
// label's footprint at scale 1, the same one queryRenderedSymbols gets there by dividing by 1 /
// perspectiveRatio.
TreeBox treeBox(CollisionPoint q, const CollisionBox& box, float perspectiveRatio, float yStretch) {
    return TreeBox{TreePoint{q.x + box.x1 * perspectiveRatio, q.y + box.y1 * yStretch * perspectiveRatio},
                   TreePoint{q.x + box.x2 * perspectiveRatio, q.y + box.y2 * yStretch * perspectiveRatio}};
}

constexpr float inf = std::numeric_limits<float>::infinity();

// 0 / 0 counts as 1, so two zero camera distances give a neutral ratio. Any other division by zero
// keeps the sign as an infinity, which the min and max in scaleClearOf rely on when two anchors
// share a coordinate.
float safeDivide(float a, float b) {
    if (b != 0) return a / b;
    if (a == 0) return 1;
    return a > 0 ? inf : -inf;
}

CollisionBox edgeBox(float ax, float ay, float x1, float y1, float x2, float y2) {
    CollisionBox b;
    b.anchor = {ax, ay};
    b.x1 = x1;
    b.y1 = y1;
    b.x2 = x2;
    b.y2 = y2;
    return b;
}

// The tile's four edges: left, right, top, bottom.
const std::array<CollisionBox, 4>& edges() {
    // Each edge is a line without thickness, endless along one axis. On that axis scaleClearOf
    // gets an infinite clearing scale, so only the distance across the edge decides.
    static const std::array<CollisionBox, 4> table{{
        edgeBox(0, 0, 0, -inf, 0, inf),
        edgeBox(8192, 0, 0, -inf, 0, inf),
        edgeBox(0, 0, -inf, 0, inf, 0),
        edgeBox(0, 8192, -inf, 0, inf, 0),
    }};
    return table;
}

// Converting a float outside the int16_t range is undefined behaviour, so NaN becomes 0 and large
// values are clamped first. The rest is cut towards zero: -3.7 gives -3.
int16_t toInt16(float v) {
    if (!(v == v)) return 0;
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return int16_t(v);
}

} // namespace

// Boxes in `placed` block later labels. Those in `ignored` block nothing and are kept so that
// queries can find them.
struct CollisionTile::Trees {
    Tree placed;
    Tree ignored;
};

// Defined after Trees because the unique_ptr needs the complete type to delete it.
CollisionTile::~CollisionTile() = default;

CollisionTile::CollisionTile(PlacementConfig config_) : config(config_), trees_(std::make_unique<Trees>()) {
    const float s = std::sin(config.angle), c = std::cos(config.angle);
    rotationMatrix = {{c, -s, s, c}};
    // The transpose of a rotation is its inverse, so this matrix undoes rotationMatrix.
    reverseRotationMatrix = {{c, s, -s, c}};
    // Half of the relative distance counts. A tile twice as far away as the centre gets 1 + 0.5 ×
    // (2 - 1) = 1.5, which narrows the scale limits from 0.5 and 2 to about 0.33 and 1.33.
    perspectiveRatio = 1 + 0.5f * (safeDivide(config.cameraToTileDistance, config.cameraToCenterDistance) - 1);
    minScale /= perspectiveRatio;
    maxScale /= perspectiveRatio;
    const float stretch =
        safeDivide(config.cameraToTileDistance, config.cameraToCenterDistance * std::cos(config.pitch));
    yStretch = stretch >= 1 ? stretch : 1;  // a NaN gives 1 too
}

// At scale s the anchors are s × (dx, dy) apart while the boxes keep their size. Each quotient is
// the scale at which two facing sides touch; the larger of a pair belongs to the side the box is
// really on, and being clear on one axis is enough, hence the min. With both boxes reaching 10
// either way, dx = 16 and dy = 0, x gives max(-1.25, 1.25) and y gives infinity, so the boxes part
// at 1.25.
float CollisionTile::scaleClearOf(CollisionPoint q, const CollisionBox& box, float boxMax, CollisionPoint qb,
                                  const CollisionBox& blocking) const {
    const float dx = q.x - qb.x;
    const float dy = q.y - qb.y;
    const float s1 = safeDivide(blocking.x1 - box.x2, dx);
    const float s2 = safeDivide(blocking.x2 - box.x1, dx);
    const float s3 = safeDivide((blocking.y1 - box.y2) * yStretch, dy);
    const float s4 = safeDivide((blocking.y2 - box.y1) * yStretch, dy);
    float c = std::min(std::max(s1, s2), std::max(s3, s4));
    c = std::min(c, blocking.maxScale);
    c = std::min(c, boxMax);
    // If the boxes part before the blocking label appears, they never meet: parting at 1.25
    // against a placementScale of 1.5 yields minScale. A NaN fails the comparison and also yields
    // minScale.
    return c > minScale && c >= blocking.placementScale ? c : minScale;
}

float CollisionTile::computePlacementScale(const CollisionBoxSet& set, bool allowOverlap, bool avoidEdges) const {
    // The result only rises from here, so a set without boxes gets minScale, and reaching maxScale
    // ends the search early because no further box could lower it.
    float result = minScale;
    for (const CollisionBox& box : set.boxes) {
        const CollisionPoint q = rotate(rotationMatrix, box.anchor);
        const float boxMax = box.adjustedMaxScale(rotationMatrix, yStretch);

        if (!allowOverlap) {
            const Tree& placed = trees_->placed;
            for (auto it = placed.qbegin(bgi::intersects(treeBox(q, box, perspectiveRatio, yStretch)));
                 it != placed.qend(); ++it) {
                const CollisionBox& blocking = std::get<1>(*it);
                const CollisionPoint qb = rotate(rotationMatrix, blocking.anchor);
                result = std::max(result, scaleClearOf(q, box, boxMax, qb, blocking));
                if (result >= maxScale) return result;
            }
        }

        if (avoidEdges) {
            // The tile's edges are upright in the unrotated frame, so the box is turned back and
            // replaced by the upright box around its corners. At 45° a box reaching 10 each way
            // grows to about 14.14. The unrotated anchor is used below for the same reason.
            const std::array<CollisionPoint, 4> corners{{
                rotate(reverseRotationMatrix, {box.x1, box.y1}),
                rotate(reverseRotationMatrix, {box.x2, box.y1}),
                rotate(reverseRotationMatrix, {box.x1, box.y2}),
                rotate(reverseRotationMatrix, {box.x2, box.y2}),
            }};
            CollisionBox turned = box;
            turned.x1 = turned.y1 = inf;
            turned.x2 = turned.y2 = -inf;
            for (const auto& c : corners) {
                turned.x1 = std::min(turned.x1, c.x);
                turned.y1 = std::min(turned.y1, c.y);
                turned.x2 = std::max(turned.x2, c.x);
                turned.y2 = std::max(turned.y2, c.y);
            }
            turned.maxScale = boxMax;
            turned.placementScale = 0;
            for (const CollisionBox& edge : edges()) {
                result = std::max(result, scaleClearOf(box.anchor, turned, boxMax, edge.anchor, edge));
                if (result >= maxScale) return result;
            }
        }
    }
    return result;
}

void CollisionTile::insertBoxes(CollisionBoxSet& set, float placementScale, bool ignorePlacement) {
    // Every box gets the scale, even when the label is not shown and the next line keeps it out of
    // the trees.
    for (CollisionBox& box : set.boxes) box.placementScale = placementScale;
    if (!(placementScale < maxScale)) return;

    std::vector<Entry> entries;
    entries.reserve(set.boxes.size());
    for (CollisionBox& box : set.boxes) {
        // The tree stores this copy with its unadjusted maxScale, since queryRenderedSymbols
        // applies adjustedMaxScale itself; the caller's box receives the adjusted value.
        const CollisionBox unchanged = box;
        box.maxScale = box.adjustedMaxScale(rotationMatrix, yStretch);
        entries.emplace_back(treeBox(rotate(rotationMatrix, unchanged.anchor), unchanged, perspectiveRatio, yStretch),
                             unchanged, set.indexedFeature);
    }
    (ignorePlacement ? trees_->ignored : trees_->placed).insert(entries.begin(), entries.end());
}

std::vector<IndexedSubfeature> CollisionTile::queryRenderedSymbols(const GeometryCoordinates& queryGeometry,
                                                                   float scale) const {
    std::vector<IndexedSubfeature> result;
    if (queryGeometry.empty() || (trees_->placed.empty() && trees_->ignored.empty())) return result;

    GeometryCoordinates polygon;
    polygon.reserve(queryGeometry.size());
    for (const auto& p : queryGeometry) {
        const CollisionPoint r = rotate(rotationMatrix, {float(p.x), float(p.y)});
        polygon.push_back({toInt16(r.x), toInt16(r.y)});
    }

    const float perspectiveScale = scale / perspectiveRatio;
    // Rounds up to the next tenth of a zoom level: 1.5 has log2 0.585, which becomes 0.6 and gives
    // about 1.516.
    const float roundedScale = std::pow(2.0f, std::ceil(std::log2(perspectiveScale) * 10) / 10);

    std::map<std::string, std::set<uint64_t>> seen;
    for (const Tree* tree : {&trees_->placed, &trees_->ignored}) {
        // Walks all entries instead of searching by area, because the stored footprints hold for
        // scale 1 and the rectangle below depends on the queried scale.
        for (const Entry& entry : *tree) {
            const CollisionBox& box = std::get<1>(entry);
            const IndexedSubfeature& feature = std::get<2>(entry);
            // A feature is known by source layer and index together. It is marked only after a
            // hit, so when one of its boxes misses, the others are still tried, and a label with
            // several boxes is reported once.
            auto& seenInLayer = seen[feature.sourceLayerName];
            if (seenInLayer.count(feature.index)) continue;
            if (!(roundedScale >= box.placementScale &&
                  roundedScale <= box.adjustedMaxScale(rotationMatrix, yStretch))) {
                continue;
            }
            const CollisionPoint q = rotate(rotationMatrix, box.anchor);
            // Offsets shrink as the scale grows: at a perspectiveScale of 0.5 an x2 of 10 reaches
            // 20 units from the anchor.
            const int16_t x1 = toInt16(q.x + box.x1 / perspectiveScale);
            const int16_t y1 = toInt16(q.y + box.y1 / perspectiveScale * yStretch);
            const int16_t x2 = toInt16(q.x + box.x2 / perspectiveScale);
            const int16_t y2 = toInt16(q.y + box.y2 / perspectiveScale * yStretch);
            const GeometryCoordinates rect{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
            if (!util::polygonIntersectsPolygon(polygon, rect)) continue;
            seenInLayer.insert(feature.index);
            result.push_back(feature);
        }
    }
    return result;
}

} // namespace navgl
